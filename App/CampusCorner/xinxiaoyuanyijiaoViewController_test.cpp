/*
 * Drives the screen as a user would, by tapping captions and swiping, then reads back the selected
 * tab, label colours and frames. The fixture registers the app's scenes plus a placeholder for the
 * chat rooms, and open() shows the screen in a navigation controller. The last test doesn't use
 * open(): it reaches the screen through the side menu, to check that the two work together.
 */
#include "App/CampusCorner/xinxiaoyuanyijiaoViewController.h"

#include <gtest/gtest.h>

#include "App/Menu/SidrelController.h"
#include "App/Scenes/SceneTable.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class CampusCornerTest : public apptest::AppScreenTest {
protected:
    // The chat rooms tab is a chat scene, which the app's own table leaves to the chat screens'.
    void SetUp() override {
        auto chatRooms = placeholderScene("Main_iPhone", xinxiaoyuanyijiaoViewController::kChatRooms,
                                          "GroupListViewController", "聊天室", false, SceneEntry::Wrapping::none);
        // The placeholder is needed because setBar skips a scene it can't make, which would leave
        // two tabs instead of three.
        registerScenes(appScenes() + std::vector<SceneEntry>{chatRooms}, services, NibRegistry::shared());
    }
    void open() {
        auto screen = NibRegistry::shared().instantiateViewController("Main_iPhone", "xinxiaoyuanyijiao");
        // The scene name and the class name differ, so the cast also proves that the scene is
        // bound to this class.
        corner = std::dynamic_pointer_cast<xinxiaoyuanyijiaoViewController>(screen);
        ASSERT_NE(corner, nullptr);
        nav = showInNavigation(corner);
        // Lets layout finish, so the label frames are final before a test reads or taps them.
        driver().settle();
    }
    // Which labels are green, in tag order.
    std::vector<bool> green() const {
        std::vector<bool> out;
        for (int tag : {101, 102, 103})
            out.push_back(corner->label(tag)->textColor() == CustomUI::hexStringToColor("#2dc80e"));
        return out;
    }

    std::shared_ptr<xinxiaoyuanyijiaoViewController> corner;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(CampusCornerTest, ThreeUntitledTabsNamedByLabelsWithTheChatRoomsFirst) {
    open();
    EXPECT_EQ(corner->title(), "校园一角");
    ASSERT_EQ(corner->viewControllers().size(), 3u);
    const char* const screens[] = {"GroupListViewController", "xinhuanhuanbaViewController", "yuerbaViewController"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& tab = corner->viewControllers()[i];
        EXPECT_EQ(tab->className(), screens[i]);
        // Item tags run from 1 while the index runs from 0; the label for index 0 is therefore
        // 101.
        EXPECT_EQ(tab->tabBarItem().tag, int(i) + 1);
        EXPECT_TRUE(tab->tabBarItem().image.isEmpty());
    }
    EXPECT_EQ(corner->selectedIndex(), 0u);
    // Nothing has been tapped yet, so this is the colouring the labels were created with.
    EXPECT_EQ(green(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(corner->label(101)->text(), "聊天室");
    EXPECT_EQ(corner->label(102)->text(), "换换吧");
    EXPECT_EQ(corner->label(103)->text(), "育儿吧");
}

TEST_F(CampusCornerTest, TappingALabelChoosesItsTabAndTurnsOnlyItGreen) {
    open();
    // The tap aims at a label but has to select the tab beneath it. On a 320-point bar this label
    // spans x 210 to 290, and its centre at 250 lies in the last third.
    ASSERT_TRUE(driver().tapText("育儿吧"));
    EXPECT_EQ(corner->selectedIndex(), 2u);
    EXPECT_EQ(green(), (std::vector<bool>{false, false, true}));
    ASSERT_TRUE(driver().tapText("换换吧"));
    // Moving from the third tab to the second also shows that the earlier label turns grey again.
    EXPECT_EQ(green(), (std::vector<bool>{false, true, false}));
    ASSERT_TRUE(driver().tapText("聊天室"));
    EXPECT_EQ(corner->selectedIndex(), 0u);
    EXPECT_EQ(green(), (std::vector<bool>{true, false, false}));
    // Whatever titles the tab screens give themselves, their items stay bare under the labels.
    for (const auto& tab : corner->viewControllers()) EXPECT_TRUE(tab->tabBarItem().title.empty()) << tab->className();
}

TEST_F(CampusCornerTest, OnAWiderScreenTheMiddleLabelFollowsTheBarsCentre) {
    // The bar's centre moves from 160 to 187.5, and the middle label with it, while the outer
    // labels keep their fixed x.
    for (double width : {320.0, 375.0}) {
        SCOPED_TRACE(width);
        // Set before the screen is opened, so its first layout already uses this width.
        Screen::main().configure({width, 667}, 2);
        open();
        const Rect bar = corner->tabBar()->frame();
        EXPECT_DOUBLE_EQ(corner->label(102)->frame().midX(), bar.midX());
        EXPECT_DOUBLE_EQ(corner->label(102)->frame().midY(), bar.midY());
        EXPECT_DOUBLE_EQ(corner->label(101)->frame().minX(), 30);
        EXPECT_DOUBLE_EQ(corner->label(103)->frame().minX(), 210);
        EXPECT_DOUBLE_EQ(corner->label(101)->frame().minY(), corner->label(102)->frame().minY());
    }
    // The main screen is shared by the whole process, so later tests need the default size back.
    Screen::main().reset();
}

TEST_F(CampusCornerTest, TheMenuButtonAndARightSwipeBothToggleTheMenu) {
    // As the menu shows it: its row 5, inside a navigation controller.
    SidrelController::resetSharedMenu();
    auto left = NibRegistry::shared().instantiateViewController("Main_iPhone", "leftView");
    env.show(NavigationController::withRoot(left));
    auto menu = SidrelController::sharedMenu();
    menu->openMenuAnimated();
    // Gives the opening animation time to end, so the row is in place when it is tapped.
    driver().wait(0.35);
    ASSERT_TRUE(driver().tapText("校园一角"));
    driver().wait(0.5);
    // The menu wraps its roots in a navigation controller, so the corner is the first screen
    // inside it.
    auto shown = std::dynamic_pointer_cast<NavigationController>(menu->currentViewController());
    ASSERT_NE(shown, nullptr);
    corner = std::dynamic_pointer_cast<xinxiaoyuanyijiaoViewController>(shown->viewControllers().front());
    ASSERT_NE(corner, nullptr);
    EXPECT_FALSE(menu->isMenuOpened());
    // Each call toggles: the first opens the closed menu and the second closes it, so the swipe
    // below also starts from closed.
    corner->toLeft();
    EXPECT_TRUE(menu->isMenuOpened());
    corner->toLeft();
    EXPECT_FALSE(menu->isMenuOpened());
    ASSERT_TRUE(driver().swipe(corner->view(), UIDriver::Direction::right));
    EXPECT_TRUE(menu->isMenuOpened());
    // The calls above went straight to toLeft, so the button itself is checked separately.
    ASSERT_NE(corner->navigationItem().leftBarButtonItem(), nullptr);
    // The home screen the menu made asked the backend: its answers land while the test's clock
    // still runs, not in the environment's teardown, where an animation they start would stay.
    settle();
    driver().wait(1.0);
    // The menu is a shared object; dropping it here keeps its screens out of the next test.
    SidrelController::resetSharedMenu();
}

}  // namespace
