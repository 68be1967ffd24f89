/*
 * Drives the branch panel through its public calls and checks the choice, the button index, the
 * slide and the delayed removal. Each test starts with a fresh nib registration and two stored
 * branches, and reads the outcome from a recording delegate or from the panel itself. Time is
 * advanced through the UI driver, because the panel leaves its parent only some time after a
 * button is pressed.
 */
#include "App/Login/LokavoView.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"

namespace {

using namespace platform;

// Copies the city at the moment of the call, so a test sees what the delegate could read then and
// not a later state.
struct Recorder : LokavoViewDelegate {
    std::vector<std::pair<std::string, int>> clicks;  // the choice's id at the click, the index
    void clickedButtonAtIndex(LokavoView& panel, int index) override { clicks.emplace_back(panel.place().city, index); }
};

class LokavoViewTest : public testing::Test {
protected:
    void SetUp() override {
        NibRegistry::shared().reset();
        LokavoView::registerNib(NibRegistry::shared());
        // One id is a number and the other a string, so both stored forms are covered; the panel
        // should hand out "7" and "8" alike as text.
        UserDefaults::standard()->setObject(
            Json::array({Json{{"kind_name", "东园"}, {"id", 7}}, Json{{"kind_name", "西园"}, {"id", "8"}}}),
            "kexuanfenyuan");
        host = std::make_shared<View>(Rect{0, 0, 320, 568});
    }
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    // The panel keeps only a weak pointer, so the fixture has to own the recorder or no click
    // would arrive.
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
    std::shared_ptr<View> host;
};

TEST_F(LokavoViewTest, ConfirmWithoutSpinningChoosesTheFirstBranchWithANumericIdAsText) {
    auto panel = LokavoView::initWithTitle("请选择幼儿园", delegate);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->titleLabel->text(), "请选择幼儿园");
    panel->showInView(host);
    // With the parent 568 high and the panel 260, this is 308.
    EXPECT_EQ(panel->frame().origin.y, 568 - panel->frame().size.height);
    panel->locate();
    ASSERT_EQ(delegate->clicks.size(), 1u);
    EXPECT_EQ(delegate->clicks[0], (std::pair<std::string, int>{"7", 1}));
    EXPECT_EQ(panel->place().state, "东园");
    EXPECT_TRUE(panel->superview());  // reported before the panel goes
    // Longer than the 300 ms removal delay, so the removal has run by the next check.
    env.driver().wait(0.4);
    EXPECT_FALSE(panel->superview());
}

TEST_F(LokavoViewTest, LastSpinBeforeConfirmCountsAndCancelReportsZero) {
    auto panel = LokavoView::initWithTitle("t", delegate);
    ASSERT_TRUE(panel);
    panel->showInView(host);
    panel->locatePicker->spinTo(1, 0);
    // Going back to row 0 in between shows that each selection replaces the one before, and that
    // the final row 1 is what counts.
    panel->locatePicker->spinTo(0, 0);
    panel->locatePicker->spinTo(1, 0);
    EXPECT_EQ(panel->place().state, "西园");
    EXPECT_EQ(panel->place().city, "8");
    panel->cancel();
    ASSERT_EQ(delegate->clicks.size(), 1u);
    EXPECT_EQ(delegate->clicks[0].second, 0);
    env.driver().wait(0.4);
}

// One panel goes through showing and then cancelling, in that order, since the second step needs
// it to be on screen. The expected alpha also selects the call: 1 shows, 0 cancels.
TEST_F(LokavoViewTest, ShowsAndClosesWithPushesFromTopAndBottom) {
    auto screen = std::make_shared<ViewController>();
    env.show(screen);
    host = screen->view();
    auto panel = LokavoView::initWithTitle("选择分园", delegate);
    ASSERT_TRUE(panel);
    const std::pair<ViewTransition::Subtype, double> expected[] = {{ViewTransition::Subtype::fromTop, 1},
                                                                  {ViewTransition::Subtype::fromBottom, 0}};
    for (const auto& [subtype, alpha] : expected) {
        if (alpha == 1) panel->showInView(host);
        else panel->cancel();
        ASSERT_FALSE(panel->transitions().empty());
        const auto& slide = panel->transitions().back();
        EXPECT_EQ(slide.type, ViewTransition::Type::push);
        EXPECT_EQ(slide.subtype, subtype);
        EXPECT_DOUBLE_EQ(slide.duration, 0.3);
        EXPECT_EQ(slide.timing, ViewTransition::Timing::easeInOut);
        EXPECT_DOUBLE_EQ(panel->alpha(), alpha);
        EXPECT_FALSE(View::runningAnimationCount());
        // Holds after cancel too, because the panel is detached only once the delay is over; the
        // check after the loop sees it gone.
        EXPECT_TRUE(panel->superview());
        env.driver().wait(0.4);
    }
    EXPECT_FALSE(panel->superview());
}

TEST_F(LokavoViewTest, MissingNibGivesNothing) {
    // Undoes the registration from SetUp, so loading finds no nib and initWithTitle returns null
    // before it touches any panel.
    NibRegistry::shared().reset();
    EXPECT_FALSE(LokavoView::initWithTitle("t", delegate));
}

}  // namespace
