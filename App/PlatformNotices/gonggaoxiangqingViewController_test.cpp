#include "App/PlatformNotices/gonggaoxiangqingViewController.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "App/Backend/parameter_Dict.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/BackendSim/BackendSim.h"

using namespace platform;

namespace {

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard()->setString(sim.address(), "serverIp");
        parameter_Dict::store(parameter_Dict::getGeneralParameters(1));
    }
    void TearDown() override { env.driver().wait(1.0); }
    void open() {
        auto root = std::make_shared<ViewController>();
        nav = NavigationController::withRoot(root);
        env.show(nav);
        list = std::make_shared<gonggaoxiangqingViewController>();
        nav->pushViewController(list, false);
        env.driver().settle();
    }
    bool hudUp() const { return !ProgressHUD::hudsForView(*list->view()).empty(); }

    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    backendsim::BackendSim sim{backendsim::BackendState::fromFile(backendsim::BackendSim::demoSeedPath())};
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<gonggaoxiangqingViewController> list;
};

TEST_F(NoticesTest, ListsThePlatformNoticesAndMarksTheReturn) {
    UserDefaults::standard()->setString("1", "islogin");
    open();
    EXPECT_TRUE(hudUp());
    ASSERT_TRUE(pumpUntil([&] {
        env.driver().wait(0.05);
        return !list->inforArr().empty();
    }));
    env.driver().wait(0.5);
    EXPECT_FALSE(hudUp());
    ASSERT_EQ(sim.requests("getNotices").size(), 1u);
    const auto sent = sim.requests("getNotices")[0].parameters;
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<std::string, std::string>{"typ", "2"}), sent.end());
    EXPECT_EQ(list->title(), "禾萌通知");
    EXPECT_TRUE(env.driver().isTextShown("平台升级公告"));
    EXPECT_TRUE(env.driver().isTextShown("2026-12-01"));
    EXPECT_FALSE(env.driver().isTextShown("2026-12-01 10:00:00"));
    // A reloaded row keeps only its own four views.
    list->gonggaotableView()->reloadData();
    list->gonggaotableView()->layoutIfNeeded();
    auto cell = list->gonggaotableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->contentView()->subviews().size(), 4u);
    nav->popViewController(false);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("islogin"), "2");
}

TEST_F(NoticesTest, ATransportFailureLeavesTheHudUp) {
    sim.scriptFault("getNotices", {backendsim::Fault::Kind::drop});
    open();
    ASSERT_TRUE(pumpUntil([&] { return !sim.requests("getNotices").empty(); }));
    env.driver().wait(0.5);
    EXPECT_TRUE(list->inforArr().empty());
    EXPECT_TRUE(hudUp());
}

TEST(NoticeRowTest, HeightsGrowWithTheTextAndShortDatesAreKept) {
    const Json shortNotice = Json{{"title", "通知"}, {"content", "短"}, {"thistime", "2015"}};
    const Json longNotice = Json{{"title", "通知"}, {"content", std::string(600, 'x')}, {"thistime", "2015-03-12 08:05:09"}};
    const double small = gonggaoxiangqingViewController::rowHeight(shortNotice);
    EXPECT_GT(small, 45 + 10);
    EXPECT_EQ(small, std::trunc(small));
    EXPECT_GT(gonggaoxiangqingViewController::rowHeight(longNotice), small + 40);
    EXPECT_GT(gonggaoxiangqingViewController::rowHeight(Json::object()), 45);
}

}  // namespace
