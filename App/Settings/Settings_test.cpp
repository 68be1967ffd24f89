/*
 * Runs the settings screen and the about pages behind it in a navigation controller, taps their
 * controls and checks what follows: a screen pushed, an address opened, an alert shown. Values
 * that a screen displays, such as the service number or the build version, are put in place before
 * it is opened.
 */
#include "App/Settings/BB_SettingViewController.h"

#include <gtest/gtest.h>

#include "App/Settings/ludraViewController.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/WebView.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class SettingsTest : public apptest::AppScreenTest {
protected:
    void open() {
        settings = std::make_shared<BB_SettingViewController>(services);
        nav = showInNavigation(settings);
        driver().settle();
    }
    std::string topClass() const { return nav->topViewController()->className(); }

    std::shared_ptr<BB_SettingViewController> settings;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(SettingsTest, OpeningSetsTheHomeScreensNoReloadFlagAndShowsTheServiceNumber) {
    UserDefaults::standard()->setString("400-800-1234", "serviceTel");
    open();
    EXPECT_EQ(settings->title(), "设置");
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("relode"));
    EXPECT_EQ(settings->dianhuaLbl->text(), "400-800-1234");
    ASSERT_TRUE(driver().tap(settings->kefudianhua));
    ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
    // The number is shown with its dashes but dialled without them: "400-800-1234" becomes
    // 4008001234.
    EXPECT_EQ(Application::shared().openedURLs()[0].url, "telprompt:4008001234");
}

TEST_F(SettingsTest, WithoutAServiceNumberTheLabelIsEmptyAndTheTelephoneDoesNothing) {
    open();
    EXPECT_EQ(settings->dianhuaLbl->text(), "");
    ASSERT_TRUE(driver().tap(settings->kefudianhua));
    // Neither tap may open an address or push a screen, which the two checks below cover together.
    ASSERT_TRUE(driver().tap(settings->banbengengxin));
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    EXPECT_EQ(nav->topViewController(), settings);
}

TEST_F(SettingsTest, EachRowPushesItsScreenAndOnlyAboutKeepsTheBackTitle) {
    open();
    struct Case {
        const char* row;
        const char* screen;
        // True when opening the row must leave a back button item on the settings screen's
        // navigation item.
        bool bareBack;
    };
    const Case cases[] = {{"关于禾萌", "ludraViewController", false},
                          {"意见与反馈", "OpinionAndFeedbackViewController", true},
                          {"修改密码", "updatepassworkViewController", true}};
    for (const auto& c : cases) {
        // Cleared before each row, so an item left by an earlier row cannot pass for one set by
        // this row.
        settings->navigationItem().setBackBarButtonItem(nullptr);
        ASSERT_TRUE(driver().tapText(c.row)) << c.row;
        // The push needs time to finish before the top screen is read; the pop below is not
        // animated and is only settled.
        driver().wait(0.6);
        EXPECT_EQ(topClass(), c.screen);
        EXPECT_EQ(settings->navigationItem().backBarButtonItem() != nullptr, c.bareBack) << c.row;
        nav->popViewController(false);
        driver().settle();
    }
}

TEST_F(SettingsTest, AboutShowsTheBuildVersionOfTheInformationDictionary) {
    // The app's own Info.json.
    EXPECT_EQ(ludraViewController::versionText(), "V 2.1.7");
    // Another build: the build version, not the marketing version.
    const std::string resources = root.path() + "/resources";
    // These file calls return an error, so false means success.
    ASSERT_FALSE(files::createDirectories(resources));
    ASSERT_FALSE(files::writeFileAtomically(resources + "/Info.json",
                                            R"({"CFBundleShortVersionString":"3.0","CFBundleVersion":"3.0.42"})"));
    // The override has to be in place before the page loads, since viewDidLoad reads the version
    // once.
    Bundle::setResourcesPath(resources);
    auto about = std::make_shared<ludraViewController>(services);
    showInNavigation(about);
    driver().settle();
    EXPECT_EQ(about->babenhaoLbl->text(), "V 3.0.42");
    EXPECT_EQ(about->title(), "关于禾萌");
    Bundle::setResourcesPath("");
}

TEST_F(SettingsTest, TheWebSiteLoadsTheConfiguredAddressAndReportsEveryFailedLoad) {
    // The address points at the simulated backend and must be set before the tap, because the site
    // page reads it while loading its view.
    ScopedSetting site("app.makerSite", sim.baseUrl() + "/site/");
    auto about = std::make_shared<ludraViewController>(services);
    nav = showInNavigation(about);
    driver().settle();
    ASSERT_TRUE(driver().tap(about->guanwangBtn));
    driver().wait(0.6);
    // The cast yields null when another kind of screen is on top, so the check after it also
    // proves that the tap pushed the site page.
    auto page = std::dynamic_pointer_cast<ludraguanwangViewController>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "禾萌官网");
    EXPECT_EQ(page->webView->frame(), Rect(0, 64, 320, 568 - 64));
    ASSERT_TRUE(driver().waitUntil([&] { return !page->webView->isLoading(); }));
    EXPECT_EQ(page->webView->pageTitle(), "禾萌官网");

    // Two failures in a row show that the report is not limited to the first: one alert is
    // recorded after round 1, two after round 2.
    for (int failure = 1; failure <= 2; ++failure) {
        page->webView->followLink(sim.baseUrl() + "/missing-page-" + std::to_string(failure));
        ASSERT_TRUE(driver().waitUntil([&] { return !page->webView->isLoading(); }));
        const auto shown = UIRecorder::shared().recordsOf(UIEventRecord::Kind::alertShown);
        ASSERT_EQ(shown.size(), std::size_t(failure));
        EXPECT_EQ(shown.back().text, "");
        EXPECT_EQ(shown.back().detail, "加载失败");
        EXPECT_EQ(shown.back().buttons, std::vector<std::string>{"确定"});
        // Closing the alert makes room for the next round's to be the visible one.
        UIRecorder::shared().visibleAlert()->clickButton(0);
    }
}

}  // namespace
