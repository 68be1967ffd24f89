/*
 * Checks the home screen against the simulated backend, mostly by the order of the requests it
 * sends. show() makes a screen for a given islogin value, its appearance starts the chain of
 * slides, notices and first tab page, and waiting for the last action expected brings a test to
 * the chain's end. Faults are scripted before show(), because the first request leaves on
 * appearance. The page height rule is checked apart, without a screen.
 */
#include "App/Home/BB_MainViewController.h"

#include <gtest/gtest.h>

#include "App/Backend/BackendRequest.h"
#include "App/Backend/parameter_Dict.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/AppScreens/AppScreenTest.h"
#include "Testing/BackendSim/BackendSim.h"

using namespace platform;

namespace {

TEST(HomePageHeightTest, MeasuredHeightWithFallbacks) {
    struct Case {
        double b, f, c;
        std::int64_t e;
    };
    // 200 * 90 / 100 = 180, and 10 * 7 / 3 = 23.3 gives 23. The rows with b at 0 or below have no
    // ratio and test the fallback order, content height before fitting height.
    const Case cases[] = {
        {100, 200, 90, 180},  // F·C/B
        {3, 10, 7, 23},       // truncated
        {0, 50, 40, 40},      // no body height: the content height
        {-1, 50, 40, 40},
        {0, 50, 0, 50},  // neither: the fitting height
    };
    for (const auto& c : cases) EXPECT_EQ(BB_MainViewController::pageHeight(c.b, c.f, c.c), c.e) << c.b;
}

class HomeScreenTest : public apptest::AppScreenTest {
protected:
    HomeScreenTest() {
        // showUserLoginVC looks its screen up by this name and presents nothing without it. An
        // empty screen is enough, as the tests only count how often it is made.
        NibRegistry::shared().registerScene("BB_LoginViewController", "BB_LoginViewController", [this] {
            ++loginsMade;
            return std::make_shared<ViewController>();
        });
        token = NotificationCenter::defaultCenter().addObserverForName(
            "yididenglu", {}, nullptr, [this](const Notification&) { ++takeovers; });
    }
    // islogin is written before the screen is made, because viewDidLoad and viewDidAppear both
    // read it. The first call builds the navigation controller, later ones replace its stack.
    void show(const std::string& islogin) {
        UserDefaults::standard()->setString(islogin, "islogin");
        home = std::make_shared<BB_MainViewController>(services);
        if (nav) {
            // A new home screen replaces the old one, as choosing menu row 1 does.
            nav->setViewControllers({home}, false);
            env.driver().settle();
            return;
        }
        nav = NavigationController::withRoot(home);
        env.show(nav);
    }
    // The tabs hang on the screen's view, not on the scroll view. Null until SetUI2 has built
    // them, which shows the failure cases how far the chain got.
    std::shared_ptr<Button> tab(int tag) const { return std::dynamic_pointer_cast<Button>(home->view()->viewWithTag(tag)); }

    std::shared_ptr<NotificationObserverToken> token;
    std::shared_ptr<BB_MainViewController> home;
    std::shared_ptr<NavigationController> nav;
    int loginsMade = 0;
    int takeovers = 0;
};

TEST_F(HomeScreenTest, AppearanceRuleOnIsloginAndRelode) {
    struct Case {
        const char* islogin;
        bool relode;
        bool presentsLogin;
        bool loads;
        const char* isloginAfter;
    };
    const Case cases[] = {
        {"0", false, true, false, "1"}, {"0", true, true, false, "1"},
        {"1", false, false, true, "1"}, {"1", true, false, false, "1"},
        {"2", false, false, false, "1"}, {"2", true, false, false, "1"},
    };
    // The first load must have sent its last request, or its requests would mix into the counts of
    // the first case.
    show("1");
    waitForRequests("getKindInfo");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.islogin) + (c.relode ? " relode" : ""));
        // Another screen comes over the home screen and goes again.
        nav->pushViewController(std::make_shared<ViewController>(), false);
        auto d = UserDefaults::standard();
        // The flags are set while the home screen is covered; the pop below brings the appearance
        // that reads them.
        d->setString(c.islogin, "islogin");
        d->setBool(c.relode, "relode");
        // Requests add up over the cases, so each case compares with the counts from just before
        // its pop.
        const auto slidesBefore = sim.requests("getHomeSlides").size();
        const auto pagesBefore = sim.requests("getKindInfo").size();
        const int loginsBefore = loginsMade;
        nav->popViewController(false);
        settle();
        EXPECT_EQ(loginsMade - loginsBefore, c.presentsLogin ? 1 : 0);
        if (c.loads) waitForRequests("getHomeSlides", slidesBefore + 1);
        EXPECT_EQ(sim.requests("getHomeSlides").size() - slidesBefore, c.loads ? 1u : 0u);
        EXPECT_EQ(d->stringForKey("islogin"), c.isloginAfter);
        if (c.presentsLogin) {
            ASSERT_NE(nav->presentedViewController(), nullptr);
            d->setBool(true, "relode");  // the dismissal's appearance loads nothing here
            nav->dismissViewController(false);
        }
        // Lets a started chain run to its end before the next case.
        if (c.loads) waitForRequests("getKindInfo", pagesBefore + 1);
        settle();
    }
}

TEST_F(HomeScreenTest, FirstAppearancePresentsTheLoginAndLoadsAfterIt) {
    show("0");
    EXPECT_EQ(loginsMade, 1);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("islogin"), "1");
    // With the login up nothing may be sent. islogin is already "1" by now and relode false since
    // viewDidLoad, so the appearance after the dismissal starts the chain.
    settle();
    EXPECT_EQ(sim.requestCount(), 0u);
    nav->dismissViewController(false);
    waitForRequests("getKindInfo");
    EXPECT_EQ(actions(), (std::vector<std::string>{"getHomeSlides", "getNotices", "getKindInfo"}));
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(HomeScreenTest, AFullLoadBuildsBannerCardAndFirstPage) {
    show("1");
    waitForRequests("getKindInfo");
    EXPECT_EQ(home->titleArr(), (std::vector<std::string>{"欢迎来到阳光幼儿园", "快乐成长每一天"}));
    ASSERT_NE(home->banner(), nullptr);
    EXPECT_EQ(home->banner()->imageArray().size(), 4u);
    EXPECT_EQ(home->jiluWebViewTop(), 232);
    auto card = home->basiSC_VC()->viewWithTag(BB_MainViewController::kNoticeCardTag);
    ASSERT_NE(card, nullptr);
    // The card takes one second to slide from beyond the right edge to x = 10; its width is 320 -
    // 10 = 310.
    env.driver().wait(1.1);
    EXPECT_EQ(card->frame(), (Rect{10, 165, 310, 60}));
    EXPECT_TRUE(env.driver().isTextShown("元旦放假通知"));
    EXPECT_TRUE(env.driver().isTextShown("2026-12-28"));
    // The date fits in the card, which ends at the screen's edge and clips what goes beyond.
    const auto dates = env.driver().findAll([](const View& v) {
        const auto* label = dynamic_cast<const Label*>(&v);
        return label != nullptr && label->text() == "2026-12-28";
    });
    ASSERT_EQ(dates.size(), 1u);
    const auto date = std::static_pointer_cast<Label>(dates[0]);
    EXPECT_LE(date->frame().origin.x + measureText(date->text(), date->font()).width, card->bounds().width());
    EXPECT_NE(home->htmlstr().find("阳光幼儿园创办于2008年"), std::string::npos);
    // rfind from position 0 can match only there, so this tests that the page begins with the
    // wrapper whose height is measured.
    EXPECT_EQ(home->htmlstr().rfind("<div id=\"webview_content_wrapper\">", 0), 0u);
    ASSERT_NE(home->web_View(), nullptr);
    // htmlstr is set when the answer arrives, but the visible web view gets it only after the
    // measuring load has finished.
    ASSERT_TRUE(pumpUntil([&] { return !home->web_View()->html().empty(); }));
    // The last tab pressed is the only green title, and pressing one loads its page.
    tab(236)->sendActionsForControlEvents(ControlEvent::touchUpInside);
    waitForRequests("getKindScenery");
    EXPECT_NE(home->htmlstr().find("园内有草坪"), std::string::npos);
}

TEST_F(HomeScreenTest, TheChainStopsAtEachFailure) {
    using backendsim::Fault;
    // sent lists the expected requests in order; the flags tell which parts exist when the chain
    // ends. A list instead of an object stops the slides step but not the notice step, which sets
    // onNonObject. A failed getKindInfo comes after banner, card and tabs are in place.
    struct Case {
        const char* action;
        Fault::Kind kind;
        std::vector<std::string> sent;
        bool banner, card, tabs;
    };
    const Case cases[] = {
        {"getHomeSlides", Fault::Kind::drop, {"getHomeSlides"}, false, false, false},
        {"getHomeSlides", Fault::Kind::jsonList, {"getHomeSlides"}, false, false, false},
        {"getNotices", Fault::Kind::drop, {"getHomeSlides", "getNotices"}, true, false, false},
        // A notice answer that is not a dictionary, or an empty notice list: no card, but the
        // tabs and the first page.
        {"getNotices", Fault::Kind::jsonList, {"getHomeSlides", "getNotices", "getKindInfo"}, true, false, true},
        {"getNotices", Fault::Kind::emptyResult, {"getHomeSlides", "getNotices", "getKindInfo"}, true, false, true},
        {"getKindInfo", Fault::Kind::status500, {"getHomeSlides", "getNotices", "getKindInfo"}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(int(c.kind)));
        // The old screen goes once its last request has ended; until then it would answer
        // the new screen's "getaddata" too.
        std::weak_ptr<BB_MainViewController> previous = home;
        // The fixture's own reference must go too, or previous would never expire.
        home.reset();
        if (nav) nav->setViewControllers({std::make_shared<ViewController>()}, false);
        ASSERT_TRUE(pumpUntil([&] {
            env.driver().wait(0.05);
            return previous.expired();
        }));
        sim.clearRequests();
        sim.clearFaults();
        sim.scriptFault(c.action, {c.kind});
        show("1");
        waitForRequests(c.sent.back());
        // Gives a request beyond the expected last one time to show up in the list.
        settle();
        EXPECT_EQ(actions(), c.sent);
        EXPECT_EQ(home->banner() != nullptr, c.banner);
        EXPECT_EQ(home->basiSC_VC()->viewWithTag(BB_MainViewController::kNoticeCardTag) != nullptr, c.card);
        EXPECT_EQ(tab(234) != nullptr, c.tabs);
        if (c.tabs && !c.card) {
            EXPECT_EQ(home->jiluWebViewTop(), 160);
        }
        env.driver().wait(1.5);
    }
}

// A lost session at the notice step is not treated like an empty list: no tab page is asked for,
// and the loss is reported once through presenter and once by the "yididenglu" notification.
TEST_F(HomeScreenTest, SessionLostStopsTheChain) {
    sim.scriptFault("getNotices", {backendsim::Fault::Kind::sessionLost});
    show("1");
    waitForRequests("getNotices");
    settle();
    EXPECT_EQ(actions(), (std::vector<std::string>{"getHomeSlides", "getNotices"}));
    EXPECT_EQ(presenter->presented, 1);
    EXPECT_EQ(takeovers, 1);
}

TEST_F(HomeScreenTest, TheNoticeListDoesNotReloadOnReturn) {
    show("1");
    waitForRequests("getKindInfo");
    env.driver().wait(1.1);
    home->gonggaoBtnClick();
    env.driver().wait(0.5);
    EXPECT_EQ(nav->topViewController()->className(), "gonggaoxiangqingViewController");
    const auto before = sim.requests("getHomeSlides").size();
    // Coming back runs viewDidAppear again. It loads nothing only if it finds relode set or
    // islogin at "2", and islogin ends as "1" in both cases.
    nav->popViewController(false);
    settle();
    EXPECT_EQ(sim.requests("getHomeSlides").size(), before);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("islogin"), "1");
}

}  // namespace
