// Renders the home screen and the open side menu through the real storyboard road; with
// SCREENSHOT_DIR set the pictures are written there (App/Home/screenshots.sh).

#include <cstdlib>

#include <gtest/gtest.h>

#include "App/Backend/parameter_Dict.h"
#include "App/Home/BB_MainViewController.h"
#include "App/Scenes/SceneTable.h"
#include "App/Menu/LeftViewController.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"
#include "Testing/BackendSim/BackendSim.h"

using namespace platform;

namespace {

// Takes the point in screen points and doubles it, so the picture must be a snapshot at scale 2:
// {160, 470} reads pixel (320, 940). `hex + 1` skips the "#", and the shifts split the number, so
// "#2dc80e" gives 45, 200 and 14. Each channel may be off by 2 of 255.
void expectColor(const Image& picture, Point at, const char* hex, const char* what) {
    const Color c = picture.pixelAt(int(at.x * 2), int(at.y * 2));
    const auto expected = std::strtoul(hex + 1, nullptr, 16);
    EXPECT_NEAR(c.r * 255, double((expected >> 16) & 0xff), 2) << what;
    EXPECT_NEAR(c.g * 255, double((expected >> 8) & 0xff), 2) << what;
    EXPECT_NEAR(c.b * 255, double(expected & 0xff), 2) << what;
}

// Without SCREENSHOT_DIR nothing is written and the test's other checks still run. A picture that
// can't be written fails the test but doesn't stop it.
void save(const View& view, const char* name) {
    if (const char* dir = std::getenv("SCREENSHOT_DIR")) {
        EXPECT_TRUE(screenshot(view, std::string(dir) + "/" + name));
    }
}

TEST(HomeScreenshotTest, HomeScreenAndOpenMenu) {
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    backendsim::BackendSim sim{backendsim::BackendState::fromFile(backendsim::BackendSim::demoSeedPath())};
    auto d = UserDefaults::standard();
    d->setString(sim.address(), "serverIp");
    d->setString("1", "islogin");
    d->setString("张小明", "student_name");
    d->setString("阳光幼儿园", "school_name");
    d->setString("小一班", "class_name");
    parameter_Dict::store(parameter_Dict::getGeneralParameters(1));
    // The menu and the registry are shared by the whole process, so both are reset before the
    // scenes are registered and the menu is made from them.
    SidrelController::resetSharedMenu();
    NibRegistry::shared().reset();
    registerScenes(appScenes(), AppServices::none(), NibRegistry::shared());
    auto menu = NibRegistry::shared().instantiateViewController(LeftViewController::storyboardName,
                                                                LeftViewController::sceneIdentifier);
    ASSERT_NE(menu, nullptr);
    auto window = env.show(NavigationController::withRoot(menu));
    auto sidrel = SidrelController::sharedMenu();
    // The home scene comes wrapped in a navigation controller, so the home controller is reached
    // through its top. The asserts stop the test before a null pointer is used.
    auto homeNav = std::dynamic_pointer_cast<NavigationController>(sidrel->currentViewController());
    ASSERT_NE(homeNav, nullptr);
    auto home = std::dynamic_pointer_cast<BB_MainViewController>(homeNav->topViewController());
    ASSERT_NE(home, nullptr);
    // Each round lets the driver run for 0.05 s, until the first tab is in the view tree.
    ASSERT_TRUE(pumpUntil([&] {
        env.driver().wait(0.05);
        return home->view()->viewWithTag(BB_MainViewController::kFirstTabTag) != nullptr;
    }));
    env.driver().wait(1.2);  // the notice card slides in
    ASSERT_TRUE(pumpUntil([&] {
        env.driver().wait(0.05);
        // The web view is checked for null first, as this may run before it exists.
        return home->web_View() && !home->web_View()->html().empty();
    }));
    env.driver().wait(1.0);  // the HUD fades out
    EXPECT_TRUE(env.driver().isTextShown("禾萌"));
    EXPECT_TRUE(env.driver().isTextShown("元旦放假通知"));

    // Scale 2 matches the doubling in expectColor.
    const Image homePicture = snapshot(*window, 2);
    save(*window, "home.png");
    expectColor(homePicture, {160, 470}, "#f4f4f4", "page background");
    // y is 64 + 165 + 50 = 279 points, so pixel (600, 558) is read.
    expectColor(homePicture, {300, 64 + 165 + 50}, "#2dc80e", "notice card");

    sidrel->openMenuAnimated();
    env.driver().wait(0.4);
    EXPECT_TRUE(env.driver().isTextShown("张小明"));
    // One label joins the school_name and class_name stored above.
    EXPECT_TRUE(env.driver().isTextShown("阳光幼儿园小一班"));
    const Image menuPicture = snapshot(*window, 2);
    save(*window, "menu-open.png");
    // The home screen, scaled, keeps the right strip of the window.
    expectColor(menuPicture, {300, 350}, "#f4f4f4", "scaled home screen");
    expectColor(menuPicture, {20, 300}, "#2dc80e", "menu ground");
    env.driver().wait(4.5);
    // Leaves no menu or scenes of this test in the shared objects for the next one.
    SidrelController::resetSharedMenu();
    NibRegistry::shared().reset();
}

}  // namespace
