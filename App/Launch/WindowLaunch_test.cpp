/*
 * Checks the launch window against the simulated screen and application, inside a scoped UI
 * environment.
 */
#include "App/Launch/WindowLaunch.h"

#include <gtest/gtest.h>

#include "Platform/UI/Application.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"

namespace {

using namespace platform;

TEST(WindowLaunchTest, AppWindowCoversTheScreenWhiteKeyAndVisibleUnderALightStatusBar) {
    ScopedUITestEnvironment env;
    // Hidden beforehand, so the later false shows that the call itself brings the bar back.
    Application::shared().statusBarHidden = true;
    Screen::main().configure({375, 667}, 2);
    auto window = appWindow();
    EXPECT_EQ(window->frame(), Screen::main().bounds());
    EXPECT_EQ(window->backgroundColor(), Color::white());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(Application::shared().keyWindow(), window);
    EXPECT_FALSE(Application::shared().statusBarHidden);
    EXPECT_EQ(Application::shared().statusBarStyle, 1);
    // A second call yields a different window, not a cached one.
    EXPECT_NE(appWindow(), window);
}

}  // namespace
