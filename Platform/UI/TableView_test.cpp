/*
 * Drives a table view inside a real window and checks its geometry, cell reuse, selection, row
 * updates, scrolling and section index, then checks a cell's accessories on their own. One object
 * acts as data source and delegate: the table asks it for counts and cells, and it logs what the
 * table reports back. A test changes that object's counts or titles and then calls a reload or
 * update method, since the table works from what it last read. The fixtures put the table on
 * screen and let it settle first, so test bodies start with the visible cells in place.
 */
#include "Platform/UI/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/WheelScroll.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

// The model behind the tables: `counts` has one entry per section, and both count methods read
// straight from it. Row texts are built from the index path, so a text tells which row a cell was
// last filled for.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::size_t> counts{10000};
    std::vector<IndexPath> selectedLog, deselectedLog, committed;
    std::size_t numberOfSections(TableView&) override { return counts.size(); }
    std::size_t numberOfRowsInSection(TableView&, std::size_t s) override { return counts[s]; }
    TableViewCellPtr cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        // This form answers null while no cell waits and no class is registered for "Cell", so the
        // first screenful is made here. Both labels are then set on either path, because a reused
        // cell last served another row.
        auto cell = table.dequeueReusableCell("Cell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::subtitle, "Cell");
        cell->textLabel()->setText("Row " + std::to_string(ip.section) + "." + std::to_string(ip.row));
        cell->detailTextLabel()->setText("detail");
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, std::size_t s) override {
        // A single section gets no title, which keeps row r at y = 44 * r in most tests. With
        // several sections, even an empty one is titled.
        return counts.size() > 1 ? std::optional<std::string>("Section " + std::to_string(s)) : std::nullopt;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selectedLog.push_back(ip); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override { deselectedLog.push_back(ip); }
    void commitEditingStyle(TableView& table, TableViewCell::EditingStyle, const IndexPath& ip) override {
        committed.push_back(ip);
        // The count must drop before `deleteRows`, which compares the table's old count with the
        // data source's answer. From 5 rows, 5 - 1 = 4 matches; with the two lines swapped the
        // source would still answer 5 and the table would throw.
        --counts[ip.section];
        table.deleteRows({ip}, TableView::RowAnimation::fade);
    }
};

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        env.show(screen);
        // 568 is not a multiple of 44: twelve rows fill 528 points and the thirteenth is cut off
        // by the bottom edge.
        table = std::make_shared<TableView>(Rect{0, 0, 320, 568}, TableView::Style::plain);
        // The table keeps weak pointers to its data source and delegate, so the fixture's `rows`
        // must own the object for as long as the table is in use.
        table->dataSource = rows;
        table->setDelegate(rows);
        screen->view()->addSubview(table);
        env.driver().settle();
    }
    // Declared first so that it is destroyed last: members go in reverse order, and the table, the
    // rows and the screen are released while the environment still exists.
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table;
};

// A table of 10,000 rows creates only the visible cells, and scrolling reuses them.
TEST_F(TableFixture, OnlyVisibleCellsAreCreated) {
    // The height covers all 440,000 points of rows although cells exist for a handful of them; row
    // geometry does not depend on cells.
    EXPECT_EQ(table->contentSize().height, 10000 * 44.0);
    EXPECT_EQ(table->visibleCells().size(), 13u);  // 568 / 44, rounded up
    EXPECT_EQ(table->cellsCreated(), 13u);
    auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->displayText(), "Row 0.0 | detail");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 500}), nullptr);

    // The jump lands on row 5000's top edge, so rows 5000 to 5012 replace the first 13 and none is
    // shared. The counter rises by 13 to 26 because it counts the data source's answers, reused
    // cells included.
    table->setContentOffset({0, 44 * 5000});
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 5000}));
    EXPECT_EQ(table->cellsCreated(), 26u);     // the data source was asked for the new rows only
    // An offset between row edges can touch 14 rows, hence the looser bound.
    EXPECT_LE(table->visibleCells().size(), 14u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5000})->displayText(), "Row 0.5000 | detail");
    // 220,050 / 44 is a little over 5001, so the point is in row 5001. The next check is one point
    // below the last row, where there is no row to answer.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 44 * 5000 + 50}), (IndexPath{0, 5001}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 44 * 10000 + 1}), std::nullopt);
}

TEST_F(TableFixture, TapSelectsAndMultipleSelectionTogglesWhileEditing) {
    env.driver().tap(table->cellForRowAtIndexPath({0, 2}));
    EXPECT_EQ(rows->selectedLog, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    env.driver().wait(1);
    // With single selection, choosing row 3 first gives up row 2, and the delegate hears of it.
    env.driver().tap(table->cellForRowAtIndexPath({0, 3}));
    EXPECT_EQ(rows->deselectedLog, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    table->deselectRow({0, 3}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // This flag is enough by itself: `allowsSelectionDuringEditing` stays false and taps still
    // select.
    table->allowsMultipleSelectionDuringEditing = true;
    table->setEditing(true);
    // `tapRow` runs the tap's steps without going through touches. A second tap on row 1 takes it
    // out again and leaves row 4 selected.
    table->tapRow({0, 1});
    table->tapRow({0, 4});
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}, {0, 4}}));
    table->tapRow({0, 1});
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 4}}));
}

// A chosen row shows its selected background behind its text; it goes with the selection, and
// a cell that shows no selection never shows it.
TEST_F(TableFixture, SelectedRowsShowTheirSelectedBackground) {
    // Reads one pixel of the drawn screen at x = 300, clear of the short row texts. The table is
    // unscrolled at the screen's origin, so y can be counted in rows: 44 + 22 is the middle of row
    // 1, 88 + 22 the middle of row 2.
    auto redAt = [&](double y) {
        Color c = snapshot(*screen->view(), 1).pixelAt(300, int(y));
        return c.r > 0.9 && c.g < 0.1 && c.b < 0.1;
    };
    auto cell = table->cellForRowAtIndexPath({0, 1});
    // The view gets no frame here; the check two points below the row's top edge shows that the
    // cell stretches it.
    cell->selectedBackgroundView = std::make_shared<View>();
    cell->selectedBackgroundView->setBackgroundColor(Color::red());
    EXPECT_FALSE(redAt(44 + 22));
    table->selectRow({0, 1}, false, TableView::ScrollPosition::none);
    env.driver().settle();
    EXPECT_TRUE(redAt(44 + 22));
    EXPECT_TRUE(redAt(44 + 2)) << "over the whole cell";
    EXPECT_FALSE(redAt(88 + 22));
    // Later subviews are drawn over earlier ones, so the content view has to be last.
    EXPECT_EQ(cell->contentView()->superview()->subviews().back(), cell->contentView()) << "the text stays on top";
    table->deselectRow({0, 1}, false);
    EXPECT_FALSE(redAt(44 + 22));
    cell->selectionStyle = TableViewCell::SelectionStyle::none;
    // The row does become selected; its style alone keeps the background hidden.
    table->selectRow({0, 1}, false, TableView::ScrollPosition::none);
    EXPECT_FALSE(redAt(44 + 22));
}

TEST_F(TableFixture, UpdatesMustMatchTheDataSource) {
    rows->counts = {3, 2};
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 2u);
    EXPECT_NE(table->headerViewForSection(1), nullptr);
    EXPECT_EQ(table->headerViewForSection(1)->displayText(), "Section 1");

    // A deletion that the data source does not reflect is refused, as on the platform.
    EXPECT_THROW(table->deleteRows({{0, 1}}, TableView::RowAnimation::fade), std::logic_error);
    // The refused call expected 3 - 1 = 2 rows while the source still answered 3. Now it answers 2
    // and the same deletion passes.
    rows->counts = {2, 2};
    table->beginUpdates();
    table->deleteRows({{0, 1}}, TableView::RowAnimation::fade);
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2u);
    // An assertion that stops the test, because `back()` on an empty vector is undefined.
    ASSERT_FALSE(table->updateHistory().empty());
    EXPECT_EQ(table->updateHistory().back().animation, TableView::RowAnimation::fade);
    EXPECT_EQ(table->updateHistory().back().kind, TableView::UpdateRecord::Kind::deleteRows);

    rows->counts = {2, 3};
    // The path names the row's place after the insertion: section 1 held rows 0 and 1, so row 2 is
    // appended.
    table->insertRows({{1, 2}}, TableView::RowAnimation::top);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3u);
    table->reloadSections({0}, TableView::RowAnimation::none);
    EXPECT_EQ(table->updateHistory().back().kind, TableView::UpdateRecord::Kind::reloadSections);
}

TEST_F(TableFixture, SwipeToDeleteCommitsThroughTheDataSource) {
    rows->counts = {5};
    table->reloadData();
    // The swipe ends in `commitEditingStyle`, which lowers the count and calls `deleteRows` before
    // this returns.
    EXPECT_TRUE(table->swipeToDelete({0, 1}));
    EXPECT_EQ(rows->committed, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 4u);
    // The old row 2 has moved up and shows its new number, so its cell was filled again after the
    // deletion.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->displayText(), "Row 0.1 | detail");
}

TEST_F(TableFixture, RegisteredClassesHeaderSwapAndScrollToRow) {
    table->registerCellClass<TableViewCell>("Registered");
    auto cell = table->dequeueReusableCell("Registered", {0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "Registered");
    // Unlike the form without an index path, this one throws for an unknown identifier and does
    // not answer null.
    EXPECT_THROW(table->dequeueReusableCell("Unknown", {0, 0}), std::logic_error);

    auto header = std::make_shared<View>(Rect{0, 0, 320, 100});
    table->setTableHeaderView(header);
    env.driver().settle();
    // The table header sits above the first section, so its height shifts every row; swapping it
    // for a shorter one moves row 0 from 100 to 44.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 100);
    auto search = std::make_shared<View>(Rect{0, 0, 320, 44});
    table->setTableHeaderView(search);
    env.driver().settle();
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 44);

    table->scrollToRow({0, 100}, TableView::ScrollPosition::top, false);
    EXPECT_EQ(table->contentOffset().y, 44 + 44 * 100.0);
    EXPECT_NE(table->cellForRowAtIndexPath({0, 100}), nullptr);
    // Row 9999 starts at 440,000, but the content is 440,044 high, so the offset stops at 439,476
    // with the row at the bottom.
    table->scrollToRow({0, 9999}, TableView::ScrollPosition::top, false);  // clamped to the end
    EXPECT_EQ(table->contentOffset().y, table->contentSize().height - 568);
}

TEST_F(TableFixture, PullToRefreshAndLoadMore) {
    // Thirty rows make 1,320 points, more than the table's height, so there is an end to scroll
    // to.
    rows->counts = {30};
    table->reloadData();
    int refreshes = 0, loads = 0;
    auto header = RefreshHeader::attach(table, [&] { ++refreshes; });
    auto footer = LoadMoreFooter::attach(table, [&] { ++loads; });
    env.driver().pullToRefresh(table);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(table->contentInset().top, RefreshHeader::height);
    header->endRefreshing();
    // The inset is given back over time, so it is checked after a wait.
    env.driver().wait(0.5);
    EXPECT_EQ(table->contentInset().top, 0);
    header->beginRefreshing();  // programmatic
    EXPECT_EQ(refreshes, 2);
    header->endRefreshing();

    env.driver().wait(0.5);
    // Starts at the very end, so that the 120 points that follow pull beyond it.
    table->setContentOffset({0, table->maximumOffset().y});
    env.driver().scroll(table, {0, 120});
    EXPECT_EQ(loads, 1);
    footer->endRefreshingWithNoMoreData();
    env.driver().scroll(table, {0, 120});
    EXPECT_EQ(loads, 1);
}

// The mouse wheel over a table scrolls it, within its content; a wheel with nothing to scroll
// that way is not taken.
TEST_F(TableFixture, TheWheelScrollsATable) {
    auto window = screen->view()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(scrollWheel(*window, {160, 300}, {0, -40})) << "already at the top";
    // 440 points are ten rows, which puts row 10 at the top edge.
    EXPECT_TRUE(scrollWheel(*window, {160, 300}, {0, 440}));
    env.driver().settle();
    EXPECT_EQ(table->contentOffset().y, 440);
    EXPECT_TRUE(env.driver().isTextShown("Row 0.10"));
    EXPECT_FALSE(env.driver().isTextShown("Row 0.0"));
    // The shorter content is 880 high and ends at offset 312, below the present 440; the large
    // wheel step must stop there too.
    rows->counts = {20};
    table->reloadData();
    scrollWheel(*window, {160, 300}, {0, 10000});
    EXPECT_EQ(table->contentOffset().y, 20 * 44.0 - 568) << "no further than the last row";
}

// Letter sections with an index: one title per non-empty section; here sections 0, 2, 4...
// have rows and the index skips the empty ones between them.
class Letters : public Rows {
public:
    Letters() { counts = {8, 0, 8, 0, 8, 0, 8, 0, 8}; }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return titles; }
    std::size_t sectionForSectionIndexTitle(TableView&, const std::string&, std::size_t index) override {
        // The default would take the title's own number: "C", at index 2, would lead to the empty
        // section 2 and not to section 4.
        return index * 2;
    }
    std::vector<std::string> titles{"A", "B", "C", "D", "E"};
};

class SectionIndexFixture : public TableFixture {
protected:
    void SetUp() override {
        // Must come before the base `SetUp`, which hands `rows` to the table. `letters` points to
        // the same object and keeps its `titles` within reach.
        rows = letters;
        TableFixture::SetUp();
    }
    // The index's label of a title.
    std::shared_ptr<View> titleLabel(const std::string& title) const {
        auto index = table->sectionIndexView();
        // There is no index view while there are no titles; callers get null just as for a title
        // that is not found.
        if (!index) return nullptr;
        for (const auto& view : index->subviews())
            if (auto label = std::dynamic_pointer_cast<Label>(view); label && label->text() == title) return label;
        return nullptr;
    }
    std::shared_ptr<Letters> letters = std::make_shared<Letters>();
};

TEST_F(SectionIndexFixture, TheIndexStaysAtTheRightEdgeAndATitleScrollsToItsSection) {
    auto index = table->sectionIndexView();
    ASSERT_TRUE(index);
    EXPECT_EQ(table->sectionIndexTitles(), letters->titles);
    EXPECT_EQ(index->frame(), (Rect{320 - TableView::kSectionIndexWidth, 0, TableView::kSectionIndexWidth, 568}));
    // Drawn: the titles' ink shows in the column, over the rows.
    const auto picture = snapshot(*screen->view(), 1);
    // Looks for one bluish pixel around the column's middle. White fails the test since its red is
    // high too.
    bool ink = false;
    for (int y = 240; y < 330 && !ink; ++y)
        for (int x = 305; x < 320 && !ink; ++x) ink = picture.pixelAt(x, y).b > 0.5 && picture.pixelAt(x, y).r < 0.5;
    EXPECT_TRUE(ink);

    struct Case {
        const char* title;
        std::size_t section;
    } const cases[] = {{"C", 4}, {"A", 0}, {"D", 6}, {"E", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        env.driver().tap(titleLabel(c.title));
        // A section near the end cannot reach the top, so the expected offset is capped at the
        // content's end. With 22-point headers and no footers, section 8 starts at 1,584 while the
        // last offset is 1,390.
        const double expected = std::min(table->rectForSection(c.section).minY(),
                                         table->contentSize().height - table->bounds().height());
        EXPECT_EQ(table->contentOffset().y, expected);
        // Still in view where the table now is, above the rows.
        EXPECT_EQ(index->frame().minY(), table->contentOffset().y);
        EXPECT_EQ(table->subviews().back(), index);
    }
    EXPECT_TRUE(letters->selectedLog.empty()) << "a tap on the index selects no row";
}

TEST_F(SectionIndexFixture, TheIndexFollowsTheTitlesOfEachReload) {
    letters->titles = {"A", "B"};
    table->reloadData();
    ASSERT_TRUE(titleLabel("B"));
    EXPECT_FALSE(titleLabel("C"));
    letters->titles.clear();
    table->reloadData();
    EXPECT_FALSE(table->sectionIndexView());
    // Searched by class name because the index's class is merely declared in the header, so a cast
    // to it is not possible here.
    EXPECT_EQ(table->subviews().end(), std::find_if(table->subviews().begin(), table->subviews().end(), [](const auto& v) {
                  return v->className() == "TableSectionIndex";
              }));
}

// The standard accessories: each type draws its mark at the right, narrowing the content; an
// accessory view of the cell's own replaces it; none draws nothing.
TEST(TableViewCellAccessory, EachTypeDrawsItsMarkUnlessTheCellHasAView) {
    using Type = TableViewCell::AccessoryType;
    struct Case {
        Type type;
        const char* mark;  // empty: none
    } const cases[] = {{Type::none, ""},
                       {Type::disclosureIndicator, "\u203A"},
                       {Type::checkmark, "\u2713"},
                       {Type::detailButton, "\u24D8"},
                       {Type::detailDisclosureButton, "\u24D8 \u203A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark);
        auto shared = std::make_shared<TableViewCell>();
        auto& cell = *shared;
        cell.setFrame({0, 0, 320, 44});
        cell.accessoryType = c.type;
        // The cell is in no table or window, so nothing else would lay it out; the mark is made or
        // removed in this call.
        cell.layoutSubviews();
        auto mark = cell.standardAccessoryView();
        if (*c.mark == 0) {
            EXPECT_FALSE(mark);
            EXPECT_EQ(cell.contentView()->frame().width(), 320);
            continue;
        }
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->text(), c.mark);
        EXPECT_EQ(mark->superview().get(), &cell);
        EXPECT_EQ(mark->frame().maxX(), 320 - 15);
        EXPECT_LE(cell.contentView()->frame().maxX(), mark->frame().minX());
        EXPECT_FALSE(snapshot(cell, 1).isEmpty());
        // A view of its own takes the place.
        cell.accessoryView = std::make_shared<View>(Rect{0, 0, 30, 30});
        cell.layoutSubviews();
        EXPECT_FALSE(cell.standardAccessoryView());
        EXPECT_FALSE(mark->superview());
        EXPECT_EQ(cell.contentView()->frame().width(), 320 - 45);
    }
}

}  // namespace
}  // namespace platform
