/*
 * Drives the real login screen through a UI driver against a simulated backend and a recording
 * chat service. Most tests call present, then press, then wait until the simulator has seen the
 * expected requests and the screen has reacted; after that they compare user defaults, request
 * parameters, chat logins and toasts. The guide tests partly call the scroll and tap handlers
 * directly. Time passes by the driver's clock, which must be moved for animations and dismissals
 * to end.
 */
#include "App/Login/BB_LoginViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>


#include "App/Backend/parameter_Dict.h"
#include "App/Login/LokavoView.h"
#include "App/Login/fuwuyinsiViewController.h"
#include "LiveVideo/screens/bbonlioneViewController.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "App/UIHelpers/ScreenCallSite.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/Window.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/AppScreens/AppScreenTest.h"
#include "Testing/BackendSim/BackendSim.h"

namespace {

using namespace platform;

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }
// The marker keeps a missing key apart from an empty text; role 2, for example, must store an
// empty class name and not leave the key out.
std::string stored(const char* key) { return defaults()->stringForKey(key).value_or("<absent>"); }
// Looks in the stored request parameters, which the app keeps apart from the user defaults read by
// stored.
std::string gp(const char* key) {
    auto p = parameter_Dict::stored();
    return p.contains(key) ? p[key].get<std::string>() : "<absent>";
}

// 17 digits of local time, then 0 to 999 without leading zeros.
bool isLoginStamp(const std::string& s) {
    if (s.size() < 18 || s.size() > 20) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto tail = s.substr(17);
    // A single 0 is allowed, while a longer tail must not begin with one: "0", "7" and "45" pass,
    // "045" does not.
    return tail == "0" || tail[0] != '0';
}

// Starts each test with the guide marked as seen and the welcome picture as not yet shown. Tests
// about the guide remove shouciappisfirst before they call present.
class LoginScreenTest : public apptest::AppScreenTest {
protected:
    LoginScreenTest() {
        defaults()->setString("1", "shouciappisfirst");
        defaults()->setString("0", "isanquan");
        BB_LoginViewController::registerNib(NibRegistry::shared());
        LokavoView::registerNib(NibRegistry::shared());
        services->showWelcomeView = [this] { ++welcomes; };
        auto& center = NotificationCenter::defaultCenter();
        // Both observers write into the same list, so a test can check the order of the two
        // notifications and not just their arrival.
        tokens.push_back(center.addObserverForName("dengluchenggong", {}, nullptr,
                                                   [this](const Notification&) { events.push_back("dengluchenggong"); }));
        tokens.push_back(center.addObserverForName("zuocelanchuxian", {}, nullptr,
                                                   [this](const Notification&) { events.push_back("zuocelanchuxian"); }));
    }

    // Builds a new host and a new login screen on each call, presented modally in a navigation
    // controller as the dismissal code expects. A second call in one test therefore stands for a
    // later login screen over the same stored defaults.
    void present() {
        host = std::make_shared<ViewController>();
        env.show(host);
        login = std::make_shared<BB_LoginViewController>(services);
        host->presentViewController(NavigationController::withRoot(login), false);
        env.driver().settle();
    }
    // Writes the fields directly, replacing what was prefilled, then taps the button by its title.
    void press(const std::string& user, const std::string& password) {
        login->un_TF->setText(user);
        login->up_TF->setText(password);
        env.driver().tapText("登录");
    }
    // Until the simulator has seen `count` requests of the action and `handled` holds; the
    // clock moves on meanwhile so that animations (the dismissal, the toasts) end.
    void waitForRequests(const std::string& action, std::size_t count, const std::function<bool()>& handled = {}) {
        // Counts all requests since the last clearing, so a repeated step has to ask for a higher
        // count. A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_TRUE(pumpUntil([&] {
            env.driver().wait(0.05);
            return sim.requests(action).size() >= count && (!handled || handled());
        })) << action;
        // Gives a dismissal or toast that has just begun time to finish before the caller checks
        // it.
        env.driver().wait(1.0);
    }
    std::shared_ptr<View> panel() { return env.driver().find([](const View& v) { return v.className() == "LokavoView"; }); }
    bool dismissed() const { return host->presentedViewController() == nullptr; }
    bool hudUp() const { return AppScreenTest::hudUp(*login); }

    std::shared_ptr<ViewController> host;
    std::shared_ptr<BB_LoginViewController> login;
    // A reference to the recorder's own list, so clearing it here clears the recorder.
    std::vector<apptest::RecordingChat::Login>& chatLogins = chat->logins;
    int welcomes = 0;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<NotificationObserverToken>> tokens;
};

// One account of the simulator with the values its login must leave behind. The user doubles as
// the expected user id.
struct RoleCase {
    const char* user;
    const char* role;
    const char* className;
    const char* classId;
    const char* studentName;
};

TEST_F(LoginScreenTest, SingleSchoolRolesStoreTheSessionThenLogIntoChatAndDismiss) {
    const RoleCase cases[] = {
        {"13900000001", "0", "小一班", "11", "张小明"},
        {"13800000002", "1", "小一班", "11", "王老师"},
        {"13800000001", "2", "", "0", "李园长"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        // The requests, chat logins and events of the previous role would otherwise count towards
        // this one.
        sim.clearRequests();
        chatLogins.clear();
        events.clear();
        present();
        press(c.user, "123456");
        // An address book left by the previous role cannot end this wait early, because the login
        // removes it before the dismissal that is awaited here as well.
        waitForRequests("getMailList", 1, [&] { return dismissed() && defaults()->arrayForKey("ClassStongxunlu").is_array(); });

        EXPECT_EQ(stored("power"), c.role);
        EXPECT_EQ(stored("user_id"), c.user);
        EXPECT_EQ(stored("password"), "123456");
        EXPECT_EQ(stored("school_id"), "1");
        EXPECT_EQ(stored("school_name"), "阳光幼儿园");
        EXPECT_EQ(stored("class_id"), c.classId);
        EXPECT_EQ(stored("class_name"), c.className);
        EXPECT_EQ(stored("student_name"), c.studentName);
        EXPECT_EQ(gp("un"), c.user);
        EXPECT_EQ(gp("up"), "123456");
        EXPECT_EQ(gp("hi"), "1");
        EXPECT_EQ(gp("li"), c.classId);
        EXPECT_EQ(gp("po"), c.role);
        EXPECT_TRUE(isLoginStamp(gp("us"))) << gp("us");
        // The request carried the fresh stamp and not the old school, class and role.
        auto request = sim.requests("getLogin").at(0);
        // The stamp that was sent must be the one kept in the parameters afterwards, not a second
        // one made when storing.
        EXPECT_EQ(backendsim::find(request.parameters, "us"), gp("us"));
        // From the second role on, the previous login has left a role in the parameters, so its
        // absence shows that it was taken out before sending.
        EXPECT_FALSE(backendsim::find(request.parameters, "po"));
        ASSERT_EQ(chatLogins.size(), 1u);
        EXPECT_EQ(chatLogins[0].user, std::string("velto_") + c.user);
        EXPECT_EQ(chatLogins[0].password, c.user);
        EXPECT_TRUE(dismissed());
        EXPECT_EQ(events, (std::vector<std::string>{"dengluchenggong", "zuocelanchuxian"}));
        EXPECT_TRUE(defaults()->arrayForKey("ClassTtongxunlu").is_array());
        EXPECT_EQ(sim.signatureFailures(), 0u);
    }
}

TEST_F(LoginScreenTest, BranchAccountPicksABranchBeforeTheChatLogin) {
    // An earlier school id, planted to show that the login of a branch account does not touch it.
    defaults()->setString("9", "school_id");
    present();
    press("13700000001", "123456");
    waitForRequests("getSchoolIds", 1, [&] { return panel() != nullptr; });
    auto panel = std::dynamic_pointer_cast<LokavoView>(this->panel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->provinces(), (std::vector<std::string>{"阳光幼儿园", "阳光幼儿园东园"}));
    // The account's own role is 3, yet 2 is stored, and that already before a branch is chosen.
    EXPECT_EQ(stored("power"), "2");
    EXPECT_EQ(stored("class_name"), "");
    EXPECT_EQ(stored("school_id"), "9");  // kept until a branch is picked
    // The defaults hold a role by now, but the request parameters get theirs only with the pick.
    EXPECT_EQ(gp("po"), "<absent>");
    EXPECT_EQ(gp("un"), "13700000001");
    // The chat login has to wait for the pick.
    EXPECT_TRUE(chatLogins.empty());
    EXPECT_TRUE(login->zhedangview->superview());

    panel->locatePicker->spinTo(0, 0);
    // The second spin ends on the second branch, so the name and the id 2 checked below cannot
    // come from a default choice of the first entry.
    panel->locatePicker->spinTo(1, 0);
    env.driver().tapText("确定");
    EXPECT_FALSE(login->zhedangview->superview());
    EXPECT_EQ(stored("school_name"), "阳光幼儿园东园");
    EXPECT_EQ(stored("school_id"), "2");
    // The pick fills in the school and leaves the role alone, while the request parameters now
    // receive role, class and school together.
    EXPECT_EQ(stored("power"), "2");
    EXPECT_EQ(gp("po"), "2");
    EXPECT_EQ(gp("li"), "0");
    EXPECT_EQ(gp("hi"), "2");
    ASSERT_TRUE(pumpUntil([&] {
        env.driver().wait(0.05);
        return dismissed();
    }));
    ASSERT_EQ(chatLogins.size(), 1u);
    EXPECT_EQ(chatLogins[0].user, "velto_13700000001");
    EXPECT_TRUE(dismissed());
}

TEST_F(LoginScreenTest, CancelledPickerLeavesTheFormAndTheNextPressAsksAgain) {
    present();
    press("13700000001", "123456");
    waitForRequests("getSchoolIds", 1, [&] { return panel() != nullptr; });
    // Cancelling reports an index other than 1, so the shade goes away and no chat login follows.
    env.driver().tapText("取消");
    env.driver().wait(1.0);
    EXPECT_FALSE(login->zhedangview->superview());
    EXPECT_FALSE(panel());
    EXPECT_TRUE(chatLogins.empty());
    EXPECT_FALSE(dismissed());
    // The account was stored before the panel opened, and cancelling does not take it back.
    EXPECT_EQ(stored("power"), "2");

    press("13700000001", "123456");
    // The count is 2 because the first request is still on record; the repeated press goes through
    // the whole login again, not just the branch request.
    waitForRequests("getSchoolIds", 2, [&] { return panel() != nullptr; });
    EXPECT_EQ(sim.requests("getLogin").size(), 2u);
}

TEST_F(LoginScreenTest, RefusedCredentialsChangeOnlyTheStamp) {
    // Plants a role, class and school in the request parameters so that their removal can be seen.
    parameter_Dict::storeLogin(parameter_Dict::stored(), "1", "11", "1");
    present();
    press("13900000001", "wrong");
    waitForRequests("getLogin", 1, [&] { return toastShown("用户名或密码错误"); });
    EXPECT_EQ(toastBars().back(), "用户名或密码错误");
    EXPECT_FALSE(hudUp());
    // Preparing the request has already dropped the role and school; the refusal does not restore
    // them. The new stamp is kept.
    EXPECT_EQ(gp("po"), "<absent>");
    EXPECT_EQ(gp("hi"), "<absent>");
    EXPECT_NE(gp("us"), "<absent>");
    // The refused name must not reach the defaults, from which the next login screen would fill
    // its field.
    EXPECT_EQ(stored("user_id"), "<absent>");
    EXPECT_TRUE(chatLogins.empty());
    EXPECT_FALSE(dismissed());
}

TEST_F(LoginScreenTest, TransportFailureLeavesTheChatToastOnTop) {
    // The simulator answers this login with status 500, which takes the failure callback and not
    // the answer callback.
    sim.scriptFault("getLogin", {backendsim::Fault::Kind::status500});
    present();
    press("13900000001", "123456");
    waitForRequests("getLogin", 1, [&] { return toastShown("获取用户信息错误"); });
    auto toasts = toastBars();
    // The size is unsigned, so this check must stop the test before size minus 2 could wrap round.
    ASSERT_GE(toasts.size(), 2u);
    // The first toast comes from the screen's own observer of the posted outcome, the second from
    // loginFailed after the post.
    EXPECT_EQ(toasts[toasts.size() - 2], "用户名或密码错误");
    EXPECT_EQ(toasts.back(), "获取用户信息错误");
    EXPECT_FALSE(hudUp());
    EXPECT_EQ(stored("power"), "<absent>");
}

TEST_F(LoginScreenTest, FailedChatLoginKeepsTheStoredSession) {
    chat->loginSucceeds = false;
    present();
    press("13800000002", "123456");
    waitForRequests("getLogin", 1, [&] { return toastShown("用户名或密码错误"); });
    ASSERT_EQ(chatLogins.size(), 1u);
    auto toasts = toastBars();
    ASSERT_GE(toasts.size(), 2u);
    // The opposite order to a transport failure: the chat ending shows its toast first and posts
    // afterwards, so the observer's text is on top.
    EXPECT_EQ(toasts[toasts.size() - 2], "获取用户信息错误");
    EXPECT_EQ(toasts.back(), "用户名或密码错误");
    EXPECT_FALSE(hudUp());
    EXPECT_FALSE(dismissed());
    // The session was written before the chat login started and survives its failure.
    EXPECT_EQ(stored("power"), "1");
    EXPECT_EQ(gp("po"), "1");
    // The address books are requested only on a YES outcome.
    EXPECT_TRUE(sim.requests("getMailList").empty());
}

// Spaces are stripped for the emptiness check alone: three spaces count as empty, while "139 0"
// and "1 2" pass and must arrive unchanged.
TEST_F(LoginScreenTest, EmptyFieldsSendNothingAndInnerSpacesAreSent) {
    struct Case {
        const char* user;
        const char* password;
        bool sends;
    } cases[] = {{"", "123456", false}, {"   ", "123456", false}, {"139", "  ", false}, {"139 0", "1 2", true}};
    // Grows only with the cases that send, so the same number also proves that the rejected ones
    // added no request.
    std::size_t expected = 0;
    present();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        press(c.user, c.password);
        if (c.sends) {
            ++expected;
            waitForRequests("getLogin", expected, [&] { return toastShown("用户名或密码错误"); });
            EXPECT_EQ(backendsim::find(sim.requests("getLogin").back().parameters, "un"), c.user);
            EXPECT_EQ(backendsim::find(sim.requests("getLogin").back().parameters, "up"), c.password);
        } else {
            EXPECT_EQ(toastBars().back(), "请输入完整的用户名密码");
            // Leaves a wrongly sent request a moment to reach the simulator before the count is
            // taken.
            env.driver().wait(0.1);
            EXPECT_EQ(sim.requests("getLogin").size(), expected);
        }
    }
}

TEST_F(LoginScreenTest, FieldsAreFilledFromTheStoredAccount) {
    defaults()->setString("13900000001", "user_id");
    defaults()->setString("abc123", "password");
    present();
    EXPECT_EQ(login->un_TF->text(), "13900000001");
    EXPECT_EQ(login->up_TF->text(), "abc123");
    EXPECT_TRUE(login->up_TF->secureTextEntry);
    // Filling the fields must not log in by itself.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(LoginScreenTest, WelcomePictureOnlyForTheFirstLoginScreenOfALaunch) {
    present();
    EXPECT_EQ(welcomes, 1);
    EXPECT_EQ(stored("isanquan"), "1");
    // The second screen finds the flag the first one wrote, so the count stays at 1.
    present();
    EXPECT_EQ(welcomes, 1);
}

TEST_F(LoginScreenTest, GuidePagesOnlyOncePerInstallation) {
    defaults()->removeObjectForKey("shouciappisfirst");
    present();
    ASSERT_TRUE(login->scroller);
    EXPECT_TRUE(login->scroller->superview());
    EXPECT_EQ(login->page->numberOfPages(), 3);
    EXPECT_EQ(stored("shouciappisfirst"), "1");
    present();
    // This is a new controller that did not build a guide, so its pointer is still null.
    EXPECT_FALSE(login->scroller);
}

TEST_F(LoginScreenTest, GuideClosesOnlyOnAForwardSwipeFromTheThirdPage) {
    defaults()->removeObjectForKey("shouciappisfirst");
    present();
    double w = login->scroller->bounds().size.width;
    // Setting the offset lets the screen record the direction; the end of the deceleration is then
    // reported by hand. The wait of 0.5 outlasts the closing slide of 0.4.
    auto settle = [&](double offset) {
        login->scroller->setContentOffset({offset * w, 0});
        login->didEndDecelerating(*login->scroller);
        env.driver().wait(0.5);
    };
    // One stop of the guide and what must hold after it. The guide closes when the direction is
    // forward and the page recorded at the previous stop is already 2. The 1.98 step is backward
    // and truncates to page 1, so the next arrival at 2 only records the page again. The last step
    // leaves the offset unchanged, which keeps the forward direction, and now finds page 2.
    struct Step {
        double offset;  // in screen widths, where the deceleration ends
        bool up;
        int pageAfter;
    } steps[] = {
        {1, true, 1},     // first to second
        {2, true, 2},     // second to third: the page still showed 1
        {1.98, true, 1},  // a backward movement on the third picture
        {2, true, 2},     // forward onto the third again: the page showed 1
        {2, false, 2},    // a further forward swipe at the end closes it
    };
    for (const auto& s : steps) {
        settle(s.offset);
        EXPECT_EQ(login->scroller->superview() != nullptr, s.up) << s.offset;
        EXPECT_EQ(login->page->currentPage(), s.pageAfter) << s.offset;
    }
    // The page dots are not inside the scroller and need their own removal.
    EXPECT_FALSE(login->page->superview());
}

TEST_F(LoginScreenTest, TapOnTheLastGuidePageFadesItOut) {
    defaults()->removeObjectForKey("shouciappisfirst");
    present();
    login->handleSingleTap();
    // The fade lasts 0.8: after 0.5 the guide is still attached, and after 1.0 in total it has
    // been removed.
    env.driver().wait(0.5);
    EXPECT_TRUE(login->scroller->superview());
    env.driver().wait(0.5);
    EXPECT_FALSE(login->scroller->superview());
}

// Separators are stripped from a number before dialling and a leading plus is kept. A text with
// other characters is refused as a whole, so "12;//evil" does not dial 12.
TEST_F(LoginScreenTest, ServiceButtonDialsOnlyAPhoneNumber) {
    struct Case {
        const char* stored;
        const char* opened;
    } cases[] = {{"400-800-1234", "telprompt:4008001234"}, {"+86 (10) 1234", "telprompt:+86101234"},
                 {"12;//evil", ""}, {"", ""}};
    present();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Empties the list of opened addresses, so each case sees just its own.
        Application::shared().reset();
        defaults()->setString(c.stored, "serviceTel");
        env.driver().tapText("联系禾萌");
        const auto& opened = Application::shared().openedURLs();
        if (*c.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].url, c.opened);
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }
}

TEST_F(LoginScreenTest, TermsLinksPresentTheArticlesAndSureClosesThem) {
    present();
    env.driver().tapText("服务条款");
    env.driver().wait(1.0);
    // The articles come wrapped in a navigation controller of their own, presented over the one
    // that holds the login screen.
    auto nav = std::dynamic_pointer_cast<NavigationController>(login->navigationController()->presentedViewController());
    ASSERT_TRUE(nav);
    auto terms = std::dynamic_pointer_cast<fuwuyinsiViewController>(nav->topViewController());
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->ARR.size(), 18u);
    terms->sure();
    env.driver().wait(1.0);
    EXPECT_FALSE(login->navigationController()->presentedViewController());
    // Closing also empties the list of articles.
    EXPECT_TRUE(terms->ARR.empty());
}

TEST_F(LoginScreenTest, GuestSeesTheCameraListWithItsWayBackToTheLogin) {
    // Supplies the factory the guest button needs; without one the button does nothing.
    services->makeGuestCameraList = [] {
        auto guest = std::make_shared<bbonlioneViewController>();
        guest->setIsYouke(true);
        return std::static_pointer_cast<ViewController>(guest);
    };
    present();
    auto navigation = login->navigationController();
    ASSERT_TRUE(env.driver().tapText("先去逛逛"));
    env.driver().wait(1.0);
    ASSERT_TRUE(std::dynamic_pointer_cast<bbonlioneViewController>(navigation->topViewController()));
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    if (const char* folder = std::getenv("APP_SCREENSHOT_DIR"))
        platform::screenshot(*env.driver().window(), std::string(folder) + "/login-guest.png", 2);

    ASSERT_TRUE(env.driver().tapText("返回登录"));
    env.driver().wait(1.0);
    EXPECT_EQ(navigation->topViewController(), login);
    // Returning makes the login screen appear again, and its viewWillAppear hides the bar that the
    // guest list had shown.
    EXPECT_TRUE(navigation->isNavigationBarHidden());
}

// Writes the login screen's picture when APP_SCREENSHOT_DIR names a folder (tools/ scripts
// regenerate the pictures that way); always checks the theme colours are on screen.
TEST_F(LoginScreenTest, ScreenshotShowsTheThemeColours) {
    present();
    env.driver().wait(1.0);
    auto window = env.driver().window();
    auto picture = platform::snapshot(*window, 1);
    ASSERT_FALSE(picture.isEmpty());
    auto at = [&](double x, double y) { return picture.pixelAt(static_cast<int>(x), static_cast<int>(y)); };
    // The button spans y 280 to 320 and leaves a margin of 20 at each side, so this point lies
    // inside it.
    auto green = at(160, 300);  // the login button
    EXPECT_NEAR(green.r, 0x2d / 255.0, 0.02);
    EXPECT_NEAR(green.g, 0xc8 / 255.0, 0.02);
    // In the left margin and below the footer, which ends at y 420, so nothing but the background
    // colour is there.
    auto background = at(5, 450);
    EXPECT_NEAR(background.r, 0xf4 / 255.0, 0.02);
    if (const char* dir = std::getenv("APP_SCREENSHOT_DIR")) platform::screenshot(*window, std::string(dir) + "/login.png", 2);
}

}  // namespace

// A session loss answered to the address books while the login screen is still leaving, twice:
// on the home screen's login screen and on the one the first loss brought back.
TEST_F(LoginScreenTest, SessionLostDuringTheDismissalBringsBackAWorkingLoginScreen) {
    // Lets the presenter create a working login screen by its scene name, with this fixture's
    // services.
    NibRegistry::shared().registerScene(LoginScreenPresenter::kLoginScreenName, LoginScreenPresenter::kLoginScreenName,
                                        [this] { return std::make_shared<BB_LoginViewController>(services); });
    // Notes whether the road starts while the login screen is still leaving.
    struct Presenter : LoginScreenPresenter {
        std::function<void()> starting;
        // Takes the note before the base class acts, while the state of the leaving screen is
        // still the one the loss met.
        void presentLoginScreen(std::function<void()> presented) override {
            starting();
            LoginScreenPresenter::presentLoginScreen(std::move(presented));
        }
    };
    auto presenter = std::make_shared<Presenter>();
    std::shared_ptr<ViewController> leaving;
    bool startedMidDismissal = false;
    presenter->starting = [&] { startedMidDismissal = leaving->isBeingDismissed(); };
    backend::SessionLostRoad::shared().setPresenter(presenter);
    int roads = 0;
    tokens.push_back(NotificationCenter::defaultCenter().addObserverForName(
        std::string(backend::kSessionLostNotification), {}, nullptr, [&](const Notification&) { ++roads; }));
    // Looks up the login screen now presented over the host; null while nothing suitable is
    // presented.
    auto topLogin = [&]() -> std::shared_ptr<BB_LoginViewController> {
        auto navigation = std::dynamic_pointer_cast<NavigationController>(host->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<BB_LoginViewController>(navigation->viewControllers().front());
    };
    // Logs in on the top login screen; the address books' answer is handled with the clock held,
    // so the dismissal is still running when it lands.
    auto logInMeetingATakeover = [&](std::size_t mailListCount) {
        // Scripted anew for each of the two rounds; the final login below has no fault set up for
        // it.
        sim.scriptFault("getMailList", {backendsim::Fault::Kind::sessionLost});
        leaving = host->presentedViewController();
        startedMidDismissal = false;
        press("13900000001", "123456");
        ASSERT_TRUE(pumpUntil([&] { return sim.requests("getMailList").size() == mailListCount; }));
        ASSERT_TRUE(pumpUntil([&] { return HttpClient::shared()->activeRequestCount() == 0; }));
        // The condition is false on purpose: this just runs pending work for 50 milliseconds
        // without moving the driver's clock, so the answer is handled while the dismissal is still
        // under way.
        pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        env.driver().wait(1.0);
        // The host must now present another controller, not the one that was leaving.
        EXPECT_NE(host->presentedViewController(), leaving);
        login = topLogin();
        ASSERT_TRUE(login);
        EXPECT_TRUE(login->view()->window());
        EXPECT_TRUE(startedMidDismissal);
        EXPECT_EQ(roads, static_cast<int>(mailListCount));
    };
    present();
    logInMeetingATakeover(1);
    EXPECT_TRUE(toastShown(std::string(backend::kSessionLostToast)));
    logInMeetingATakeover(2);

    // "登录" on the screen brought back logs in and dismisses it.
    press("13900000001", "123456");
    // The address books' answer may land after the dismissal: wait for what it stores too.
    waitForRequests("getMailList", 3,
                    [&] { return dismissed() && defaults()->arrayForKey("ClassStongxunlu").is_array(); });
    // Two interrupted logins and the final one; bringing the screen back did not log in by itself.
    EXPECT_EQ(sim.requests("getLogin").size(), 3u);
    EXPECT_TRUE(defaults()->arrayForKey("ClassStongxunlu").is_array());
}
