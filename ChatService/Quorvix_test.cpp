/*
 * Exercises registration, error texts, background and foreground handling, network reports, push
 * token binding, automatic login and the chat queue. The tests work on process-wide singletons, so
 * login states, streams, delegates and tokens set by one test would be seen by the next; several
 * tests therefore end by putting them back. Fakes stand in for the application and the stream and
 * count the calls they get. Listeners record callbacks so that a test can wait for a number of
 * them before it compares values.
 */
#include "ChatService/Quorvix.h"

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManager/internal/QKStreamConnection.h"
#include "ChatService/QKDeviceManager.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Net/Reachability.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/DNS/QKHostManager.h"

namespace {

using namespace std::chrono_literals;

// Runs valid and malformed keys through the public registration, so it covers both the check and
// what the config manager holds afterwards.
TEST(QuorvixRegistrationTest, ChecksTheAppKey) {
    chatsim::ChatCoreFixture sim;
    struct Case { std::string key; bool valid; };
    // The two valid keys come first on purpose: "org-1.a#app_2" is the last one accepted, and the
    // checks after the loop expect it to survive the seven refusals. A valid key added at the end
    // would change those expectations.
    for (const auto& c : {Case{"velto#kindergarten", true}, Case{"org-1.a#app_2", true}, Case{"", false},
                          Case{"veltokindergarten", false}, Case{"#app", false}, Case{"org#", false},
                          Case{"org#app#x", false}, Case{"org #app", false}, Case{"org/x#app", false}}) {
        auto error = Quorvix::sharedInstance()->registerSDKWithAppKey(c.key, "cert", {{QUORVIX_CONFIG_ENABLECONSOLELOGGER, false}});
        if (c.valid) {
            EXPECT_EQ(error, nullptr) << c.key;
            EXPECT_EQ(QKConfigManager::shareManager().appkey(), c.key);
        } else {
            // An assertion that stops the test, because the next lines dereference the error.
            ASSERT_NE(error, nullptr) << c.key;
            EXPECT_EQ(error->errorCode(), QKErrorInvalidAppKey);
            EXPECT_FALSE(error->description().empty());
        }
    }
    // A refused key leaves the last good registration in force.
    EXPECT_EQ(QKConfigManager::shareManager().appkey(), "org-1.a#app_2");
    // The URL form of the key has '/' in place of '#'.
    EXPECT_EQ(QKConfigManager::shareManager().urlAppkey(), "org-1.a/app_2");
    EXPECT_EQ(QKConfigManager::shareManager().sdkConfig().apnsCertName, "cert");
    EXPECT_FALSE(Quorvix::sharedInstance()->sdkVersion().empty());
}

// Covers a full set of parameters, then refusals in the order the checks run, then an address that
// is accepted but unusable.
TEST(QuorvixRegistrationTest, PrivateServerFixesTheHosts) {
    chatsim::ChatCoreFixture sim;
    auto error = Quorvix::sharedInstance()->registerPrivateServerWithParams(
        {{QUORVIX_APPKEY, "velto#kindergarten"}, {QUORVIX_APNSCERTNAME, "c"},
         {QUORVIX_API_ADDRESS, sim.rest->baseUrl()}, {QUORVIX_IM_ADDRESS, "127.0.0.1"}, {QUORVIX_IM_PORT, 5333},
         {QUORVIX_CHAT_DOMAIN, "chat.local"}, {QUORVIX_GROUP_DOMAIN, "conference.chat.local"}});
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(QKHostManager::shareManager().restBaseUrl(), sim.rest->baseUrl());
    // The port given in the parameters must win over the default of 443.
    EXPECT_EQ(QKHostManager::shareManager().activeImHost()->port, 5333);
    // No host list was asked for.
    for (const auto& record : sim.rest->requests()) EXPECT_NE(record.path, "/config/hosts");

    auto refused = Quorvix::sharedInstance()->registerPrivateServerWithParams({{QUORVIX_APPKEY, "bad"}});
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->errorCode(), QKErrorInvalidAppKey);
    // "a#b" is the shortest valid key, with one character on each side, so it passes the key check
    // and the missing addresses decide the error.
    refused = Quorvix::sharedInstance()->registerPrivateServerWithParams({{QUORVIX_APPKEY, "a#b"}});
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->errorCode(), QKErrorIllegalURI);
    // A malformed address gives no host, not a crash.
    ASSERT_EQ(Quorvix::sharedInstance()->registerPrivateServerWithParams(
                  {{QUORVIX_APPKEY, "a#b"}, {QUORVIX_API_ADDRESS, "http://host:port"}, {QUORVIX_IM_ADDRESS, "im"}}),
              nullptr);
    EXPECT_EQ(QKHostManager::shareManager().restBaseUrl(), "");
}

// An error made from a code alone finds its own text, while a second argument names the table
// entry to use. That is how code 1009 gets the backup text.
TEST(QKErrorTest, DescriptionsComeFromTheStringTable) {
    EXPECT_EQ(QKError::errorWithCode(QKErrorNotLogin)->description(), "未登录");
    EXPECT_EQ(QKError::errorWithCode(QKErrorServerTimeout, "QKErrorServerTimeout")->description(), "连接超时");
    auto error = QKError::errorWithCode(1009, "QKErrorTooManyOperations_Backup");
    EXPECT_EQ(error->errorCode(), 1009);
    EXPECT_EQ(error->description(), "正在备份");
    error->setErrorCode(1004);
    error->setDescription("x");
    EXPECT_EQ(error->errorCode(), 1004);
    EXPECT_EQ(error->description(), "x");
    // A key without an entry stands for itself.
    EXPECT_EQ(QKError::errorWithCode(1, "NoSuchKey")->description(), "NoSuchKey");
}

// Records what the library asks of the application and of the stream.
class FakeApplication : public QKApplication {
public:
    // Keeps the block instead of running it, so the test decides when the background time is over.
    // The fixed id 42 lets endBackgroundTask() count only calls that hand back the id given here.
    TaskId beginBackgroundTask(std::function<void()> expiration) override {
        std::lock_guard lock(mutex);
        this->expiration = std::move(expiration);
        ++begun;
        return 42;
    }
    void endBackgroundTask(TaskId task) override {
        std::lock_guard lock(mutex);
        if (task == 42) ++ended;
    }
    std::mutex mutex;
    std::function<void()> expiration;
    int begun = 0;
    int ended = 0;
};

// The members are atomic because reconnect() is called from the chat queue while the test thread
// polls the counters. Connecting and disconnecting flip the flag that the foreground code checks
// before it reconnects.
class FakeStream : public QKStreamConnection {
public:
    bool isConnected() const override { return connected; }
    void disconnect() override { connected = false; ++disconnects; }
    void reconnect() override { connected = true; ++reconnects; }
    void clearSendState() override { ++clears; }
    std::atomic<bool> connected{true};
    std::atomic<int> disconnects{0}, reconnects{0}, clears{0};
};

// Uses a virtual clock, so the reconnect delay passes only when the test advances it. The one
// second is the default taken when the deployment sets no other value.
TEST(QuorvixLifecycleTest, BackgroundTaskThenReconnectOneSecondAfterReturning) {
    platform::ScopedVirtualClock clock;
    chatsim::ChatCoreFixture sim;
    auto quorvix = Quorvix::sharedInstance();
    auto manager = quorvix->chatManager();
    auto stream = std::make_shared<FakeStream>();
    manager->setStreamConnection(stream, qkLibraryKey());
    manager->setLoginState(QKLoginStateLoggedIn, qkLibraryKey());
    FakeApplication application;

    quorvix->applicationDidEnterBackground(&application);
    quorvix->applicationDidEnterBackground(&application);  // one task at a time
    EXPECT_EQ(application.begun, 1);
    // Called without holding the fake's mutex, since the block comes back into
    // endBackgroundTask(), which locks it.
    application.expiration();
    EXPECT_EQ(stream->disconnects, 1);
    // The expiration block must end the task itself; nobody has returned to the foreground yet.
    EXPECT_EQ(application.ended, 1);

    quorvix->applicationWillEnterForeground(&application);
    // At 0.9 of 1.0 seconds nothing may have happened; the further 0.1 below makes the reconnect
    // due. It is then awaited, because it runs on the chat queue and not on this thread.
    clock->advance(platform::seconds(0.9));
    platform::RunLoop::main().drain();
    EXPECT_EQ(stream->reconnects, 0);
    clock->advance(platform::seconds(0.1));
    EXPECT_TRUE(platform::pumpUntil([&] { return stream->reconnects == 1; }, 5s));

    // Logged out: no reconnect.
    stream->connected = false;
    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    quorvix->applicationWillEnterForeground(&application);
    clock->advance(platform::seconds(2));
    // Waits for work already on the chat queue, so a reconnect queued by mistake would be counted
    // before the check below.
    manager->chatQueue()->sync([] {});
    EXPECT_EQ(stream->reconnects, 1);

    quorvix->applicationWillTerminate(&application);
    EXPECT_EQ(stream->clears, 1);
    // The chat manager outlives this test, so the fake stream is taken out again.
    manager->setStreamConnection(nullptr, qkLibraryKey());
}

class StateListener : public QKChatManagerDelegate, public platform::EventRecorder<QKConnectionState> {
public:
    void didConnectionStateChanged(QKConnectionState state) override { add(state); }
};

// Drives a simulated network through Wi-Fi, none, 3G, Wi-Fi and none, and expects only the changes
// between reachable and unreachable to be reported.
TEST(QKDeviceManagerTest, ReportsTheNetworkGoingAndComingBack) {
    platform::Reachability reachability;
    reachability.setSimulatedStatus(platform::ReachabilityStatus::wifi());
    auto& device = QKDeviceManager::sharedInstance();
    device.startMonitoring(&reachability);
    auto listener = std::make_shared<StateListener>();
    auto manager = QKChatManager::sharedInstance();
    manager->addDelegate(listener, nullptr);

    EXPECT_EQ(device.networkType(), QKNetworkTypeWiFi);
    reachability.setSimulatedStatus(platform::ReachabilityStatus::notReachable());
    // Each report is awaited before the next change, so the recorded order can be compared
    // exactly.
    ASSERT_TRUE(listener->waitForCount(1));
    EXPECT_FALSE(device.isNetworkReachable());
    reachability.setSimulatedStatus(platform::ReachabilityStatus::cellularNetwork(platform::CellularGeneration::g3));
    ASSERT_TRUE(listener->waitForCount(2));
    EXPECT_EQ(device.networkType(), QKNetworkType3G);
    // A change between kinds of network is no connection change.
    reachability.setSimulatedStatus(platform::ReachabilityStatus::wifi());
    // The step from 3G to Wi-Fi must add no entry. If it did, the third entry would be a second
    // "connected" and the comparison below would fail.
    reachability.setSimulatedStatus(platform::ReachabilityStatus::notReachable());
    ASSERT_TRUE(listener->waitForCount(3));
    EXPECT_EQ(listener->snapshot(), (std::vector<QKConnectionState>{QKConnectionDisconnected, QKConnectionConnected,
                                                                QKConnectionDisconnected}));
    manager->removeDelegate(listener.get());
    // Monitoring was started on the local reachability object, so it must stop before that object
    // goes out of scope.
    device.stopMonitoring();
}

}  // namespace

namespace {

// Records 0 for a null error, so a successful binding can be told from a failure by its number.
class BindListener : public QKChatManagerDelegate, public platform::EventRecorder<int> {
public:
    void didBindDeviceWithError(const QKErrorPtr& error) override { add(error ? error->errorCode() : 0); }
};

// Sends the same token twice, first logged out and then logged in, and expects the server side to
// hold it only after the second call.
TEST(QuorvixPushForwardingTest, TheDeviceTokenIsBoundAndTheResultReachesListeners) {
    chatsim::ChatCoreFixture sim;
    sim.loginAs("anna", "pw");
    auto quorvix = Quorvix::sharedInstance();
    auto manager = quorvix->chatManager();
    auto listener = std::make_shared<BindListener>();
    manager->addDelegate(listener, nullptr);

    // Logged out: the token is kept, nothing is bound yet.
    quorvix->didRegisterForRemoteNotificationsWithDeviceToken(nullptr, "0a1b2c");
    EXPECT_TRUE(sim.state->user("anna")->deviceTokens.empty());

    // The state is set by hand because the token is bound only when the manager reports a login.
    manager->setLoginState(QKLoginStateLoggedIn, qkLibraryKey());
    quorvix->didRegisterForRemoteNotificationsWithDeviceToken(nullptr, "0a1b2c");
    ASSERT_TRUE(listener->waitForCount(1));
    EXPECT_EQ(listener->snapshot()[0], 0);
    EXPECT_EQ(sim.state->user("anna")->deviceTokens, std::set<std::string>{"0a1b2c"});

    // A null error must be accepted too: the listeners still get the fixed registration failure
    // code.
    quorvix->didFailToRegisterForRemoteNotificationsWithError(nullptr, nullptr);
    ASSERT_TRUE(listener->waitForCount(2));
    EXPECT_EQ(listener->snapshot()[1], QKErrorServerAPNSRegistrationFailure);

    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    manager->removeDelegate(listener.get());
    // Empties the token in the shared push manager, which would otherwise keep it for later tests.
    quorvix->pushManager().setDeviceToken("");
}

TEST(QuorvixLaunchTest, StartsTheAutomaticLoginOnlyWhenItIsOn) {
    chatsim::ChatCoreFixture sim;
    auto quorvix = Quorvix::sharedInstance();
    int starts = 0;
    // Replaces the starter installed by the constructor. The lambda refers to the local counter,
    // so it must be removed before the test returns, as happens at the end.
    quorvix->setAutoLoginStarter([&] { ++starts; }, qkLibraryKey());
    quorvix->didFinishLaunchingWithOptions(nullptr, nullptr);
    EXPECT_EQ(starts, 0);

    auto manager = quorvix->chatManager();
    QKConfigManager::shareManager().setLoginInfo("anna", "pw");
    // The option is switched on while an account is logged in. Then the state and the login info
    // are cleared, so the second launch has no current login to read it from.
    manager->setLoginState(QKLoginStateLoggedIn, qkLibraryKey());
    manager->setIsAutoLoginEnabled(true);
    manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
    QKConfigManager::shareManager().clearLoginInfo();
    quorvix->didFinishLaunchingWithOptions(nullptr, nullptr);  // the last account has it on
    EXPECT_EQ(starts, 1);
    quorvix->setAutoLoginStarter(nullptr, qkLibraryKey());
    // Each launch call above also started network monitoring, so it is stopped here.
    QKDeviceManager::sharedInstance().stopMonitoring();
}

TEST(QKChatManagerTest, ChatQueueWorkRunsInPlaceWhenAlreadyThere) {
    auto manager = QKChatManager::sharedInstance();
    EXPECT_FALSE(manager->isOnChatQueue());
    EXPECT_EQ(manager->chatQueue()->label(), "chat_queue");
    EXPECT_EQ(manager->sendMessageQueue()->kind(), platform::DispatchQueue::Kind::concurrent);
    bool inner = false;
    // The outer call moves to the chat queue; the inner one is already there and must run
    // directly, before the outer call returns. That is why a plain bool is enough for the result.
    manager->runOnChatQueueSync([&] {
        EXPECT_TRUE(manager->isOnChatQueue());
        manager->runOnChatQueueSync([&] { inner = true; });  // would deadlock if it dispatched
    });
    EXPECT_TRUE(inner);
    // There is no fixture here, so these expectations also depend on earlier tests having left the
    // shared manager logged out.
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_TRUE(manager->loginInfo().is_null());
    EXPECT_FALSE(manager->shouldSendDeliveryNotification());
    manager->enableDeliveryNotification();
    EXPECT_TRUE(manager->shouldSendDeliveryNotification());
    // Switches the option back off, matching the state the test found.
    manager->disableDeliveryNotification();
}

}  // namespace
