/*
 * Drives the menu inside a navigation controller through taps, notifications and direct calls, and
 * checks the outcome on the controllers and in the view tree. The fixture registers a counted home
 * scene, so homesMade tells how often the home row was opened anew; the first time comes from
 * showing the menu in SetUp(). shown() reads the container's current screen while nav holds the
 * pushed ones, and comparing the two tells a change of row from a screen pushed over the menu.
 */
#include "App/Menu/LeftViewController.h"

#include <gtest/gtest.h>

#include "App/Scenes/SceneTable.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/View.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class LeftViewControllerTest : public apptest::AppScreenTest {
protected:
    void SetUp() override {
        // The container is shared by the whole process and viewDidLoad() picks it up, so each test
        // has to start with a new one.
        SidrelController::resetSharedMenu();
        registerScenes(appScenes(), services, NibRegistry::shared());
        // The home row's screen, counted.
        NibRegistry::shared().registerScene(LeftViewController::storyboardName, "mainViewController", [this] {
            ++homesMade;
            auto home = std::make_shared<ViewController>();
            home->setTitle("home");
            return NavigationController::withRoot(home);
        });
        menu = std::dynamic_pointer_cast<LeftViewController>(
            NibRegistry::shared().instantiateViewController("Main_iPhone", "leftView"));
        ASSERT_NE(menu, nullptr);
        nav = NavigationController::withRoot(menu);
        env.show(nav);
    }
    void TearDown() override {
        // Gives running transitions time to end before the container they use is dropped.
        env.driver().wait(0.5);
        SidrelController::resetSharedMenu();
    }
    std::shared_ptr<ViewController> shown() const { return menu->sidrelController()->currentViewController(); }
    bool rowHighlighted(std::size_t row) const {
        auto cell = menu->listTableView()->cellForRowAtIndexPath({0, row});
        // A row without a cell counts as not highlighted.
        return cell && cell->isSelected();
    }

    int homesMade = 0;
    // Bound to the counter of the base fixture's chat, which can be used here because bases are
    // built before members.
    int& logoffs = chat->logoffs;
    std::shared_ptr<LeftViewController> menu;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(LeftViewControllerTest, ShowsNineRowsWithTheHomeRowChosen) {
    EXPECT_EQ(menu->listTableView()->numberOfRowsInSection(0), 9u);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(homesMade, 1);
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{0, 1}));
    EXPECT_TRUE(rowHighlighted(1));
    auto& driver = env.driver();
    for (const char* title : {"首页", "ruvu", "信息岛", "照片墙", "校园一角", "童言趣语", "考勤及园讯", "设置", "帮助"})
        EXPECT_TRUE(driver.isTextShown(title)) << title;
    // "反馈" only makes up the count; "帮助" shows only as the footer's button.
    EXPECT_FALSE(driver.isTextShown("反馈"));
    // The eighth name in nameArr_ is the same word, but row 8 draws the footer and not an entry,
    // so one view is expected, not two.
    EXPECT_EQ(driver.findAll([](const View& v) { return v.displayText() == "帮助"; }).size(), 1u);
}

TEST_F(LeftViewControllerTest, EachRowOpensItsScreen) {
    struct Case {
        std::size_t row;
        const char* screen;
        bool wrapped;
    };
    // The names are those of the classes and can differ from the scene identifiers: for row 5 the
    // menu asks the registry for "xinxiaoyuanyijiao" and gets a xinxiaoyuanyijiaoViewController.
    const Case cases[] = {
        {2, "bbonlioneViewController", true},      {3, "xinxidaoViewController", true},
        {4, "ZhaopianqiangViewController", false}, {5, "xinxiaoyuanyijiaoViewController", true},
        {6, "tongyanquyunViewController", true},   {7, "KaoqinYuanxunViewController", true},
    };
    for (const auto& c : cases) {
        menu->listTableView()->tapRow({0, c.row});
        auto screen = shown();
        ASSERT_NE(screen, nullptr) << c.row;
        // A wrapped screen is unpacked so that its own class is compared, not that of the
        // navigation controller.
        if (auto wrapper = std::dynamic_pointer_cast<NavigationController>(screen)) {
            EXPECT_TRUE(c.wrapped) << c.row;
            screen = wrapper->topViewController();
        } else {
            EXPECT_FALSE(c.wrapped) << c.row;
        }
        EXPECT_EQ(screen->className(), c.screen);
        EXPECT_EQ(menu->selectedIndexPath().row, c.row);
        EXPECT_TRUE(rowHighlighted(c.row)) << c.row;
        env.driver().wait(0.35);
    }
    // Row 1 was lit at the start, so this shows that choosing another row clears the old
    // highlight.
    EXPECT_FALSE(rowHighlighted(1));
}

TEST_F(LeftViewControllerTest, ALoginReloadsTheHeader) {
    auto defaults = UserDefaults::standard();
    defaults->setString("小明", "student_name");
    defaults->setString("阳光幼儿园", "school_name");
    defaults->setString("大一班", "class_name");
    // Writing the defaults changes nothing on screen; only the notification makes the menu read
    // them again.
    EXPECT_FALSE(env.driver().isTextShown("小明"));
    NotificationCenter::defaultCenter().post("dengluchenggong");
    env.driver().settle();
    EXPECT_TRUE(env.driver().isTextShown("小明"));
    EXPECT_TRUE(env.driver().isTextShown("阳光幼儿园大一班"));
}

TEST_F(LeftViewControllerTest, FooterPushesHideTheHighlightUntilTheMenuReturns) {
    auto& driver = env.driver();
    // The shown screen covers the menu until it slides aside.
    menu->sidrelController()->openMenuAnimated();
    driver.wait(0.35);
    ASSERT_TRUE(driver.tapText("设置"));
    driver.wait(0.5);
    EXPECT_EQ(nav->topViewController()->className(), "BB_SettingViewController");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // The highlight is gone although selectedIndexPath() still names row 1.
    EXPECT_FALSE(rowHighlighted(1));
    EXPECT_EQ(BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment, (Point{0, -60}));
    nav->popViewController(true);
    driver.wait(0.5);
    // Coming back runs viewDidAppear(), which hides the bar and lights the remembered row.
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(rowHighlighted(1));

    // The header row pushes the profile; the shown screen stays.
    auto before = shown();
    menu->listTableView()->tapRow({0, 0});
    driver.wait(0.5);
    EXPECT_EQ(nav->topViewController()->className(), "gerenxinxiViewController");
    EXPECT_EQ(shown(), before);
    // A logout from the profile goes back to a new home screen with the menu on top.
    menu->tuichu();
    driver.wait(0.5);
    EXPECT_EQ(nav->topViewController(), menu);
    // One home from SetUp() and one from tuichu().
    EXPECT_EQ(homesMade, 2);
    EXPECT_NE(shown(), before);
}

TEST_F(LeftViewControllerTest, TheHeaderOpensTheProfileWhoseLogoutBringsTheLoginAndThenANewHome) {
    NibRegistry::shared().registerScene("BB_LoginViewController", "BB_LoginViewController", [] {
        auto login = std::make_shared<ViewController>();
        login->setTitle("login");
        return login;
    });
    auto& driver = env.driver();
    menu->sidrelController()->openMenuAnimated();
    driver.wait(0.35);
    // Scripts reach the header by its accessibility label.
    ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("menuHeader")));
    driver.wait(0.5);
    auto profile = std::dynamic_pointer_cast<gerenxinxiViewController>(nav->topViewController());
    ASSERT_NE(profile, nullptr);
    // Over this link the profile's logout reaches the menu's tuichu().
    EXPECT_EQ(profile->delegate.lock(), std::static_pointer_cast<tuichuDelegate>(menu));
    auto before = shown();
    ASSERT_TRUE(driver.tapText("退出登录"));
    driver.wait(1);
    EXPECT_EQ(logoffs, 1);
    // The login is presented over the navigation controller and not pushed, so the menu is still
    // the top controller below.
    ASSERT_NE(nav->presentedViewController(), nullptr);
    EXPECT_EQ(nav->topViewController(), menu);
    EXPECT_EQ(homesMade, 2);
    EXPECT_NE(shown(), before);
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{0, 1}));
    nav->dismissViewController(false);
}

TEST_F(LeftViewControllerTest, TakeoverLogsTheChatOffAndShowsANewHome) {
    // Starts away from home, on row 4, so that the return to row 1 can be seen.
    menu->listTableView()->tapRow({0, 4});
    env.driver().wait(0.35);
    // Set beforehand so that the check below proves the way home clears it.
    UserDefaults::standard()->setBool(true, "relode");
    auto before = shown();
    NotificationCenter::defaultCenter().post("yididenglu");
    // There is no wait between the post and this check, so the handler has to run within post().
    EXPECT_EQ(logoffs, 1);
    EXPECT_EQ(homesMade, 2);
    EXPECT_NE(shown(), before);
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{0, 1}));
    EXPECT_FALSE(UserDefaults::standard()->boolForKey("relode"));
    // A failed logoff changes nothing of the road.
    chat->logoffSucceeds = false;
    NotificationCenter::defaultCenter().post("yididenglu");
    EXPECT_EQ(logoffs, 2);
    // The home row makes a new screen even when a home is already shown.
    EXPECT_EQ(homesMade, 3);
}

TEST_F(LeftViewControllerTest, GetLeftDataAsksForTheMenuListAndKeepsTheRows) {
    // With row 3 chosen first, the highlight found on row 1 later must come from the answer's
    // handler and not from SetUp().
    menu->listTableView()->tapRow({0, 3});
    env.driver().wait(0.5);
    NotificationCenter::defaultCenter().post("GetLeftData");
    waitForRequests("getLeftMenuList");
    settle();
    EXPECT_EQ(sentParameter("getLeftMenuList", 0, "si"), "iOS");
    EXPECT_EQ(menu->listTableView()->numberOfRowsInSection(0), 9u);
    EXPECT_TRUE(rowHighlighted(1));
    EXPECT_TRUE(env.driver().isTextShown("信息岛"));
    EXPECT_EQ(presenter->presented, 0);

    sim.scriptFault("getLeftMenuList", {backendsim::Fault::Kind::sessionLost});
    NotificationCenter::defaultCenter().post("GetLeftData");
    // The count covers the whole test: the request answered above and the one that meets the
    // fault.
    waitForRequests("getLeftMenuList", 2);
    settle();
    // A plain answer presented nothing; the lost session presents exactly one thing.
    EXPECT_EQ(presenter->presented, 1);
}

TEST_F(LeftViewControllerTest, AvatarLoadsOnlyPlainHttpAndTapsAsTheHeader) {
    std::vector<std::string> loads;
    // Records each URL and answers at once with an empty image, so no network is needed.
    ImageView::setLoader([&](const std::string& url, std::function<void(Image)> done) {
        loads.push_back(url);
        done(Image());
    });
    struct Case {
        const char* logo;
        std::size_t loads;
    };
    const Case cases[] = {{"https://example.invalid/a.png", 0}, {"ftp://example.invalid/a.png", 0},
                          {"http://example.invalid/a.png", 1}};
    for (const auto& c : cases) {
        loads.clear();
        UserDefaults::standard()->setString(c.logo, "student_logo");
        // The login notification serves here to refill the header, which passes the new logo to
        // configure().
        NotificationCenter::defaultCenter().post("dengluchenggong");
        env.driver().settle();
        EXPECT_EQ(loads.size(), c.loads) << c.logo;
    }
    // The avatar takes no touches: a tap on it is a tap on the header row.
    menu->sidrelController()->openMenuAnimated();
    env.driver().wait(0.35);
    // The number is MenuHeaderCell::kAvatarTag, written out, so a changed tag makes this lookup
    // fail.
    auto avatar = env.driver().findByTag(999);
    ASSERT_NE(avatar, nullptr);
    EXPECT_FALSE(avatar->isUserInteractionEnabled());
    ASSERT_TRUE(env.driver().tap(avatar));
    env.driver().wait(0.5);
    EXPECT_EQ(nav->topViewController()->className(), "gerenxinxiViewController");
}

}  // namespace
