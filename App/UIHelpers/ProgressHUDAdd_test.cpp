/*
 * Checks how long the two kinds of HUD live and where they appear, on a clock the test moves by
 * hand. Icon HUDs are followed past their own hiding time, while the message HUD must outlast a
 * long wait and go after an explicit hide. Each test shows a window first, since a null view falls
 * back to the key window.
 */
#include "App/UIHelpers/ProgressHUDAdd.h"

#include <gtest/gtest.h>

#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace {

using namespace platform;

class ProgressHUDAddTest : public testing::Test {
protected:
    void advance(double s) {
        // The clock moves first and the run loop is drained after it, so that work which has just
        // fallen due runs before the next check.
        env.clock().advance(seconds(s));
        RunLoop::main().drain();
    }
    ScopedUITestEnvironment env;
};

TEST_F(ProgressHUDAddTest, IconHudsShowTheirMarkAndGoAfterSevenTenths) {
    auto screen = std::make_shared<ViewController>();
    auto window = env.show(screen);
    struct Case {
        std::shared_ptr<View> view;
        bool error;
    };
    // The two cases cover both icons and both hosts: an error in a given view, and a success with
    // a null view.
    for (const auto& c : {Case{screen->view(), true}, Case{nullptr, false}}) {
        auto hud = c.error ? ProgressHUDAdd::showError("发送失败", c.view) : ProgressHUDAdd::showSuccess("已保存", c.view);
        const auto& host = c.view ? c.view : std::static_pointer_cast<View>(window);
        EXPECT_EQ(hud->superview().get(), host.get());
        EXPECT_EQ(hud->labelText, c.error ? "发送失败" : "已保存");
        EXPECT_EQ(hud->mode, ProgressHUD::Mode::customView);
        auto icon = std::dynamic_pointer_cast<ImageView>(hud->customView);
        ASSERT_TRUE(icon);
        EXPECT_FALSE(icon->image().isEmpty());
        // Comparing the encoded pictures tells the two icons apart, which a check for a non-empty
        // image could not.
        EXPECT_EQ(icon->image().pngData(), Image::named(c.error ? "error" : "success").pngData());
        advance(0.6);
        EXPECT_TRUE(hud->isShown());
        // The total is now 1.1 seconds: 0.7 until hiding starts, with the rest left for it to
        // finish.
        advance(0.5);
        EXPECT_FALSE(hud->isShown());
        EXPECT_EQ(hud->superview(), nullptr);
    }
}

TEST_F(ProgressHUDAddTest, MessageHudDimsAndStaysUntilHidden) {
    auto screen = std::make_shared<ViewController>();
    auto window = env.show(screen);
    auto hud = ProgressHUDAdd::showMessag("正在上传", nullptr);
    EXPECT_EQ(hud->superview().get(), window.get());
    ASSERT_TRUE(hud->backgroundColor());
    EXPECT_GT(hud->backgroundColor()->a, 0);
    // Far beyond the icon HUD's 0.7 seconds, so a hiding time set by mistake would show here.
    advance(10);
    EXPECT_TRUE(hud->isShown());
    hud->hide(true);
    advance(1);
    EXPECT_EQ(hud->superview(), nullptr);
}

}  // namespace
