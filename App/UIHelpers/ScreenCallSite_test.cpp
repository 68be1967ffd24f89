#include "App/UIHelpers/ScreenCallSite.h"

#include <gtest/gtest.h>

#include "App/UIHelpers/ViewControllerHUD.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace {

using namespace platform;

class TestScreen : public ViewController, public ViewControllerHUD {};

class UIHelpersTest : public testing::Test {
protected:
    void SetUp() override {
        NibRegistry::shared().reset();
        // The scene factory captures this fixture to count its calls, so the registration must not
        // outlive the test; TearDown clears it.
        NibRegistry::shared().registerScene(LoginScreenPresenter::kLoginScreenName,
                                            LoginScreenPresenter::kLoginScreenName, [this] {
                                                ++loginScreensMade;
                                                return std::make_shared<ViewController>();
                                            });
    }
    void TearDown() override {
        // The road is shared by the whole process and would otherwise keep this test's presenter
        // for the next one.
        backend::SessionLostRoad::shared().setPresenter(nullptr);
        NibRegistry::shared().reset();
    }
    std::shared_ptr<Window> show(std::shared_ptr<ViewController> root) { return env.show(std::move(root)); }
    void advance(double s) {
        env.clock().advance(seconds(s));
        RunLoop::main().drain();
    }

    // A fresh application, screen and recorder for each case, on a virtual clock.
    ScopedUITestEnvironment env;
    // Counts login screens made, so a road that runs twice is noticed even if only one screen is
    // visible.
    int loginScreensMade = 0;
};

TEST_F(UIHelpersTest, SecondHudReplacesTheReferenceAndHideHudHidesOnlyIt) {
    auto screen = std::make_shared<TestScreen>();
    auto window = show(screen);
    screen->showHudInView(screen->view(), std::nullopt);
    // Kept here because the second call makes the screen forget this HUD.
    auto first = screen->HUD();
    screen->showHudInView(screen->view(), std::string("加载中"));
    auto second = screen->HUD();
    ASSERT_NE(first, second);
    EXPECT_EQ(second->labelText, "加载中");
    EXPECT_EQ(first->labelText, "");
    screen->hideHud();
    advance(1);
    // The first HUD stays up: two shows followed by one hide leave one on screen, so callers must
    // pair them.
    EXPECT_TRUE(first->isShown());
    EXPECT_FALSE(second->isShown());
}

TEST_F(UIHelpersTest, HintSitsBelowTheCentreByScreenHeightForTwoSeconds) {
    // Each pair is a screen height and its offset: 568 uses 200 points, while a taller and a
    // shorter screen both use 150.
    const std::pair<double, double> cases[] = {{568, 200}, {667, 150}, {480, 150}};
    for (const auto& [height, offset] : cases) {
        Screen::main().configure({320, height}, 2);
        auto window = show(std::make_shared<ViewController>());
        // The extra 5 is added to the offset, so at height 568 the hint sits 200 + 5 = 205 points
        // below the centre.
        ViewControllerHUD::showHint("已保存", 5);
        auto toast = UIRecorder::shared().visibleToast();
        ASSERT_TRUE(toast) << height;
        EXPECT_DOUBLE_EQ(toast->center().y, window->bounds().center().y + offset + 5) << height;
        EXPECT_DOUBLE_EQ(toast->center().x, window->bounds().center().x);
        EXPECT_EQ(toast->margin(), 10.0);
        EXPECT_FALSE(toast->isUserInteractionEnabled());
        // The checks at 1.9 and 2.1 seconds enclose the two-second life from both sides.
        advance(1.9);
        EXPECT_TRUE(toast->isShown());
        advance(0.2);
        EXPECT_FALSE(toast->isShown());
    }
}

TEST_F(UIHelpersTest, FailureToastShowsTheLogoBarEnablesTheButtonAndHidesTheHud) {
    auto screen = std::make_shared<TestScreen>();
    auto window = show(screen);
    bool enabled = false;
    // The screen is passed twice, as the owner that keeps it alive and as the HUD part of the same
    // object. The refresh callback is left empty.
    auto site = std::make_shared<ScreenCallSite>(screen, *screen, nullptr, [&] { enabled = true; });
    site->showRequestHud();
    site->showFailureToast("发布失败");
    advance(1);
    EXPECT_TRUE(enabled);
    // The screen still returns its HUD after hiding it, so its state can be read here.
    EXPECT_FALSE(screen->HUD()->isShown());
    auto bars = UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastBarShown);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].text, "发布失败");
    EXPECT_DOUBLE_EQ(bars[0].duration, 1.0);
}

TEST_F(UIHelpersTest, RoadPresentsFromTheTopMostScreenEvenWhenTheAnsweringScreenHasGone) {
    auto root = std::make_shared<ViewController>();
    auto navigation = std::make_shared<NavigationController>(root);
    auto window = show(navigation);
    auto answering = std::make_shared<TestScreen>();
    // The answering screen lies under a presented one, so the login screen must come from the
    // covering screen and not from the screen whose request failed.
    navigation->pushViewController(answering, false);
    auto covering = std::make_shared<ViewController>();
    navigation->presentViewController(covering, false);
    advance(1);

    auto presenter = std::make_shared<LoginScreenPresenter>();
    backend::SessionLostRoad::shared().setPresenter(presenter);
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        backend::kSessionLostNotification, {}, nullptr, [&](const Notification&) { ++posted; });
    auto site = std::make_shared<ScreenCallSite>(answering, *answering);
    site->showRequestHud();
    backend::SessionLostRoad::shared().take(site);
    // Two answers can report the same loss; the second must find the road already taken and add no
    // screen, notification or toast bar.
    backend::SessionLostRoad::shared().take(site);
    advance(1);

    EXPECT_EQ(loginScreensMade, 1);
    auto presented = covering->presentedViewController();
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<NavigationController>(presented));
    EXPECT_TRUE(presenter->isLoginScreenUp());
    EXPECT_EQ(posted, 1);
    auto bars = UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastBarShown);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].text, "您的账号在异地登录");
    // Only the root is left, so the answering screen has been popped; the call site and this test
    // still hold it, which lets its HUD be checked below.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(answering->HUD()->isShown());

    // After the login screen has gone, the next loss runs the road again.
    presented->dismissViewController(false);
    advance(1);
    // The test still holds the dismissed controller, so the weak reference can still be locked;
    // the answer must come from its no longer being presented.
    EXPECT_FALSE(presenter->isLoginScreenUp());
    backend::SessionLostRoad::shared().take(site);
    advance(1);
    // The call site is used again after its screen was popped, and the road runs in full once
    // more.
    EXPECT_EQ(loginScreensMade, 2);
    EXPECT_EQ(posted, 2);
}

}  // namespace
