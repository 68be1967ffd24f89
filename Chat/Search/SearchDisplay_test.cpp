/*
 * Runs the whole search path of a list: keys typed into the header bar start a search on the
 * realtime queue, its answer hops to the main queue, and the results table shows it. The fixture
 * owns the rows and records opened ones; shown() waits for both queues before reading the results.
 * The tests cover rows changing between keys, opening a result, results set by the list itself,
 * and cancelling.
 */
#include "Chat/Search/SearchDisplay.h"

#include <gtest/gtest.h>

#include "Platform/UI/UIDriver.h"

namespace chatui {
namespace {

using platform::TableView;

// A list screen with its table and the search over its rows, which may change while the user types.
struct SearchedList {
    platform::ScopedUITestEnvironment env;
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
    std::shared_ptr<TableView> table = std::make_shared<TableView>(platform::Rect{0, 64, 320, 400}, TableView::Style::plain);
    std::vector<std::string> rows{"ann", "bob", "anna", "carl"};
    std::vector<std::string> opened;
    std::shared_ptr<SearchDisplay<std::string>> search;

    SearchedList() {
        env.show(screen);
        screen->view()->addSubview(table);
        search = SearchDisplay<std::string>::install(
            screen, table,
            {.source = [this] { return rows; },
             .name = [](const std::string& row) { return row; },
             .cell = [](TableView&, const std::string& row) {
                 auto cell = std::make_shared<platform::TableViewCell>(
                     platform::TableViewCell::Style::defaultStyle, QKSearchDisplayBase::kDefaultCellIdentifier);
                 cell->textLabel()->setText(row);
                 return cell;
             },
             .open = [this](const std::string& row) { opened.push_back(row); },
             .rowHeight = 40});
        env.driver().settle();
    }
    // The results once every queued search has answered and the answers have reached the main queue.
    std::vector<std::string> shown() {
        // The order matters: the empty job returns only after the searches queued before it, and
        // by then their answers are waiting on the main queue for settle() to run them. Settling
        // first could miss a late answer.
        RealtimeSearchUtil::currentUtil().searchQueue()->sync([] {});
        env.driver().settle();
        return search->display()->resultsShown() ? search->display()->resultsSource : std::vector<std::string>{};
    }
};

TEST(SearchDisplay, TheBarHeadsTheTableAndTheNewestTextsResultsWin) {
    SearchedList list;
    EXPECT_EQ(list.table->tableHeaderView(), list.search->searchBar());
    list.env.driver().tap(list.search->searchBar()->textField());
    list.env.driver().type("a");
    // The search for "a" works on a copy taken before this line; the one for "an" takes a new copy
    // that includes "dana". Since "dana" contains "an" and is shown, the newest search has won.
    list.rows.push_back("dana");  // the rows change between two keys
    list.env.driver().type("n");
    EXPECT_EQ(list.shown(), (std::vector<std::string>{"ann", "anna", "dana"}));
    auto& results = *list.search->display()->searchResultsTableView();
    EXPECT_EQ(results.rectForRowAtIndexPath({0, 1}).height(), 40);
    EXPECT_EQ(results.cellForRowAtIndexPath({0, 1})->textLabel()->text(), "anna");
    // Row 2 of the results is "dana", though it is the fifth of the list's rows: the index counts
    // results.
    results.tapRow({0, 2});
    EXPECT_EQ(list.opened, (std::vector<std::string>{"dana"}));
}

TEST(SearchDisplay, CancelClearsTheBarAndAListsOwnResultsShowAsGiven) {
    SearchedList list;
    auto& bar = *list.search->searchBar();
    list.env.driver().tap(bar.textField());
    list.env.driver().type("b");
    EXPECT_EQ(list.shown(), (std::vector<std::string>{"bob"}));
    // Replaces the results without a search; the bar still reads "b", which "carl" does not
    // contain.
    list.search->showResults({"carl"});
    EXPECT_EQ(list.search->display()->resultsSource, (std::vector<std::string>{"carl"}));
    // Called straight on the delegate, so no tap on the button is needed.
    list.search->cancelButtonClicked(bar);
    EXPECT_EQ(bar.text(), "");
    EXPECT_FALSE(bar.showsCancelButton());
}

}  // namespace
}  // namespace chatui
