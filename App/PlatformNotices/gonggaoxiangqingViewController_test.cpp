/*
 * Drives the notice list against a simulated backend and checks its rows, the request it sends,
 * its HUD and the mark it leaves behind. The screen tests script a fault first where they need
 * one, then open the list and wait for the request before they look. The row heights are checked
 * without a screen.
 */
#include "App/PlatformNotices/gonggaoxiangqingViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "App/Kit/AppKeys.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/Window.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class NoticesTest : public apptest::AppScreenTest {
protected:
    // A blank screen lies under the list, so that the first test can pop the list and have it
    // disappear.
    void open() {
        nav = showInNavigation(std::make_shared<ViewController>());
        list = std::make_shared<gonggaoxiangqingViewController>(services);
        nav->pushViewController(list, false);
        driver().settle();
    }
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<gonggaoxiangqingViewController> list;
};

TEST_F(NoticesTest, ListsThePlatformNoticesAndMarksTheReturn) {
    // Starts from another value, so the "2" read at the end must come from leaving the list.
    UserDefaults::standard()->setString("1", userDefault::islogin);
    open();
    EXPECT_TRUE(hudUp(*list));
    waitForRequests("getNotices");
    driver().wait(0.5);
    EXPECT_FALSE(list->rows().empty());
    EXPECT_FALSE(hudUp(*list));
    EXPECT_EQ(sentParameter("getNotices", 0, "typ"), "2");
    // The list is not paged, so no page number may be sent.
    EXPECT_EQ(sentParameter("getNotices", 0, "cup"), "<absent>");
    EXPECT_EQ(list->refreshHeader(), nullptr);
    EXPECT_EQ(list->title(), "禾萌通知");
    EXPECT_TRUE(driver().isTextShown("平台升级公告"));
    // The home card shows the newest of these notices, so the list it opens has it too.
    EXPECT_TRUE(driver().isTextShown("元旦放假通知"));
    EXPECT_TRUE(driver().isTextShown("2026-12-01"));
    EXPECT_FALSE(driver().isTextShown("2026-12-01 10:00:00"));
    if (const char* dir = std::getenv("APP_SCREENSHOT_DIR"))
        screenshot(*driver().window(), std::string(dir) + "/platform-notices.png", 2);
    // A reused row shows only its own four views.
    list->tableView()->reloadData();
    list->tableView()->layoutIfNeeded();
    auto cell = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    // Title, text, date and separator. A configure that added views instead of refilling them
    // would raise the count after the reload.
    EXPECT_EQ(cell->contentView()->subviews().size(), 4u);
    nav->popViewController(false);
    EXPECT_EQ(UserDefaults::standard()->stringForKey(userDefault::islogin), "2");
}

TEST_F(NoticesTest, ATransportFailureLeavesTheHudUp) {
    sim.scriptFault("getNotices", {backendsim::Fault::Kind::drop});
    open();
    waitForRequests("getNotices");
    driver().wait(0.5);
    EXPECT_TRUE(list->rows().empty());
    EXPECT_TRUE(hudUp(*list));
}

TEST_F(NoticesTest, AnAnswerThatIsNotAnObjectStillTakesTheHudAway) {
    sim.scriptFault("getNotices", {backendsim::Fault::Kind::jsonList});
    open();
    waitForRequests("getNotices");
    driver().wait(0.5);
    // Rows and HUD are checked apart: an unusable answer gives no rows, yet it is an answer and
    // ends the wait.
    EXPECT_TRUE(list->rows().empty());
    EXPECT_FALSE(hudUp(*list));
}

TEST(NoticeRowTest, HeightsGrowWithTheTextAndShortDatesAreKept) {
    const answers::PlatformNotice shortNotice{"通知", "短", "2015"};
    const answers::PlatformNotice longNotice{"通知", std::string(600, 'x'), "2015-03-12 08:05:09"};
    const double small = PlatformNoticeCell::height(shortNotice, 320);
    // The margins alone make 55, 45 with the title and 10 with the text, so a larger value shows
    // that the measured texts count.
    EXPECT_GT(small, 45 + 10);
    EXPECT_EQ(small, std::trunc(small));
    EXPECT_GT(PlatformNoticeCell::height(longNotice, 320), small + 40);
    // An empty notice still gets the fixed margins, so its row cannot collapse.
    EXPECT_GT(PlatformNoticeCell::height({}, 320), 45);
}

}  // namespace
