#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/TableView.h"

// A table cell that shows one model. It builds its views once, in its constructor, and
// `configure` only fills them, so a reused cell never keeps what it showed before. A cell
// class also answers its row height (`static double height(const Model&, double width)`) and
// names its reuse identifier (`static constexpr const char* kReuseIdentifier`).
template <class ModelType>
class ModelCell : public platform::TableViewCell {
public:
    using Model = ModelType;
    using TableViewCell::TableViewCell;
    virtual void configure(const Model& model) = 0;
};

// The rows of a one-section table of `Cell`s, for a screen to inherit: it answers the table's
// data questions and the row heights from `listModels()`. The screen registers the cell class
// with `registerCells(table)` and sets itself as the table's data source and delegate.
template <class Cell>
class ModelListSource : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    using Model = typename Cell::Model;

    virtual const std::vector<Model>& listModels() const = 0;

    static void registerCells(platform::TableView& table) { table.registerCellClass<Cell>(Cell::kReuseIdentifier); }

    const Model* modelAt(const platform::IndexPath& indexPath) const {
        const auto& models = listModels();
        return indexPath.row < models.size() ? &models[indexPath.row] : nullptr;
    }

    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t) override { return listModels().size(); }
    platform::TableViewCellPtr cellForRowAtIndexPath(platform::TableView& table,
                                                     const platform::IndexPath& indexPath) override {
        auto cell = std::static_pointer_cast<Cell>(table.dequeueReusableCell(Cell::kReuseIdentifier, indexPath));
        if (const Model* model = modelAt(indexPath)) cell->configure(*model);
        return cell;
    }
    double heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override {
        const Model* model = modelAt(indexPath);
        return model ? Cell::height(*model, table.bounds().size.width) : 0;
    }
};
