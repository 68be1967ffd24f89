#pragma once
// ModelCell's twin for grids. A collection view cell that shows one model builds its views once,
// in its constructor, and `configure` only fills them, so a reused cell never keeps what it
// showed before. A cell class names its reuse identifier (`static constexpr const char*
// kReuseIdentifier`) and answers its item size (`static platform::Size size(const Model&)`).

#include <memory>
#include <optional>
#include <vector>

#include "Platform/UI/CollectionView.h"

template <class ModelType>
class ModelGridCell : public platform::CollectionViewCell {
public:
    using Model = ModelType;
    using CollectionViewCell::CollectionViewCell;
    virtual void configure(const Model& model) = 0;
};

// The items of a one-section grid of `Cell`s, for a screen to inherit: it answers the grid's
// data questions and the item sizes from `gridModels()`. The screen registers the cell class
// with `registerCells(grid)` and sets itself as the grid's data source and delegate.
template <class Cell>
class ModelGridSource : public platform::CollectionViewDataSource, public platform::CollectionViewDelegate {
public:
    using Model = typename Cell::Model;

    virtual const std::vector<Model>& gridModels() const = 0;

    static void registerCells(platform::CollectionView& grid) { grid.registerCellClass<Cell>(Cell::kReuseIdentifier); }

    const Model* modelAt(const platform::IndexPath& indexPath) const {
        const auto& models = gridModels();
        return indexPath.row < models.size() ? &models[indexPath.row] : nullptr;
    }

    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override { return gridModels().size(); }
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override {
        auto cell = std::static_pointer_cast<Cell>(grid.dequeueReusableCell(Cell::kReuseIdentifier, indexPath));
        if (const Model* model = modelAt(indexPath)) cell->configure(*model);
        return cell;
    }
    std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView&,
                                                         const platform::IndexPath& indexPath) override {
        const Model* model = modelAt(indexPath);
        return model ? std::optional(Cell::size(*model)) : std::nullopt;
    }
};
