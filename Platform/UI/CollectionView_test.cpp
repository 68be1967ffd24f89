/*
 * Checks the collection's line layout and tap selection on a shown screen. One object serves as
 * data source and delegate, with item sizes chosen to produce a mixed-height line, a short line
 * and lines of a single item. The test compares the resulting frames with hand-computed ones, then
 * taps items through the UI driver and reads which selections were reported.
 */
#include "Platform/UI/CollectionView.h"

#include <gtest/gtest.h>

#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"

namespace platform {
namespace {

class Items : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    std::vector<std::size_t> counts{5, 2};
    std::vector<IndexPath> selected;
    // Makes section 1 refuse selection, so a tap there must leave the selected list unchanged.
    bool refuseSecondSection = true;
    std::size_t numberOfSections(CollectionView&) override { return counts.size(); }
    std::size_t numberOfItemsInSection(CollectionView&, std::size_t s) override { return counts[s]; }
    CollectionViewCellPtr cellForItemAtIndexPath(CollectionView& view, const IndexPath& ip) override {
        return view.dequeueReusableCell("Item", ip);
    }
    std::shared_ptr<View> viewForSupplementaryElement(CollectionView&, const std::string& kind, const IndexPath& ip) override {
        auto v = std::make_shared<View>();
        // The tag encodes kind and section, 100 and up for headers and 200 and up for footers, so
        // the test can tell which view it got back.
        v->setTag(kind == CollectionElementKindSectionHeader ? 100 + int(ip.section) : 200 + int(ip.section));
        return v;
    }
    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
        // Two of these would need 610 with the default spacing of 10, more than the 320 available,
        // so each takes its own line.
        if (ip.section == 1) return Size{300, 40};
        return Size{90, ip.row == 1 ? 60.0 : 40.0};
    }
    std::optional<EdgeInsets> insetForSection(CollectionView&, std::size_t s) override {
        return s == 0 ? EdgeInsets{10, 10, 10, 10} : EdgeInsets{0, 0, 0, 0};
    }
    std::optional<Size> referenceSizeForHeaderInSection(CollectionView&, std::size_t s) override { return Size{0, s == 0 ? 30.0 : 0.0}; }
    bool shouldSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { return !(refuseSecondSection && ip.section == 1); }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { selected.push_back(ip); }
};

TEST(CollectionViewTest, FlowLayoutPerItemSizesInsetsSpacingAndHeaders) {
    ScopedUITestEnvironment env;
    auto screen = std::make_shared<ViewController>();
    env.show(screen);
    auto items = std::make_shared<Items>();
    auto view = std::make_shared<CollectionView>(Rect{0, 0, 320, 568});
    view->registerCellClass<CollectionViewCell>("Item");
    view->dataSource = items;
    view->setDelegate(items);
    screen->view()->addSubview(view);
    env.driver().settle();

    // Section 0: header 30, inset 10; three 90-wide items fit in 300 (spread: gaps of 15).
    EXPECT_EQ(view->frameForSupplementary(CollectionElementKindSectionHeader, 0), Rect(0, 0, 320, 30));
    EXPECT_EQ(view->frameForItem({0, 0}), Rect(10, 50, 90, 40));  // centred on the 60-high line
    // The tallest item sets the line's height and starts at its top, 30 + 10 = 40. Across, 10 + 90
    // + 15 = 115, and the next item starts at 115 + 90 + 15 = 220.
    EXPECT_EQ(view->frameForItem({0, 1}), Rect(115, 40, 90, 60));
    EXPECT_EQ(view->frameForItem({0, 2}), Rect(220, 50, 90, 40));
    // Second line after the minimum line spacing of 10.
    EXPECT_EQ(view->frameForItem({0, 3}).y(), 110);
    EXPECT_EQ(view->frameForItem({0, 3}).x(), 10);
    // Section 1: one item a line, centred.
    EXPECT_EQ(view->frameForItem({1, 0}), Rect(10, 160, 300, 40));
    // The first line of the section ends at 160 + 40 = 200, and the default line spacing adds 10.
    EXPECT_EQ(view->frameForItem({1, 1}).y(), 210);
    EXPECT_EQ(view->supplementaryView(CollectionElementKindSectionHeader, 0)->tag(), 100);
    // All 5 + 2 items are visible, since the content ends at 250, well within the height of 568.
    EXPECT_EQ(view->visibleCells().size(), 7u);

    env.driver().tap(view->cellForItemAtIndexPath({0, 4}));
    EXPECT_EQ(items->selected, (std::vector<IndexPath>{{0, 4}}));
    env.driver().wait(1);
    env.driver().tap(view->cellForItemAtIndexPath({1, 0}));
    EXPECT_EQ(items->selected.size(), 1u);  // refused by shouldSelect
    // The point lies in the first item's frame, which spans 10 to 100 across and 50 to 90 down.
    EXPECT_EQ(view->indexPathForItemAtPoint({20, 60}), (IndexPath{0, 0}));
}

}  // namespace
}  // namespace platform
