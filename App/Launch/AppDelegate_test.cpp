/*
 * Launches the app delegate against a recording chat library and a simulated backend, and checks
 * what it leaves in the defaults, the window, the alerts, the sharing service and the log. The
 * launch fixture clears shared registries, then each test seeds defaults or settings before
 * launching, because the delegate reads them during launch. Later steps drive the delegate
 * directly or through the application object and compare the recorded calls and alerts. The
 * welcome tests add an HTTP simulator whose address must be set before a fetch begins. Work that
 * ends asynchronously is waited for by pumping the run loop or advancing the UI driver.
 */
#include "App/Launch/AppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "App/Launch/ApplyList.h"
#include "App/Launch/BrivaAPIClient.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Device/SharingService.h"
#include "Platform/Net/Reachability.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Screenshot.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"
#include "Testing/BackendSim/BackendSim.h"

namespace {

using namespace platform;
using E = ChatLibrary::AppEvent;

// The store is shared with the delegate, so a value set here before a launch is what the launch
// finds, and a later read sees what it wrote.
std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// Writes each glue call as one string in arrival order, so a test can compare a whole sequence at
// once. Application events go to their own list and therefore do not disturb an exact comparison
// of `calls`.
struct FakeChat : ChatLibrary {
    std::vector<std::string> calls;
    std::vector<E> events;
    Json privateServer;
    // This count and the next are taken inside registerSDK. They prove that an alert or a sharing
    // connection came earlier, which the call list alone cannot show. Both stay 0 when the private
    // server is registered instead.
    std::size_t alertsAtRegistration = 0;
    std::size_t sharingTargetsAtRegistration = 0;
    std::map<std::string, std::string> subjects;
    void registerSDK(const std::string& key, const std::string& cert, const Json& options) override {
        alertsAtRegistration = UIRecorder::shared().recordsOf(UIEventRecord::Kind::alertShown).size();
        sharingTargetsAtRegistration = SharingService::shared().connections().size();
        calls.push_back("registerSDK " + key + " " + cert + " " + options.dump());
    }
    void registerPrivateServer(const Json& params) override {
        privateServer = params;
        calls.push_back("registerPrivateServer");
    }
    void setIsAutoFetchBuddyList(bool on) override { calls.push_back(std::string("autoFetch ") + (on ? "YES" : "NO")); }
    void setIsUseIp(bool on) override { calls.push_back(std::string("useIp ") + (on ? "YES" : "NO")); }
    // Held weakly, so the fake does not keep the delegate alive; a test has to lock it before
    // sending events through it.
    std::weak_ptr<ChatGlueListener> listener;
    void addListener(std::weak_ptr<ChatGlueListener> l) override {
        listener = std::move(l);
        calls.push_back("addListener");
    }
    void removeListener() override {
        listener.reset();
        calls.push_back("removeListener");
    }
    void didFinishLaunchingWithOptions(const Json&) override { calls.push_back("didFinishLaunching"); }
    void forward(E event) override { events.push_back(event); }
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& t) override { calls.push_back("token " + t); }
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& e) override { calls.push_back("fail " + e); }
    void importDataToNewDatabase() override { calls.push_back("import"); }
    void loadDataFromDatabase() override { calls.push_back("load"); }
    void asyncFetchMyGroupsList() override { calls.push_back("fetchGroups"); }
    // An unknown id gets an empty subject, since the map's operator[] inserts an empty string for
    // it.
    std::string groupSubject(const std::string& id) override { return subjects[id]; }
    // Reports success before returning, so a caller's completion runs inside its own login call.
    void login(const std::string&, const std::string&, std::function<void(bool)> done) override { done(true); }
    bool logoff() override { return true; }
};

// Shared set-up for a launch: the registries, a scoped app root and UI environment, the fake chat,
// and the delegate launched last.
class LaunchTest : public testing::Test {
protected:
    // The registries cleared here belong to the process and would otherwise carry entries from one
    // test to the next. The scene has to be registered before launch, because the delegate's root
    // menu is expected to be the controller named leftView.
    void SetUp() override {
        NibRegistry::shared().reset();
        NibRegistry::shared().registerScene("Main_iPhone", "leftView", [] {
            auto menu = std::make_shared<ViewController>();
            menu->storyboardIdentifier = "leftView";
            return menu;
        });
        ApplyList::shareController().clear();
        SharingService::shared().reset();
    }

    // Makes new services and a new delegate on each call but keeps the same fake chat. A test that
    // launches twice therefore finds both launches in `chat->calls` unless it clears them in
    // between.
    std::shared_ptr<AppDelegate> launch(const Json& options = Json::object()) {
        auto services = std::make_shared<AppServices>();
        services->chat = chat;
        delegate = std::make_shared<AppDelegate>(services);
        Application::shared().launch(delegate, options);
        return delegate;
    }
    // Returns all the alerts recorded so far, not just the new ones. Callers compare with an
    // earlier count or look at the last entry.
    std::vector<UIEventRecord> alerts() const { return UIRecorder::shared().recordsOf(UIEventRecord::Kind::alertShown); }

    // Members are destroyed in reverse order: the fixture lets go of the delegate and the chat
    // before the UI environment ends, and the app root goes last.
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    std::shared_ptr<FakeChat> chat = std::make_shared<FakeChat>();
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(LaunchTest, LaunchRunsTheChatGlueInOrderAndRootsTheWindowInTheMenu) {
    // Both flags start at "1", so the "0" expected after launch can only come from a write made by
    // the launch. The badge of 5 serves the same purpose.
    defaults()->setString("1", "islogin");
    defaults()->setString("1", "isanquan");
    Application::shared().applicationIconBadgeNumber = 5;
    launch();
    // The comparison is exact, so an extra call fails as well as a wrong order. No "useIp" entry
    // appears, because nothing was stored for that setting before this launch; the launch only
    // stores its default of true, checked below.
    EXPECT_EQ(chat->calls, (std::vector<std::string>{
                               "registerSDK velto#kindergarten kindergarten_dev {\"QUORVIX_CONFIG_ENABLECONSOLELOGGER\":true}",
                               "autoFetch YES", "removeListener", "addListener", "didFinishLaunching"}));
    EXPECT_EQ(defaults()->stringForKey("islogin"), "0");
    EXPECT_EQ(defaults()->stringForKey("isanquan"), "0");
    EXPECT_EQ(defaults()->stringForKey("isiPad"), "0");
    EXPECT_TRUE(defaults()->boolForKey("identifier_userip_enable"));
    EXPECT_TRUE(Application::shared().isRegisteredForRemoteNotifications());
    // Alert, badge and sound: the bit set 7.
    EXPECT_EQ(Application::shared().registeredRemoteNotificationTypes(), 7u);
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber, 0);
    EXPECT_FALSE(defaults()->dictionaryForKey("GeneralParameters").empty());
    auto nav = std::dynamic_pointer_cast<NavigationController>(delegate->window()->rootViewController());
    ASSERT_TRUE(nav);
    // This identifier was given by the scene block in SetUp, which shows that the menu came from
    // the registry.
    EXPECT_EQ(nav->topViewController()->storyboardIdentifier, "leftView");
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_TRUE(delegate->services()->showWelcomeView);
    // The delegate must go on using the chat object it was handed, not one of its own.
    EXPECT_EQ(delegate->services()->chat, chat);
}

TEST_F(LaunchTest, SharingTargetsAreConnectedFromTheSettingsBeforeTheChatGlue) {
    // The setting has to be in place before launch, as its value is expected back in the WeChat
    // connection below.
    ScopedSetting secret("app.sharing.wechatAppSecret", "0123456789abcdef0123456789abcdef");
    launch();
    auto& sharing = SharingService::shared();
    EXPECT_EQ(sharing.registrationCount(), 1);
    EXPECT_EQ(sharing.appKey(), "4a1f0c9be273");
    using T = SharingService::Target;
    // Order counts here as well as content. QQ and Qzone share an app id, but only QQ carries an
    // entry class and only Qzone a secret.
    std::vector<std::tuple<T, std::string, std::string, std::string>> expected{
        {T::sms, "", "", ""},
        {T::qq, "1104857312", "", AppDelegate::kQQEntryClass},
        {T::qzone, "1104857312", "k2Rb8TzQ4mWn7XcA", ""},
        {T::wechat, "wx5e1c8a3f9b2d4e07", "0123456789abcdef0123456789abcdef", AppDelegate::kWeChatEntryClass},
    };
    std::vector<std::tuple<T, std::string, std::string, std::string>> actual;
    // Flattens each connection into a tuple, so one equality check covers its four fields.
    for (const auto& c : sharing.connections()) actual.emplace_back(c.target, c.appId, c.appSecret, c.entryClass);
    EXPECT_EQ(actual, expected);
    // All four targets were already connected when registerSDK ran, which puts sharing ahead of
    // the chat glue.
    EXPECT_EQ(chat->sharingTargetsAtRegistration, 4u);
}

TEST_F(LaunchTest, IncomingAddressesGetTheSharingServiceAnswerUnchanged) {
    launch();
    auto& sharing = SharingService::shared();
    // Trying both answers rules out a delegate that returns a constant. Two entry points in two
    // rounds give the four recorded addresses counted below.
    for (bool handles : {false, true}) {
        sharing.handlesURLs = handles;
        EXPECT_EQ(delegate->openURL(Application::shared(), "wx5e1c8a3f9b2d4e07://oauth?code=1", "com.chat.app"), handles);
        EXPECT_EQ(delegate->handleOpenURL("tencent1104857312://qzapp"), handles);
    }
    ASSERT_EQ(sharing.openedURLs().size(), 4u);
    EXPECT_EQ(sharing.openedURLs()[0].sourceApplication, "com.chat.app");
    // handleOpenURL has no argument for the calling application, so the sharing service sees an
    // empty one.
    EXPECT_EQ(sharing.openedURLs()[1].sourceApplication, "");
    for (const auto& opened : sharing.openedURLs()) EXPECT_TRUE(opened.withWeChatDelegate) << opened.url;
}

TEST_F(LaunchTest, NetworkWatcherLogsEveryDeterminedStatusChange) {
    launch();
    auto& monitor = BrivaAPIClient::sharedClient().reachability();
    EXPECT_TRUE(monitor.isMonitoring());
    // Queues a marker block and pumps until it has run. The main queue runs blocks in order, so
    // anything queued earlier, such as a status log line, is finished by then.
    auto drainMainQueue = [] {
        bool ran = false;
        DispatchQueue::main()->async([&] { ran = true; });
        ASSERT_TRUE(pumpUntil([&] { return ran; }));
    };
    // Starts from an undetermined status, so the first status of the loop counts as a change
    // whatever the real network is.
    monitor.setSimulatedStatus({});
    drainMainQueue();  // whatever the machine reported before has been logged
    ASSERT_FALSE(log::enableRollingFiles("launchlog"));
    for (auto status : {ReachabilityStatus::notReachable(),
                        ReachabilityStatus::cellularNetwork(CellularGeneration::g4), ReachabilityStatus::wifi(),
                        ReachabilityStatus{}, ReachabilityStatus::notReachable()}) {
        // Five statuses are set but four lines are expected: the undetermined one between Wi-Fi
        // and the last "not reachable" logs nothing.
        monitor.setSimulatedStatus(status);
    }
    drainMainQueue();
    // Buffered lines must reach the file before it is opened for reading.
    log::flushAll();
    std::ifstream file(log::rollingFilesFolder() + "/launchlog.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        // Lines from other loggers are skipped. For the network logger, the text after the first
        // ": " that follows its name is kept, so a line ending in ": not reachable" yields "not
        // reachable".
        auto logger = line.find("[network] ");
        if (logger != std::string::npos) lines.push_back(line.substr(line.find(": ", logger) + 2));
    }
    log::disableRollingFiles();
    // The monitor belongs to a client that lives for the whole process, so a simulated status left
    // in place would reach later tests.
    monitor.clearSimulatedStatus();
    EXPECT_EQ(lines, (std::vector<std::string>{"not reachable", "reachable over WWAN", "reachable over Wi-Fi",
                                               "not reachable"}));
}

TEST_F(LaunchTest, DeviceKindFromTheModel) {
    // The second launch must overwrite the "1" left by the first with "0", so the flag is shown to
    // be written in both cases and not only for an iPad.
    for (auto [model, flag] : {std::pair{"iPad3,1", "1"}, std::pair{"Phone", "0"}}) {
        Device::current().model = model;
        launch();
        EXPECT_EQ(defaults()->stringForKey("isiPad"), flag) << model;
    }
}

TEST_F(LaunchTest, PushThatStartedTheAppIsShownBeforeRegistration) {
    // The payload sits under remoteNotification in the launch options, the way a push that starts
    // the app is handed over.
    launch(Json{{"remoteNotification", Json{{"aps", Json{{"alert", "新通知"}}}}}});
    auto shown = alerts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text, "推送内容");
    // A line break and four spaces before the key show that the payload is printed indented, not
    // on a single line.
    EXPECT_NE(shown[0].detail.find("\n    \"aps\""), std::string::npos);  // indented JSON
    EXPECT_NE(shown[0].detail.find("新通知"), std::string::npos);
    // One alert had already been recorded when registerSDK ran, so the push is shown first.
    EXPECT_EQ(chat->alertsAtRegistration, 1u);
}

TEST_F(LaunchTest, StoredIpSettingIsAppliedOnLaterLaunches) {
    // A stored value, even false, makes the launch pass it to the chat library. With nothing
    // stored, the call is left out, as the exact list in the first test shows.
    defaults()->setBool(false, "identifier_userip_enable");
    launch();
    EXPECT_NE(std::find(chat->calls.begin(), chat->calls.end(), "useIp NO"), chat->calls.end());
}

TEST_F(LaunchTest, DebugServerOnlyFromTheDeveloperSetting) {
    defaults()->setBool(true, "identifier_enable");  // written from outside: ignored
    launch();
    // rfind with position 0 can match only at the start, so this is a prefix test; the key and
    // options after the name do not matter.
    EXPECT_EQ(chat->calls.front().rfind("registerSDK", 0), 0u);

    // The second launch adds to the same fake, so the first launch's registerSDK entry must go
    // before the count below can be 0.
    chat->calls.clear();
    ScopedSetting debug("app.debugServer.enable", true);
    // Only the chat address is stored. The port and the REST address expected below are therefore
    // values filled in by the launch.
    defaults()->setString("10.0.0.5", "identifier_imserver");
    launch();
    EXPECT_EQ(chat->calls.front(), "registerPrivateServer");
    EXPECT_EQ(std::count_if(chat->calls.begin(), chat->calls.end(),
                            [](const std::string& c) { return c.rfind("registerSDK", 0) == 0; }),
              0);
    EXPECT_EQ(chat->privateServer["QUORVIX_IM_ADDRESS"], "10.0.0.5");
    EXPECT_EQ(chat->privateServer["QUORVIX_IM_PORT"], "443");
    EXPECT_EQ(chat->privateServer["QUORVIX_API_ADDRESS"], "rest-sandbox.chat.local");
    // The REST address that was filled in is also written back to the defaults, where a later
    // reader finds it.
    EXPECT_EQ(defaults()->stringForKey("identifier_restserver"), "rest-sandbox.chat.local");
}

TEST_F(LaunchTest, ApplicationEventsReachTheChatLibrary) {
    launch();
    // Launching may forward events of its own; clearing them leaves only those caused by the four
    // actions below.
    chat->events.clear();
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    Application::shared().receiveMemoryWarning();
    Application::shared().terminate();
    // Six events come from four actions, since going to the background and coming back each
    // produce two, in this order.
    std::vector<E> expected = {E::willResignActive, E::didEnterBackground, E::willEnterForeground,
                               E::didBecomeActive, E::didReceiveMemoryWarning, E::willTerminate};
    EXPECT_EQ(chat->events, expected);
}

TEST_F(LaunchTest, OrientationsFollowTheFullScreenFlag) {
    launch();
    // Asked without a window, the application must still get an answer, and it is the same 2 that
    // applies outside full screen.
    EXPECT_EQ(Application::shared().supportedInterfaceOrientations(nullptr), 2u);
    delegate->setOrientations(true);
    // 26 is 2 + 8 + 16, so the full-screen mask keeps the normal bit and adds two more.
    EXPECT_EQ(Application::shared().supportedInterfaceOrientations(delegate->window().get()), 26u);
    // Screens reach the flag through the services the delegate installed, not the delegate.
    ASSERT_TRUE(delegate->services()->setOrientations);
    delegate->services()->setOrientations(false);
    EXPECT_EQ(Application::shared().supportedInterfaceOrientations(delegate->window().get()), 2u);
}

TEST_F(LaunchTest, ApplicationsGoToTheApplyListWithTheirMessages) {
    launch();
    // The chat library's glue events come through the listener the delegate registered.
    auto glue = chat->listener.lock();
    // Both sides are compared as listener pointers, which confirms that the registered listener is
    // this very delegate.
    ASSERT_EQ(glue, std::static_pointer_cast<ChatGlueListener>(delegate));
    // An empty message gets a default text built from the name, while "你好" below is kept as
    // written. An empty user name or an empty group id drops the application, so six events leave
    // four entries.
    glue->didReceiveBuddyRequest("velto_1", "");
    glue->didReceiveBuddyRequest("velto_2", "你好");
    glue->didReceiveBuddyRequest("", "ignored");
    glue->didReceiveApplyToJoinGroup("g1", "小一班群", "velto_3", "", std::nullopt);
    glue->didReceiveApplyToJoinGroup("g1", "小一班群", "velto_4", "我是家长", std::nullopt);
    glue->didReceiveApplyToJoinGroup("", "小一班群", "velto_5", "", std::nullopt);
    // The four pairs of style and user name all differ, so no entry replaces another and the list
    // keeps the order of arrival.
    const auto& entries = ApplyList::shareController().entries();
    ASSERT_EQ(entries.size(), 4u);
    struct Row {
        const char* title;
        const char* username;
        const char* message;
        int style;
    } rows[] = {{"velto_1", "velto_1", "velto_1 添加你为好友", 0},
                {"velto_2", "velto_2", "你好", 0},
                {"小一班群", "velto_3", "velto_3 申请加入群组 '小一班群'", 2},
                {"小一班群", "velto_4", "velto_4 申请加入群组 '小一班群'：我是家长", 2}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i]["title"], rows[i].title) << i;
        EXPECT_EQ(entries[i]["username"], rows[i].username) << i;
        EXPECT_EQ(entries[i]["applyMessage"], rows[i].message) << i;
        EXPECT_EQ(entries[i]["applyStyle"], rows[i].style) << i;
        // Only group applications, style 2, carry a groupId; a friend request must not have the
        // key at all.
        EXPECT_EQ(entries[i].contains("groupId"), rows[i].style == 2) << i;
    }
}

TEST_F(LaunchTest, ChatEventAlerts) {
    launch();
    // The first case passes an empty group name, so its alert has to take the name from this
    // subject. The accepted invitation with an empty name shows the id 'g9' instead, although the
    // same subject is available.
    chat->subjects["g9"] = "大班群";
    // One row is an event and the alert it should raise. Leaving a group alerts for reason 1 but
    // not for 2 or 3, and a rejection's own text replaces the default sentence.
    struct Case {
        std::function<void()> event;
        const char* title;  // nullptr: no alert
        const char* message;
    } cases[] = {
        {[&] { delegate->groupDidLeave("g9", "", 1); }, "", "你被从群组 '大班群' 中踢出"},
        {[&] { delegate->groupDidLeave("g9", "中班", 2); }, nullptr, ""},
        {[&] { delegate->groupDidLeave("g9", "中班", 3); }, nullptr, ""},
        {[&] { delegate->didReceiveRejectApplyToJoinGroupFrom("g9", "大班群", ""); }, "提示", "加入群组 '大班群' 被拒绝"},
        {[&] { delegate->didReceiveRejectApplyToJoinGroupFrom("g9", "大班群", "满员"); }, "提示", "满员"},
        {[&] { delegate->didAcceptInvitationFromGroup("g9", "", false); }, "提示", "已同意并加入群组 'g9'"},
        {[&] { delegate->didAcceptInvitationFromGroup("g9", "大班群", true); }, nullptr, ""},
        {[&] { delegate->didBindDeviceWithError(std::string("x")); }, "", "绑定推送设备失败"},
        {[&] { delegate->didBindDeviceWithError(std::nullopt); }, nullptr, ""},
        {[&] { delegate->willAutoLoginWithInfo(std::string("x")); }, "提示", "自动登录失败"},
        {[&] { delegate->didAutoLoginWithInfo(std::nullopt); }, "提示", "自动登录完成"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Alerts pile up over the loop, so each case is judged by the change in count: none for a
        // null title, exactly one otherwise.
        auto before = alerts().size();
        cases[i].event();
        auto after = alerts();
        if (!cases[i].title) {
            EXPECT_EQ(after.size(), before) << i;
            continue;
        }
        ASSERT_EQ(after.size(), before + 1) << i;
        EXPECT_EQ(after.back().text, cases[i].title) << i;
        EXPECT_EQ(after.back().detail, cases[i].message) << i;
    }
    // A launch alone makes no such call, as the exact list in the first test shows, so one of the
    // events above must have asked for the groups.
    EXPECT_NE(std::find(chat->calls.begin(), chat->calls.end(), "fetchGroups"), chat->calls.end());
}

TEST_F(LaunchTest, AutoLoginStartImportsAndLoadsTheDatabase) {
    launch();
    // Drops the launch calls, so the comparison below can demand exactly two calls, with the
    // import ahead of the load.
    chat->calls.clear();
    delegate->willAutoLoginWithInfo(std::nullopt);
    EXPECT_EQ(chat->calls, (std::vector<std::string>{"import", "load"}));
    EXPECT_EQ(alerts().back().detail, "正在自动登录...");
}

TEST_F(LaunchTest, PushRegistrationFailureIsForwardedThenShown) {
    launch();
    delegate->didFailToRegisterForRemoteNotifications(Application::shared(), "no entitlement");
    // The error text reaches the chat library unchanged, and the same text becomes the detail of
    // the alert.
    EXPECT_EQ(chat->calls.back(), "fail no entitlement");
    EXPECT_EQ(alerts().back().text, "注册推送失败");
    EXPECT_EQ(alerts().back().detail, "no entitlement");
}

// The configuration request and the welcome picture against the simulator.
class WelcomeTest : public LaunchTest {
protected:
    // Builds a backend state from the demo seed with the given picture address. It also adds a
    // page named broken.png whose content is plain text, so a download can succeed and still not
    // decode as an image.
    static Json seed(const std::string& welcomePic) {
        std::ifstream in(backendsim::BackendSim::demoSeedPath());
        std::stringstream text;
        text << in.rdbuf();
        auto json = json::parse(text.str()).value();
        json["config"]["welcomePic"] = welcomePic;
        json["pages"]["broken.png"] = "not a picture";
        return json;
    }
    // Runs one configuration request against the given simulator and waits for its completion. The
    // address setting lasts until this method returns, so it covers the whole request. A timeout
    // ends only this helper; the calling test goes on to its own checks.
    void fetchWith(backendsim::BackendSim& sim) {
        ScopedSetting address("backend.defaultServerIp", sim.address());
        bool finished = false;
        delegate->getWelcomeInfo([&] { finished = true; });
        ASSERT_TRUE(pumpUntil([&] { return finished; }));
    }
    std::string picture() const { return AppDelegate::welcomeFolder() + "/" + AppDelegate::kWelcomeFileName; }
};

TEST_F(WelcomeTest, FirstLaunchShowsDefaultStoresTheConfigurationAndThePicture) {
    launch();
    backendsim::BackendSim sim{backendsim::BackendState(seed("{base}/files/welcome.png"))};
    // With no stored name this counts as a first launch, and the name's appearance can then serve
    // as the signal that the picture has been stored.
    defaults()->removeObjectForKey("WelcomePicName");
    ScopedSetting address("backend.defaultServerIp", sim.address());
    delegate->showWelcomeView();
    ASSERT_TRUE(delegate->welcomeView());
    EXPECT_TRUE(delegate->welcomeView()->superview());
    // The checks after this wait read the telephone number and the picture file, so both must be
    // in place by the time the name is.
    ASSERT_TRUE(pumpUntil([&] { return defaults()->stringForKey("WelcomePicName").has_value(); }));
    EXPECT_EQ(defaults()->stringForKey("serviceTel"), "400-800-1234");
    EXPECT_EQ(defaults()->stringForKey("WelcomePicName"), "welcomepicture");
    EXPECT_FALSE(Image::fromFile(picture()).isEmpty());
    EXPECT_EQ(sim.requests("getLoadConfig").size(), 1u);
    // Just past the three seconds that the fade takes; the delegate must have let go of the view
    // by then.
    env.driver().wait(3.1);
    EXPECT_FALSE(delegate->welcomeView());
}

// Asks for the picture as the login screen does, as it is about to appear modally.
class WelcomingScreen : public ViewController {
public:
    explicit WelcomingScreen(const std::shared_ptr<AppDelegate>& delegate) : delegate_(delegate) {}
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        // White has a green value of 1 and the test picture has 0, so the green channel tells
        // which of the two is showing.
        view()->setBackgroundColor(Color::white());
        if (auto d = delegate_.lock()) d->showWelcomeView();
    }

private:
    std::weak_ptr<AppDelegate> delegate_;  // the delegate's window holds this screen
};

TEST_F(WelcomeTest, PictureFadesOverTheWholeWindowAboveTheModalLogin) {
    launch();
    backendsim::BackendSim sim{backendsim::BackendState(seed("{base}/files/welcome.png"))};
    ScopedSetting address("backend.defaultServerIp", sim.address());
    auto bounds = Screen::main().bounds();
    // The folder may not exist under a fresh app root, and writing the picture needs it.
    std::filesystem::create_directories(AppDelegate::welcomeFolder());
    ASSERT_TRUE(Image::filled(bounds.size, Color(1, 0, 0)).writePng(picture()));
    // The file alone is not enough: the stored name marks it as the picture to show in place of
    // the default.
    defaults()->setString(AppDelegate::kWelcomeFileName, "WelcomePicName");
    delegate->window()->rootViewController()->presentViewController(std::make_shared<WelcomingScreen>(delegate), true);
    env.driver().wait(0.3);
    auto frame = snapshot(*delegate->window(), 1);
    // A tenth of the fade: still mostly the red picture, in the middle and at the corners.
    for (auto [x, y] : {std::pair{bounds.size.width / 2, bounds.size.height / 2}, std::pair{2.0, 2.0},
                        std::pair{bounds.size.width - 2, bounds.size.height - 2}}) {
        // A tenth of an even fade from red to white leaves red at 1 and lifts green to about 0.1,
        // inside both bounds. Without the picture green would be near 1, so the green bound is the
        // one that fails if the login screen covers it.
        auto pixel = frame.pixelAt(static_cast<int>(x), static_cast<int>(y));
        EXPECT_GT(pixel.r, 0.8) << x << "," << y;
        EXPECT_LT(pixel.g, 0.3) << x << "," << y;
    }
    // Together with the first wait this makes 3.3 seconds, past the end of the fade.
    env.driver().wait(3.0);
    EXPECT_FALSE(delegate->welcomeView());
    EXPECT_GT(snapshot(*delegate->window(), 1).pixelAt(5, 5).g, 0.9);  // the login screen again
}

TEST_F(WelcomeTest, BrokenOrMissingPictureKeepsTheOldOne) {
    launch();
    backendsim::BackendSim good{backendsim::BackendState(seed("{base}/files/welcome.png"))};
    fetchWith(good);
    ASSERT_EQ(defaults()->stringForKey("WelcomePicName"), "welcomepicture");
    // The size of the good picture stands for its content: a failed download that overwrote the
    // file would change it.
    auto size = std::filesystem::file_size(picture());
    for (const char* path : {"{base}/files/broken.png", "{base}/files/missing.png"}) {
        SCOPED_TRACE(path);
        // The name is removed before each round, so finding it absent afterwards shows that the
        // failed download did not store it.
        defaults()->removeObjectForKey("WelcomePicName");
        backendsim::BackendSim bad{backendsim::BackendState(seed(path))};
        fetchWith(bad);
        EXPECT_FALSE(defaults()->stringForKey("WelcomePicName"));
        EXPECT_EQ(std::filesystem::file_size(picture()), size);
        // A partial download must not be left beside the picture.
        EXPECT_FALSE(std::filesystem::exists(picture() + ".download"));
    }
}

// Every answer the acceptance rule refuses (transport, status, content type, body) changes
// nothing and leaves only the "Error:" log line.
TEST_F(WelcomeTest, RefusedAnswersKeepTheStoredValuesAndLogAnError) {
    using Kind = backendsim::Fault::Kind;
    launch();
    ASSERT_FALSE(log::enableRollingFiles("welcome-test-log"));
    const std::string logFile = log::rollingFilesFolder() + "/welcome-test-log.log";
    for (const Kind kind : {Kind::status500, Kind::html, Kind::nonJson, Kind::drop}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // These differ from what the simulator would deliver, for instance 400-800-1234 as the
        // telephone number, so an accepted answer would show up as a change.
        defaults()->setString("010-1", "serviceTel");
        defaults()->setString("10.0.0.1:8380", "serverIp");
        defaults()->removeObjectForKey("WelcomePicName");
        // Flushing first puts older lines into the file before its size is measured, so they fall
        // before the offset used for the search.
        log::flushAll();
        std::error_code absent;
        // When the file does not exist yet, the error code is set instead of an exception being
        // thrown, and the search below then starts at 0.
        const auto logged = std::filesystem::file_size(logFile, absent);
        backendsim::BackendSim sim{backendsim::BackendState(seed("{base}/files/welcome.png"))};
        sim.scriptFault("getLoadConfig", {kind});
        fetchWith(sim);
        // Exactly one request shows that a refused answer is not tried again before the completion
        // runs.
        EXPECT_EQ(sim.requests("getLoadConfig").size(), 1u);
        EXPECT_EQ(defaults()->stringForKey("serviceTel"), "010-1");
        EXPECT_EQ(defaults()->stringForKey("serverIp"), "10.0.0.1:8380");
        EXPECT_FALSE(defaults()->stringForKey("WelcomePicName"));
        log::flushAll();
        std::ifstream in(logFile);
        std::stringstream written;
        written << in.rdbuf();
        // Searching from the earlier size means that an error logged in a previous round cannot
        // satisfy this one.
        EXPECT_NE(written.str().find("Error: ", absent ? 0 : logged), std::string::npos) << written.str();
    }
    log::disableRollingFiles();
}

}  // namespace

namespace {

TEST_F(LaunchTest, WindowIsVisibleAndDrawsItsScreens) {
    launch();
    auto window = delegate->window();
    EXPECT_TRUE(window->isVisible());
    bool listed = false;
    // Being visible is not enough: the window must also be in the application's own list.
    for (auto& w : Application::shared().windows()) listed = listed || w == window;
    EXPECT_TRUE(listed);
    window->rootViewController()->view()->setBackgroundColor(Color::fromRGB255(0x2d, 0xc8, 0x0e));
    delegate->showWelcomeView();
    // Longer than the three-second fade, so the snapshot shows the menu's background and not the
    // welcome picture.
    env.driver().wait(3.5);
    auto picture = platform::snapshot(*window, 1);
    ASSERT_FALSE(picture.isEmpty());
    // 0xc8 is 200, so green should be about 0.784; the tolerance of 0.02 allows some five steps
    // out of 255.
    EXPECT_NEAR(picture.pixelAt(160, 300).g, 0xc8 / 255.0, 0.02);
}

}  // namespace
