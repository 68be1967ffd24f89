/*
 * Runs the carousel on the driver's time and reads its state from the scroll offset, page control
 * and caption. `show` puts a 320 by 160 banner into a shown controller, so an offset divided by
 * 320 is a page of the wrapped list, and page 1 is the first image. The waits are chosen around
 * three moments: the step every 4 s, the wrap check 0.4 s later, and the step put off by a swipe.
 */
#include "App/Kit/RulvoView.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

using namespace platform;

namespace {

class Taps : public RulvoViewDelegate {
public:
    std::vector<std::uint64_t> clicked;
    void RulvoViewDidClicked(std::uint64_t index) override { clicked.push_back(index); }
};

class RulvoViewTest : public ::testing::Test {
protected:
    std::shared_ptr<RulvoView> show(std::vector<std::string> images, std::vector<std::string> titles) {
        auto host = std::make_shared<ViewController>();
        env.show(host);
        auto banner = RulvoView::create({0, 0, 320, 160}, std::move(images), std::move(titles));
        host->view()->addSubview(banner);
        return banner;
    }
    // Position of the page shown, from the strip's offset.
    static double page(const RulvoView& banner) { return banner.scrollView()->contentOffset().x / 320; }

    ScopedAppRoot root;
    ScopedUITestEnvironment env;
};

TEST_F(RulvoViewTest, AdvancesEveryFourSecondsAndWrapsSilently) {
    auto banner = show({"a", "b", "c"}, {"A", "B", "C"});
    EXPECT_EQ(banner->imageArray(), (std::vector<std::string>{"c", "a", "b", "c", "a"}));
    EXPECT_DOUBLE_EQ(page(*banner), 1);
    auto& driver = env.driver();
    struct Step {
        double page;
        int dot;
        const char* title;
    };
    // 1 → 2 → 3 → (copy of 1, then a jump to the real 1) → 2.
    const Step steps[] = {{2, 1, "B"}, {3, 2, "C"}, {1, 0, "A"}, {2, 1, "B"}};
    // Stopping 0.1 s short of the first step makes the later checks fall at 7.9, 11.9, 15.9 and
    // 19.9 s, long after the wrap check of the step before.
    driver.wait(3.9);
    EXPECT_DOUBLE_EQ(page(*banner), 1);
    for (const auto& step : steps) {
        driver.wait(4.0);
        EXPECT_DOUBLE_EQ(page(*banner), step.page);
        EXPECT_EQ(banner->pageControl()->currentPage(), step.dot);
        EXPECT_EQ(banner->noteTitle()->text(), step.title);
    }
}

TEST_F(RulvoViewTest, OneImageSlidesOutAndInAgain) {
    auto banner = show({"a"}, {"A"});
    EXPECT_EQ(banner->pageControl()->numberOfPages(), 1);
    // 4.2 s lies between the step at 4.0 and its wrap check at 4.4; the next wait ends at 4.6,
    // after the jump back.
    env.driver().wait(4.2);
    EXPECT_GT(page(*banner), 1);  // sliding towards the copy, before the wrap check
    env.driver().wait(0.4);
    EXPECT_DOUBLE_EQ(page(*banner), 1);
    // At 8.6 s a second step has come and wrapped: with n = 1 the count returns to 1 and the
    // target is page 2 again.
    env.driver().wait(4.0);
    EXPECT_DOUBLE_EQ(page(*banner), 1);
}

TEST_F(RulvoViewTest, SwipingRightFromTheFirstShowsTheLastAndTheTimerMovesOnToTheFirst) {
    auto banner = show({"a", "b", "c"}, {"A", "B", "C"});
    auto& driver = env.driver();
    driver.wait(1.0);
    // The finger moves right, so the offset falls from page 1 to page 0, the copy of "c"; `wrap`
    // then jumps to page 3 and the count goes from 0 to n - 1 = 2.
    driver.drag({200, 80}, {300, 80}, 0.2);
    driver.wait(1.0);
    EXPECT_DOUBLE_EQ(page(*banner), 3);
    EXPECT_EQ(banner->pageControl()->currentPage(), 2);
    EXPECT_EQ(banner->timeCount(), 2);
    // The swipe postponed the step to 4 s after it ended.
    driver.wait(2.5);
    // About 4.7 s have passed since the start, so a step that had not been put off would show
    // here.
    EXPECT_DOUBLE_EQ(page(*banner), 3);
    driver.wait(1.0);
    driver.wait(0.5);
    EXPECT_DOUBLE_EQ(page(*banner), 1);
}

TEST_F(RulvoViewTest, SwipingLeftMovesToTheNext) {
    auto banner = show({"a", "b", "c"}, {"A", "B", "C"});
    env.driver().drag({300, 80}, {200, 80}, 0.2);
    env.driver().wait(1.0);
    EXPECT_DOUBLE_EQ(page(*banner), 2);
    EXPECT_EQ(banner->timeCount(), 1);
}

TEST_F(RulvoViewTest, TapsReportWrappedPositions) {
    auto banner = show({"a", "b"}, {"A", "B"});
    auto taps = std::make_shared<Taps>();
    banner->delegate = taps;
    env.driver().tapAt({160, 80});
    EXPECT_EQ(taps->clicked, (std::vector<std::uint64_t>{1}));
    // Offset 0 shows the copy of the last image, whose tap reports 0, its own place in the wrapped
    // list, and not 2.
    banner->scrollView()->setContentOffset({0, 0});
    env.driver().tapAt({160, 80});
    EXPECT_EQ(taps->clicked, (std::vector<std::uint64_t>{1, 0}));
}

TEST_F(RulvoViewTest, LayoutOfIndicatorAndCaption) {
    auto banner = show({"a", "b", "c", "d", "http://example.invalid/e.png"}, {"A", "B", "C", "D", "E"});
    // The width is 10 * 5 + 40 = 90 and x is (320 - 90) / 2 = 115.
    EXPECT_EQ(banner->pageControl()->frame(), (Rect{115, 140, 90, 20}));
    auto caption = banner->viewWithTag(999);
    ASSERT_NE(caption, nullptr);
    EXPECT_DOUBLE_EQ(caption->alpha(), 0);
    EXPECT_EQ(caption->frame(), (Rect{0, 135, 320, 25}));
    // The tag is the place in the wrapped list, so 5 is the fifth image itself; its copy in front
    // has tag 0.
    auto remote = std::dynamic_pointer_cast<ImageView>(banner->scrollView()->viewWithTag(5));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->imageURL(), "http://example.invalid/e.png");
}

TEST_F(RulvoViewTest, EmptyOrShortListsAndLeavingTheWindow) {
    auto empty = show({}, {});
    EXPECT_FALSE(empty->isAdvancing());
    EXPECT_EQ(empty->pageControl(), nullptr);

    auto padded = RulvoView::create({0, 0, 320, 160}, {"a", "b"}, {"A"});
    env.driver().window()->addSubview(padded);
    padded->scrollView()->setContentOffset({640, 0});
    EXPECT_EQ(padded->noteTitle()->text(), "");
    EXPECT_TRUE(padded->isAdvancing());
    padded->removeFromSuperview();
    EXPECT_FALSE(padded->isAdvancing());
    const double before = padded->scrollView()->contentOffset().x;
    // Time enough for two steps, at 4 and 8 s, had the timer kept running.
    env.driver().wait(8.5);
    EXPECT_DOUBLE_EQ(padded->scrollView()->contentOffset().x, before);
    env.driver().window()->addSubview(padded);
    EXPECT_TRUE(padded->isAdvancing());
}

}  // namespace
