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

// The rows of a one-section table of `Cell`s: registers the cell class on the table and
// answers the table's questions from the models, which its owner keeps (and outlive it).
template <class Cell>
class ListDataSource {
public:
    using Model = typename Cell::Model;

    explicit ListDataSource(const std::vector<Model>& models) : models_(models) {}

    void attach(platform::TableView& table) { table.registerCellClass<Cell>(Cell::kReuseIdentifier); }

    const Model* modelAt(const platform::IndexPath& indexPath) const {
        return indexPath.row < models_.size() ? &models_[indexPath.row] : nullptr;
    }

    std::size_t count() const { return models_.size(); }
    platform::TableViewCellPtr cell(platform::TableView& table, const platform::IndexPath& indexPath) const {
        auto cell = std::static_pointer_cast<Cell>(table.dequeueReusableCell(Cell::kReuseIdentifier, indexPath));
        if (const Model* model = modelAt(indexPath)) cell->configure(*model);
        return cell;
    }
    double height(platform::TableView& table, const platform::IndexPath& indexPath) const {
        const Model* model = modelAt(indexPath);
        return model ? Cell::height(*model, table.bounds().size.width) : 0;
    }

private:
    const std::vector<Model>& models_;
};
