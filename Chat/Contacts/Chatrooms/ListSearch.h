#pragma once
// What the chatroom lists and the public-group list share: the list table (below the bars, no
// separators, white), the back button, and the search over the loaded rows' names: the search
// bar as the table's header, the search display whose results come from RealtimeSearchUtil,
// moved to the main queue. Main thread only.
//
// The screen owns its ListSearch; the bar, the display and the blocks hold the ListSearch and
// the screen weakly.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Chat/Kit/BaseTableViewCell.h"
#include "Chat/Search/QKSearchBar.h"
#include "Chat/Search/QKSearchDisplayController.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

namespace chatroomlists {

inline constexpr double kRowHeight = 50;
inline constexpr const char* kRowIdentifier = "GroupCell";
inline constexpr const char* kRowImage = "groupPublicHeader";

// A pushed list's left bar button: 44 by 44, the picture "back", popping the navigation.
void addBackButton(platform::ViewController& screen);
// The list's table over the screen's whole view, the screen its source and delegate.
std::shared_ptr<platform::TableView> addListTable(platform::ViewController& screen,
                                                  const std::shared_ptr<platform::TableViewDataSource>& source,
                                                  const std::shared_ptr<platform::TableViewDelegate>& delegate);
// A list row: the cell of the chat lists with a picture and a text.
platform::TableViewCellPtr listCell(platform::TableView& table, const std::string& identifier,
                                    const std::string& image, const std::string& text);

template <class Row>
class ListSearch : public platform::SearchBarDelegate,
                   public platform::SearchDisplayDelegate,
                   public std::enable_shared_from_this<ListSearch<Row>> {
public:
    struct Rows {
        std::function<std::vector<Row>()> source;        // the rows searched, as loaded
        std::function<std::string(const Row&)> name;     // what is searched and shown
        std::function<std::string(const Row&)> image;    // the result's picture
        std::function<void(const Row&)> open;            // a chosen result
        // The search button; none: it only puts the keyboard away.
        std::function<void(platform::SearchBar&)> searchButton;
    };
    using Display = chatui::QKSearchDisplayController<Row>;

    static std::shared_ptr<ListSearch> install(const std::shared_ptr<platform::ViewController>& screen,
                                               const std::shared_ptr<platform::TableView>& table,
                                               Rows rows) {
        std::shared_ptr<ListSearch> search(new ListSearch(table, std::move(rows)));
        search->setUp(screen);
        return search;
    }

    const std::shared_ptr<chatui::QKSearchBar>& searchBar() const { return bar_; }
    const std::shared_ptr<Display>& display() const { return display_; }
    // Shows exactly these results (a search the list made itself).
    void showResults(std::vector<Row> results) {
        display_->resultsSource = std::move(results);
        display_->searchResultsTableView()->reloadData();
    }

    // SearchBarDelegate.
    void textDidBeginEditing(platform::SearchBar& bar) override { bar.setShowsCancelButton(true, true); }
    void textDidChange(platform::SearchBar&, const std::string& text) override {
        std::weak_ptr<ListSearch> weak = this->weak_from_this();
        chatui::RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<Row>(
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
        chatui::RealtimeSearchUtil::currentUtil().realtimeSearchStop();
        bar.resignFirstResponder();
        bar.setShowsCancelButton(false, true);
    }

private:
    ListSearch(std::shared_ptr<platform::TableView> table, Rows rows)
        : table_(std::move(table)), rows_(std::move(rows)) {}

    void setUp(const std::shared_ptr<platform::ViewController>& screen) {
        const double width = screen->view()->bounds().size.width;
        bar_ = std::make_shared<chatui::QKSearchBar>(platform::Rect{0, 0, width, 44});
        bar_->delegate = this->weak_from_this();
        bar_->setPlaceholder(platform::localizedString("search"));
        bar_->setCancelButtonTitle(platform::localizedString("cancel"));
        bar_->setBackgroundColor(platform::Color(0.747, 0.756, 0.751, 1));
        if (auto table = table_.lock()) table->setTableHeaderView(bar_);
        display_ = Display::create(bar_, screen);
        display_->searchResultsTableView()->separatorStyle = platform::TableView::SeparatorStyle::none;
        std::weak_ptr<ListSearch> weak = this->weak_from_this();
        display_->cellForRowAtIndexPathCompletion = [weak](platform::TableView& table,
                                                           const platform::IndexPath& path) {
            auto self = weak.lock();
            if (!self || path.row >= self->display_->resultsSource.size()) return platform::TableViewCellPtr{};
            const Row& row = self->display_->resultsSource[path.row];
            return listCell(table, Display::kDefaultCellIdentifier, self->rows_.image(row),
                            self->rows_.name(row));
        };
        display_->heightForRowAtIndexPathCompletion = [](platform::TableView&, const platform::IndexPath&) {
            return kRowHeight;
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
    std::shared_ptr<chatui::QKSearchBar> bar_;
    std::shared_ptr<Display> display_;
};

}  // namespace chatroomlists
