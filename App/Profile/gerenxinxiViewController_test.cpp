#include "App/Profile/gerenxinxiViewController.h"

#include <gtest/gtest.h>

#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// The side menu's part, with what had happened when the logout reached it.
struct RecordingMenu : tuichuDelegate {
    std::function<void()> onTuichu;
    int tuichus = 0;
    int avatarReloads = 0;
    void tuichu() override {
        ++tuichus;
        if (onTuichu) onTuichu();
    }
    void gengxintouxiang() override { ++avatarReloads; }
};

class ProfileTest : public apptest::AppScreenTest {
protected:
    void SetUp() override {
        auto d = UserDefaults::standard();
        d->setString("13900000001", "user_id");
        d->setString("小明", "student_name");
        d->setString("2020-05-01", "student_birthday");
        d->setString("阳光幼儿园", "school_name");
        d->setString("大一班", "class_name");
        // The login screen, counted.
        NibRegistry::shared().registerScene("BB_LoginViewController", "BB_LoginViewController", [this] {
            ++loginsMade;
            auto login = std::make_shared<ViewController>();
            login->setTitle("login");
            return login;
        });
        profile = std::make_shared<gerenxinxiViewController>(services);
        profile->delegate = menu;
        nav = showInNavigation(profile);
        driver().settle();
    }

    int loginsMade = 0;
    std::shared_ptr<RecordingMenu> menu = std::make_shared<RecordingMenu>();
    std::shared_ptr<gerenxinxiViewController> profile;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(ProfileTest, ShowsTheSignedInAccountAndKeepsTheHomeScreenFromReloading) {
    EXPECT_EQ(profile->title(), "个人信息");
    EXPECT_EQ(profile->namelbl->text(), "小明");
    EXPECT_EQ(profile->zhanghaoLbl->text(), "13900000001");
    EXPECT_EQ(profile->shengriLbl->text(), "2020-05-01");
    EXPECT_EQ(profile->xuexiaolbl->text(), "阳光幼儿园");
    EXPECT_EQ(profile->banjiLbl->text(), "大一班");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("relode"));
    EXPECT_TRUE(driver().isTextShown("退出登录"));
}

TEST_F(ProfileTest, LogoutLogsTheChatOffThenPresentsTheLoginScreenThenTellsTheMenu) {
    for (bool logoffSucceeds : {true, false}) {
        SCOPED_TRACE(logoffSucceeds ? "logoff succeeds" : "logoff fails (offline)");
        chat->logoffs = 0;
        chat->logoffSucceeds = logoffSucceeds;
        menu->tuichus = 0;
        int logoffsAtTuichu = -1;
        std::shared_ptr<ViewController> presentedAtTuichu;
        menu->onTuichu = [&] {
            logoffsAtTuichu = chat->logoffs;
            presentedAtTuichu = nav->presentedViewController();
        };
        ASSERT_TRUE(driver().tapText("退出登录"));
        // The login screen comes up first; the menu hears of it once it is there.
        EXPECT_EQ(chat->logoffs, 1);
        EXPECT_EQ(menu->tuichus, 0);
        driver().wait(1);
        EXPECT_EQ(menu->tuichus, 1);
        EXPECT_EQ(logoffsAtTuichu, 1);
        auto presented = std::dynamic_pointer_cast<NavigationController>(presentedAtTuichu);
        ASSERT_NE(presented, nullptr);
        EXPECT_EQ(presented->viewControllers().front()->title(), "login");
        // Nothing of the account is forgotten.
        EXPECT_EQ(UserDefaults::standard()->stringForKey("user_id"), "13900000001");
        nav->dismissViewController(false);
        driver().settle();
    }
    EXPECT_EQ(loginsMade, 2);
}

}  // namespace
