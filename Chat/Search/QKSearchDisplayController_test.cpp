/*
 * Drives the search display and its bar through a simulated screen: the fixture shows a screen,
 * installs bar and display, and search() taps and types so that the results table appears. One
 * test leaves the blocks unset and checks the defaults, another sets them all and checks that the
 * table follows them. The last needs no screen and lays out a bar by hand.
 */
#include "Chat/Search/QKSearchDisplayController.h"

#include <gtest/gtest.h>

#include "Chat/Search/QKSearchBar.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/UIDriver.h"

namespace chatui {
namespace {

using platform::IndexPath;
using platform::TableView;

// A list screen with the chat lists' bar and display, searching for "a" over three rows.
struct SearchList {
    // Declared first, so it is built before the screen and views and destroyed after them.
    platform::ScopedUITestEnvironment env;
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
    std::shared_ptr<QKSearchBar> bar = std::make_shared<QKSearchBar>(platform::Rect{0, 64, 320, 44});
    std::shared_ptr<QKSearchDisplayController<std::string>> display;

    SearchList() {
        env.show(screen);
        screen->view()->addSubview(bar);
        display = QKSearchDisplayController<std::string>::create(bar, screen);
        // The rows are set directly and no delegate filters them, so typing "a" still shows all
        // three, "bob" included.
        display->resultsSource = {"ann", "bob", "cat"};
    }
    TableView& search() {
        // Pending work is settled before the tap, and again after the typing, so the table
        // returned reflects the finished search. The reference stays valid as long as the display
        // keeps its table.
        env.driver().settle();
        env.driver().tap(bar->textField());
        env.driver().type("a");
        env.driver().settle();
        return *display->searchResultsTableView();
    }
};

TEST(QKSearchDisplayController, WithoutBlocksEmptyFiftyPointRowsThatNeitherEditNorAnswerTaps) {
    SearchList list;
    auto& table = list.search();
    ASSERT_TRUE(list.display->resultsShown());
    EXPECT_EQ(list.display->searchResultsTitle, platform::LocalizedStrings::main().string("searchResults"));
    ASSERT_EQ(1u, table.numberOfSections());
    ASSERT_EQ(3u, table.numberOfRowsInSection(0));
    for (std::size_t row = 0; row < 3; ++row) {
        const IndexPath path{0, row};
        EXPECT_EQ(50, table.rectForRowAtIndexPath(path).height());
        const auto cell = table.cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell);
        EXPECT_EQ("ContactListCell", cell->reuseIdentifier());
        EXPECT_EQ("", cell->displayText());
        // Asked on the display itself, since the answer comes from its own default and not from
        // the table's state.
        EXPECT_FALSE(list.display->canEditRowAtIndexPath(table, path));
        EXPECT_EQ(platform::TableViewCell::EditingStyle::remove,
                  list.display->editingStyleForRowAtIndexPath(table, path));
    }
    // With no select block the tap must simply pass without a crash; the swipe is refused because
    // the row cannot be edited, although the editing style is remove.
    table.tapRow({0, 1});
    EXPECT_FALSE(table.swipeToDelete({0, 1}));
}

TEST(QKSearchDisplayController, TheListsBlocksDecideCellsHeightsEditingAndTaps) {
    SearchList list;
    std::vector<std::string> events;
    auto& display = *list.display;
    // The blocks are set before search(), so the table's first load already uses them. They
    // capture the display by reference, which holds because the fixture outlives the table's
    // calls.
    display.cellForRowAtIndexPathCompletion = [&](TableView&, const IndexPath& path) {
        auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::defaultStyle, "Row");
        cell->textLabel()->setText(display.resultsSource[path.row]);
        return cell;
    };
    display.heightForRowAtIndexPathCompletion = [](TableView&, const IndexPath&) { return 30.0; };
    // Only the last row, "cat", can be edited, so the block's answer is told apart from the
    // default false.
    display.canEditRowAtIndexPathCompletion = [](TableView&, const IndexPath& path) { return path.row == 2; };
    display.didSelectRowAtIndexPathCompletion = [&](TableView&, const IndexPath& path) {
        events.push_back("select " + display.resultsSource[path.row]);
    };
    display.didDeselectRowAtIndexPathCompletion = [&](TableView&, const IndexPath& path) {
        events.push_back("deselect " + display.resultsSource[path.row]);
    };
    auto& table = list.search();
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(30, table.rectForRowAtIndexPath({0, row}).height());
        EXPECT_EQ(display.resultsSource[row], table.cellForRowAtIndexPath({0, row})->textLabel()->text());
    }
    EXPECT_FALSE(display.canEditRowAtIndexPath(table, {0, 1}));
    EXPECT_TRUE(display.canEditRowAtIndexPath(table, {0, 2}));
    table.tapRow({0, 0});
    table.tapRow({0, 1});
    // The second tap moves the selection: row 0 is deselected before row 1 is selected, and the
    // order of the events proves both blocks ran.
    EXPECT_EQ((std::vector<std::string>{"select ann", "deselect ann", "select bob"}), events);
}

TEST(QKSearchBar, NoBackgroundAndAWhiteRoundedFieldInsetByEight) {
    platform::ScopedUITestEnvironment env;
    QKSearchBar bar({0, 0, 320, 44});
    // The field's frame is computed in layoutSubviews, so the layout is run by hand here and again
    // after the cancel button appears.
    bar.layoutSubviews();
    EXPECT_EQ(platform::Color::clear(), bar.backgroundColor());
    const auto field = bar.textField();
    // Width 320 - 2 × 8 = 304 and height 44 - 2 × 8 = 28.
    EXPECT_EQ((platform::Rect{8, 8, 304, 28}), field->frame());
    EXPECT_EQ(platform::Color::white(), field->backgroundColor());
    EXPECT_EQ(6, field->layer().cornerRadius);
    EXPECT_TRUE(field->clipsToBounds());
    EXPECT_EQ(platform::TextBorderStyle::none, field->borderStyle);
    ASSERT_TRUE(field->leftView);
    EXPECT_EQ(8, field->leftView->frame().width());

    bar.setShowsCancelButton(true);
    bar.layoutSubviews();
    // The field starts at 8 and is 16 narrower than the button's x, so it ends 8 points before the
    // button.
    EXPECT_EQ(field->frame().maxX() + 8, bar.cancelButton()->frame().x());
    bar.setCancelButtonTitle("取消");
    EXPECT_EQ("取消", bar.cancelButton()->titleForState(platform::ControlState::normal));
}

}  // namespace
}  // namespace chatui
