/*
 * Drives the forum list and its article page against the simulated backend. A row tap must lead to
 * the page with the right address and text, and each failed load must raise its own alert. The
 * page tests call open() first, since it sets the nav they use. The address rule is checked apart,
 * without a screen.
 */
#include "App/Community/Yuerba/yuerbaViewController.h"

#include <gtest/gtest.h>

#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

class ForumTest : public apptest::AppScreenTest {
protected:
    std::shared_ptr<yuerbaViewController> open() {
        auto list = std::make_shared<yuerbaViewController>(services);
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(list, false);
        settle();
        driver().wait(0.5);
        return list;
    }
    // Null when the top screen is not an article page, so a tap that opened nothing fails the
    // caller's ASSERT instead of crashing.
    std::shared_ptr<yuerbajingtaiyeViewController> page() const {
        return std::dynamic_pointer_cast<yuerbajingtaiyeViewController>(nav->topViewController());
    }
    int failureAlerts() const {
        int count = 0;
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::alertShown))
            if (record.detail == yuerbajingtaiyeViewController::kLoadFailed) ++count;
        return count;
    }
    std::shared_ptr<NavigationController> nav;
};

TEST_F(ForumTest, ARowOpensItsArticlesPageFromTheBackend) {
    auto list = open();
    ASSERT_EQ(list->rows().size(), 10u);
    EXPECT_TRUE(list->isMore());
    ASSERT_TRUE(driver().tapText("宝宝挑食怎么办"));
    driver().wait(0.6);
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->title(), "禾萌推荐");
    EXPECT_EQ(page()->urlStr(), "http://" + sim.address() + "/api/static/yuerba.jsp?id=700");
    ASSERT_TRUE(driver().waitUntil([&] { return !page()->webView()->isLoading(); }));
    EXPECT_NE(page()->webView()->pageText().find("少量多样"), std::string::npos);
    EXPECT_EQ(failureAlerts(), 0);
}

TEST_F(ForumTest, EachFailedLoadSaysSoOnce) {
    open();
    auto screen = std::make_shared<yuerbajingtaiyeViewController>(services);
    screen->setUrlStr(ForumList::pageAddress("1"));  // no such article
    nav->pushViewController(screen, false);
    ASSERT_TRUE(driver().waitUntil([&] { return failureAlerts() == 1; }));
    // A second load in the same screen must raise the count from 1 to 2.
    screen->webView()->loadRequest(ForumList::pageAddress("2"));
    ASSERT_TRUE(driver().waitUntil([&] { return failureAlerts() == 2; }));
}

TEST(ForumPageAddressTest, TheIdStaysTheIdWhateverItHolds) {
    ScopedAppRoot root;
    UserDefaults::standard()->setString("127.0.0.1:8380", "serverIp");
    EXPECT_EQ(ForumList::pageAddress("15"), "http://127.0.0.1:8380/api/static/yuerba.jsp?id=15");
    // Left raw, & would start a second parameter x and # would cut off "top" as a fragment.
    EXPECT_EQ(ForumList::pageAddress("15&x=1#top"), "http://127.0.0.1:8380/api/static/yuerba.jsp?id=15%26x%3D1%23top");
}

}  // namespace
