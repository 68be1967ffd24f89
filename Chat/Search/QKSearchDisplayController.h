#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/SearchDisplayController.h"

namespace chatui {

// The search display of the chat lists: its own results table's data source and delegate, one
// section of `resultsSource` rows, every per-row decision handed to the blocks the list sets.
// Without blocks: empty 50-point rows that cannot be edited and ignore taps. Main thread only.
class QKSearchDisplayBase : public platform::SearchDisplayController,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate {
public:
    using TableView = platform::TableView;
    using IndexPath = platform::IndexPath;

    static constexpr const char* kDefaultCellIdentifier = "ContactListCell";
    static constexpr double kDefaultRowHeight = 50;

    platform::TableViewCell::EditingStyle editingStyle = platform::TableViewCell::EditingStyle::remove;
    std::function<platform::TableViewCellPtr(TableView&, const IndexPath&)> cellForRowAtIndexPathCompletion;
    std::function<bool(TableView&, const IndexPath&)> canEditRowAtIndexPathCompletion;
    std::function<double(TableView&, const IndexPath&)> heightForRowAtIndexPathCompletion;
    std::function<void(TableView&, const IndexPath&)> didSelectRowAtIndexPathCompletion;
    std::function<void(TableView&, const IndexPath&)> didDeselectRowAtIndexPathCompletion;

    std::size_t numberOfSections(TableView& tableView) override;
    std::size_t numberOfRowsInSection(TableView& tableView, std::size_t section) override;
    platform::TableViewCellPtr cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    platform::TableViewCell::EditingStyle editingStyleForRowAtIndexPath(TableView& tableView,
                                                                        const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

protected:
    using platform::SearchDisplayController::SearchDisplayController;
    // Makes the controller its results table's source and delegate, titled "searchResults".
    void adoptResultsTable();
    virtual std::size_t resultCount() const = 0;
};

template <class Row>
class QKSearchDisplayController : public QKSearchDisplayBase {
public:
    static std::shared_ptr<QKSearchDisplayController> create(std::shared_ptr<platform::SearchBar> searchBar,
                                                             const std::shared_ptr<platform::ViewController>& contents) {
        std::shared_ptr<QKSearchDisplayController> controller(
            new QKSearchDisplayController(std::move(searchBar), contents));
        controller->observeBar();
        controller->adoptResultsTable();
        return controller;
    }

    // The result rows in row order, filled by the list at each search (on the main thread).
    std::vector<Row> resultsSource;

protected:
    using QKSearchDisplayBase::QKSearchDisplayBase;
    std::size_t resultCount() const override { return resultsSource.size(); }
};

}  // namespace chatui
