/*
 * Drives a flow of five 260 by 300 pages in a 320 by 400 frame through reloads, scrolls, swipes
 * and taps, and checks geometry, depth and delegate reports. One Pages object is both data source
 * and delegate and records the indexes it is told. SetUp reloads and lets the screen settle, so a
 * test starts on page 0 with five reloads already recorded.
 */
#include "Platform/UI/PagedFlowView.h"

#include <gtest/gtest.h>

#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

using namespace platform;

namespace {

class Pages : public PagedFlowViewDataSource, public PagedFlowViewDelegate {
public:
    std::size_t count = 5;
    std::vector<std::size_t> reloaded, scrolledTo, tapped;
    std::size_t numberOfPagesInFlowView(PagedFlowView&) override { return count; }
    Size sizeForPageInFlowView(PagedFlowView&) override { return {260, 300}; }
    std::shared_ptr<View> cellForPageAtIndex(PagedFlowView&, std::size_t index) override {
        auto page = std::make_shared<View>();
        // The tag ties a view to its index, so didReloadPage can check that the two arrive
        // together.
        page->setTag(int(index) + 1);
        return page;
    }
    void didReloadPage(PagedFlowView&, View& page, std::size_t index) override {
        EXPECT_EQ(page.tag(), int(index) + 1);
        reloaded.push_back(index);
    }
    void didScrollToPage(PagedFlowView&, std::size_t index) override { scrolledTo.push_back(index); }
    void didTapPage(PagedFlowView&, std::size_t index) override { tapped.push_back(index); }
};

class PagedFlowViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_shared<ViewController>();
        env.show(host);
        flow = std::make_shared<PagedFlowView>(Rect{0, 64, 320, 400});
        flow->minimumPageAlpha = 0.6;
        flow->minimumPageScale = 0.9;
        // The flow holds both roles weakly; the fixture's own pointer keeps the object alive.
        flow->dataSource = pages;
        flow->delegate = pages;
        host->view()->addSubview(flow);
        flow->reloadData();
        env.driver().settle();
    }
    // The page is dereferenced unchecked, so `i` must be below the page count.
    double alphaOf(std::size_t i) const { return flow->pageAtIndex(i)->alpha(); }
    // A uniform scaling transform carries its factor in `a`.
    double scaleOf(std::size_t i) const { return flow->pageAtIndex(i)->transform().a; }

    ScopedUITestEnvironment env;
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();
    std::shared_ptr<PagedFlowView> flow;
};

TEST_F(PagedFlowViewTest, ReloadCentresTheFirstPageWholeAndDimsItsNeighbour) {
    EXPECT_EQ(flow->numberOfPages(), 5u);
    EXPECT_EQ(pages->reloaded, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // (320 - 260) / 2 is 30 and (400 - 300) / 2 is 50.
    EXPECT_EQ(flow->scrollView()->frame(), (Rect{30, 50, 260, 300}));
    EXPECT_DOUBLE_EQ(alphaOf(0), 1);
    EXPECT_DOUBLE_EQ(scaleOf(0), 1);
    EXPECT_DOUBLE_EQ(alphaOf(1), 0.6);
    EXPECT_DOUBLE_EQ(scaleOf(1), 0.9);
    EXPECT_DOUBLE_EQ(alphaOf(3), 0.6);  // farther than a page: no dimmer than the minimum

    // Both pages are half a width from the centre: alpha is 1 - 0.4 * 0.5 = 0.8 and scale is 1 -
    // 0.1 * 0.5 = 0.95.
    flow->scrollView()->setContentOffset({130, 0});  // half-way between the first two
    EXPECT_DOUBLE_EQ(alphaOf(0), 0.8);
    EXPECT_DOUBLE_EQ(scaleOf(0), 0.95);
    EXPECT_DOUBLE_EQ(alphaOf(1), 0.8);
}

TEST_F(PagedFlowViewTest, SwipesMoveOnePageAndStopAtTheEnds) {
    auto& driver = env.driver();
    driver.swipe(flow, UIDriver::Direction::right);  // nothing before the first
    // The index changes only when the strip comes to rest, so the test waits before reading it.
    driver.wait(0.5);
    EXPECT_EQ(flow->currentPageIndex(), 0u);
    EXPECT_TRUE(pages->scrolledTo.empty());

    driver.swipe(flow, UIDriver::Direction::left);
    driver.wait(0.5);
    EXPECT_EQ(flow->currentPageIndex(), 1u);
    EXPECT_EQ(pages->scrolledTo, (std::vector<std::size_t>{1}));
    EXPECT_DOUBLE_EQ(alphaOf(1), 1);
    EXPECT_DOUBLE_EQ(alphaOf(0), 0.6);

    // Without animation the flow settles inside this call, so 4 is recorded before the next swipe
    // starts.
    flow->scrollToPage(4, false);
    driver.swipe(flow, UIDriver::Direction::left);  // nothing after the last
    driver.wait(0.5);
    EXPECT_EQ(flow->currentPageIndex(), 4u);
    EXPECT_EQ(pages->scrolledTo, (std::vector<std::size_t>{1, 4}));
}

TEST_F(PagedFlowViewTest, TapsReportTheCentredPageAndTheNeighbourBesideIt) {
    auto& driver = env.driver();
    // The strip starts at x 30, so this lands at 130 inside page 0, while 310 below lands at 280,
    // past the 260-point edge and on page 1.
    driver.tapAt({160, 264});
    driver.tapAt({310, 264});  // the second page peeks in at the right
    driver.wait(0.5);
    EXPECT_EQ(pages->tapped, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(flow->currentPageIndex(), 0u);  // a tap does not move the flow
}

TEST_F(PagedFlowViewTest, ReloadWithoutPagesShowsNothingAndTapsReportNothing) {
    pages->count = 0;
    // SetUp's five reloads are dropped so that the check below sees only this reload.
    pages->reloaded.clear();
    flow->reloadData();
    // The page size is still 260 wide, so it is the index check in tapped, 0 against 0 pages, that
    // stops the report.
    env.driver().tapAt({160, 264});
    env.driver().wait(0.5);
    EXPECT_EQ(flow->numberOfPages(), 0u);
    EXPECT_TRUE(pages->reloaded.empty());
    EXPECT_TRUE(pages->tapped.empty());
    EXPECT_EQ(flow->pageAtIndex(0), nullptr);
}

}  // namespace
