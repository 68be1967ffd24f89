#pragma once
// A searchable list's search: the search bar as the list table's header and the search display
// whose results are the list's own rows whose names contain the typed text, searched off the main
// thread by RealtimeSearchUtil (jobs in request order over a copy of the rows taken at each key,
// so the newest text's results are the last shown) and shown on the main queue. Main thread only.
//
// The screen owns its SearchDisplay; the bar, the display and the blocks hold it and the screen
// weakly.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Chat/Search/QKSearchBar.h"
#include "Chat/Search/QKSearchDisplayController.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

namespace chatui {

template <class Row>
class SearchDisplay : public platform::SearchBarDelegate,
                      public platform::SearchDisplayDelegate,
                      public std::enable_shared_from_this<SearchDisplay<Row>> {
public:
    struct Rows {
        std::function<std::vector<Row>()> source;      // the rows searched, as loaded
        std::function<std::string(const Row&)> name;   // what is searched
        // A result's cell (its identifier: QKSearchDisplayBase::kDefaultCellIdentifier).
        std::function<platform::TableViewCellPtr(platform::TableView&, const Row&)> cell;
        std::function<void(const Row&)> open;          // a chosen result
        // The search button; none: it only puts the keyboard away.
        std::function<void(platform::SearchBar&)> searchButton;
        double rowHeight = QKSearchDisplayBase::kDefaultRowHeight;
    };
    using Display = QKSearchDisplayController<Row>;

    static std::shared_ptr<SearchDisplay> install(const std::shared_ptr<platform::ViewController>& screen,
                                                  const std::shared_ptr<platform::TableView>& table,
                                                  Rows rows) {
        std::shared_ptr<SearchDisplay> search(new SearchDisplay(table, std::move(rows)));
        search->setUp(screen);
        return search;
    }

    const std::shared_ptr<QKSearchBar>& searchBar() const { return bar_; }
    const std::shared_ptr<Display>& display() const { return display_; }
    // Shows exactly these results (a search the list made itself).
    void showResults(std::vector<Row> results) {
        display_->resultsSource = std::move(results);
        display_->searchResultsTableView()->reloadData();
    }

    // SearchBarDelegate.
    void textDidBeginEditing(platform::SearchBar& bar) override { bar.setShowsCancelButton(true, true); }
    void textDidChange(platform::SearchBar&, const std::string& text) override {
        std::weak_ptr<SearchDisplay> weak = this->weak_from_this();
        RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<Row>(
            rows_.source(), text, [name = rows_.name](const Row& row) { return std::optional(name(row)); },
            [weak](const std::optional<std::vector<Row>>& results) {
                if (!results) return;
                platform::DispatchQueue::main()->async([weak, results = *results]() mutable {
                    if (auto self = weak.lock()) self->showResults(std::move(results));
                });
            });
    }
    void searchButtonClicked(platform::SearchBar& bar) override {
        if (rows_.searchButton) {
            rows_.searchButton(bar);
        } else {
            bar.resignFirstResponder();
        }
    }
    // SearchDisplayDelegate: the header is set again when the search ends, so it lays out afresh.
    void didEndSearch(platform::SearchDisplayController&) override {
        auto table = table_.lock();
        if (!table) return;
        table->setTableHeaderView(nullptr);
        table->setTableHeaderView(bar_);
    }
    void cancelButtonClicked(platform::SearchBar& bar) override {
        bar.setText("");
        RealtimeSearchUtil::currentUtil().realtimeSearchStop();
        bar.resignFirstResponder();
        bar.setShowsCancelButton(false, true);
    }

private:
    SearchDisplay(std::shared_ptr<platform::TableView> table, Rows rows)
        : table_(std::move(table)), rows_(std::move(rows)) {}

    void setUp(const std::shared_ptr<platform::ViewController>& screen) {
        const double width = screen->view()->bounds().size.width;
        bar_ = std::make_shared<QKSearchBar>(platform::Rect{0, 0, width, 44});
        bar_->delegate = this->weak_from_this();
        bar_->setPlaceholder(platform::localizedString("search"));
        bar_->setCancelButtonTitle(platform::localizedString("cancel"));
        bar_->setBackgroundColor(platform::Color(0.747, 0.756, 0.751, 1));
        if (auto table = table_.lock()) table->setTableHeaderView(bar_);
        display_ = Display::create(bar_, screen);
        display_->searchResultsTableView()->separatorStyle = platform::TableView::SeparatorStyle::none;
        std::weak_ptr<SearchDisplay> weak = this->weak_from_this();
        display_->cellForRowAtIndexPathCompletion = [weak](platform::TableView& table,
                                                           const platform::IndexPath& path) {
            auto self = weak.lock();
            if (!self || path.row >= self->display_->resultsSource.size()) return platform::TableViewCellPtr{};
            return self->rows_.cell(table, self->display_->resultsSource[path.row]);
        };
        display_->heightForRowAtIndexPathCompletion = [height = rows_.rowHeight](
                                                          platform::TableView&, const platform::IndexPath&) {
            return height;
        };
        display_->didSelectRowAtIndexPathCompletion = [weak](platform::TableView& table,
                                                             const platform::IndexPath& path) {
            table.deselectRow(path, true);
            auto self = weak.lock();
            if (!self || path.row >= self->display_->resultsSource.size()) return;
            const Row row = self->display_->resultsSource[path.row];
            self->bar_->resignFirstResponder();
            self->rows_.open(row);
        };
        display_->delegate = std::static_pointer_cast<platform::SearchDisplayDelegate>(this->shared_from_this());
    }

    std::weak_ptr<platform::TableView> table_;  // the screen's
    Rows rows_;
    std::shared_ptr<QKSearchBar> bar_;
    std::shared_ptr<Display> display_;
};

}  // namespace chatui
