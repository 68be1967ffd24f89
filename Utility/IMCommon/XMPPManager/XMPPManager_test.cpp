/*
 * Drives a connection manager through login, failover, loss of connection, back-off and forced
 * logout against a simulated server on 127.0.0.1. A recording delegate turns callbacks into short
 * strings in one log, and the tests pump the run loop until an expected string or login state
 * appears, then check what the manager holds. Tests about retries use a virtual clock, so a wait
 * passes only when the test advances it. The tests of the delay formula, the deployment settings
 * and error stanzas need no server.
 */
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

#include <gtest/gtest.h>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"

#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"

namespace {

// Records callbacks as strings so that tests can wait for them by name. The mutex lets callbacks
// and the test body touch the log from different threads. The log is not cleared, so an event once
// seen stays seen: a test that logs in twice has to wait for something else the second time.
class Events : public XMPPDelegate {
public:
    void didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo info, XMPPStreamError error) override {
        add(error ? "login-failed:" + error.describe() : "login:" + info.jid + "/" + info.resource);
    }
    void xmppWillReconnect() override { add("will-reconnect"); }
    void xmppDidReconnect() override { add("did-reconnect"); }
    void xmppDidDisconnect() override { add("disconnect"); }
    void xmppDidFailToReconnect(XMPPStreamError error) override {
        // A refusal of the credentials gets a fixed string, because the manager must stop retrying
        // after it. Other failures carry their description.
        add(error.kind == XMPPStreamError::Kind::authentication ? "reconnect-refused" : "reconnect-failed:" + error.describe());
    }
    void didLoginFromOtherDevice() override { add("other-device"); }
    void didRemovedFromServer() override { add("removed"); }

    void add(const std::string& event) {
        std::lock_guard lock(mutex);
        log.push_back(event);
    }
    bool has(const std::string& event) {
        std::lock_guard lock(mutex);
        return std::find(log.begin(), log.end(), event) != log.end();
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return log;
    }
    std::mutex mutex;
    std::vector<std::string> log;
};

class XMPPManagerTest : public ::testing::Test {
protected:
    // The settings are completed before create receives them. With no jitter the delays are
    // exactly 1 and 2 seconds, which the back-off test compares with ==.
    void SetUp() override {
        accounts->addAccount("alice", "secret");
        settings.stream.trustStoreFile = server->caFile();
        settings.reconnectJitter = 0;
        manager = XMPPManager::create(settings);
        manager->addDelegate(events, nullptr);
    }

    // An empty list means the simulated server alone. Its port is known only once the server
    // exists, so it is filled in here.
    void login(std::vector<XMPPHost> hosts = {}) {
        if (hosts.empty()) hosts = {{"127.0.0.1", server->port()}};
        manager->loginWithJID(*XMPPJID::parse("alice@chat.test/phone"), "secret", hosts);
    }

    // Members are built in this order and destroyed in reverse: the server needs the accounts in
    // its constructor, and the fixture lets go of the manager before the server.
    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    std::unique_ptr<XmppSimServer> server = std::make_unique<XmppSimServer>(accounts, XmppSimServer::Options{});
    XMPPManagerSettings settings;
    std::shared_ptr<XMPPManager> manager;
    std::shared_ptr<Events> events = std::make_shared<Events>();
};

// The delay is the base doubled once per attempt, then capped, then shortened by up to half.
// Attempt 3 with random 0.5 gives 8 s less a quarter, so 6. Attempt 6 would be 64 s and is cut to
// 60. Attempt 10 with random 1.0 gives 30, which shows that the jitter is applied after the cap:
// 1024 s halved first would still have been cut to 60.
TEST(XMPPReconnectDelay, DoublesUpToTheCapAndJittersDownwards) {
    XMPPManagerSettings settings;  // 1 s, capped at 60 s, up to half shorter
    struct Case {
        int attempt;
        double random;
        double expected;
    };
    const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {5, 0, 32}, {6, 0, 60}, {40, 0, 60},
                          {0, 0.999999, 0.5}, {3, 0.5, 6}, {10, 1.0, 30}};
    for (const auto& testCase : cases) {
        // The tolerance is needed for random 0.999999, which gives 0.5000005 rather than 0.5.
        EXPECT_NEAR(XMPPReconnectDelay(settings, testCase.attempt, testCase.random), testCase.expected, 1e-5)
            << testCase.attempt << " " << testCase.random;
    }
}

// The six values all differ, so a setting read into the wrong field makes an expectation fail. The
// overrides are scoped objects and must still be alive when fromDeployment reads them.
TEST(XMPPManagerSettings, EveryWaitIsADeploymentSetting) {
    platform::ScopedSetting connect("chat.waits.xmppConnectSeconds", 7);
    platform::ScopedSetting keepAlive("chat.waits.xmppKeepAliveSeconds", 45);
    platform::ScopedSetting ping("chat.waits.xmppPingSeconds", 9);
    platform::ScopedSetting request("chat.waits.xmppRequestSeconds", 11);
    platform::ScopedSetting base("chat.waits.xmppReconnectBaseSeconds", 2);
    platform::ScopedSetting cap("chat.waits.xmppReconnectMaxSeconds", 30);
    auto settings = XMPPManagerSettings::fromDeployment();
    EXPECT_EQ(settings.stream.connectTimeout, 7);
    EXPECT_EQ(settings.stream.keepAliveInterval, 45);
    EXPECT_EQ(settings.stream.pingTimeout, 9);
    EXPECT_EQ(settings.stream.requestTimeout, 11);
    EXPECT_EQ(settings.reconnectBaseDelay, 2);
    EXPECT_EQ(settings.reconnectMaxDelay, 30);
}

TEST_F(XMPPManagerTest, FirstLoginReportsTheBoundSession) {
    login();
    ASSERT_TRUE(platform::pumpUntil([&] { return events->has("login:alice@chat.test/phone"); }));
    EXPECT_EQ(manager->loginState(), XMPPManager::kLoggedIn);
    EXPECT_TRUE(manager->isConnected());
    EXPECT_TRUE(manager->isSentFromMyself("alice@chat.test"));
    EXPECT_FALSE(manager->isSentFromMyself("bob@chat.test"));

    // A deliberate logoff must not look like a lost connection: the login info is gone and no
    // reconnect is scheduled.
    manager->logoff();
    ASSERT_TRUE(platform::pumpUntil([&] { return events->has("disconnect"); }));
    EXPECT_EQ(manager->loginState(), XMPPManager::kNotLoggedIn);
    EXPECT_FALSE(manager->loginInfo());
    EXPECT_FALSE(manager->pendingReconnectDelay());
}

TEST_F(XMPPManagerTest, FailsOverToTheNextHostAndReportsAWrongPassword) {
    // The first host is one where no server is expected to answer, so the login can only succeed
    // by moving on to the second.
    login({{"127.0.0.1", 1}, {"127.0.0.1", server->port()}});
    ASSERT_TRUE(platform::pumpUntil([&] { return events->has("login:alice@chat.test/phone"); }));
    manager->logoff();
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->loginState() == XMPPManager::kNotLoggedIn; }));

    // Adding the account again replaces its password on the server, while login() still sends the
    // old one.
    accounts->addAccount("alice", "changed");
    login();
    ASSERT_TRUE(platform::pumpUntil([&] { return events->has("login-failed:authentication: not-authorized"); }));
    EXPECT_EQ(manager->loginState(), XMPPManager::kNotLoggedIn);
}

TEST_F(XMPPManagerTest, ReconnectsWithBackOffAndFlushesPendingChatsBeforeReporting) {
    platform::ScopedVirtualClock clock;
    manager->setReconnectHandler([&] { events->add("handle-reconnect"); });
    login();
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->loginState() == XMPPManager::kLoggedIn; }));

    // Refusing has to begin before the connections are dropped, or the first retry could succeed
    // and the doubled delay would never be seen.
    server->setRefusing(true);
    server->dropAll();
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->pendingReconnectDelay() == 1.0; }));
    clock->advance(platform::seconds(1));  // refused: the next wait doubles
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->pendingReconnectDelay() == 2.0; }));
    EXPECT_EQ(manager->loginState(), XMPPManager::kReconnecting);

    server->setRefusing(false);
    clock->advance(platform::seconds(2));
    ASSERT_TRUE(platform::pumpUntil([&] { return events->has("did-reconnect"); }));
    EXPECT_EQ(manager->loginState(), XMPPManager::kLoggedIn);
    auto log = events->snapshot();
    // Gives the position of the first occurrence. A missing event gets the size of the log, which
    // is beyond every recorded one, so the chain of comparisons below fails if a step was skipped.
    auto at = [&](const std::string& event) { return std::find(log.begin(), log.end(), event) - log.begin(); };
    EXPECT_LT(at("disconnect"), at("will-reconnect"));
    EXPECT_LT(at("will-reconnect"), at("handle-reconnect"));
    EXPECT_LT(at("handle-reconnect"), at("did-reconnect"));
}

// The password changes while the session is up, which does no harm until the connection drops. The
// retry after 1 s then fails authentication, and since the same password cannot succeed later, the
// manager gives up instead of backing off.
TEST_F(XMPPManagerTest, ARefusedReconnectStopsRetryingAndIsReported) {
    platform::ScopedVirtualClock clock;
    login();
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->loginState() == XMPPManager::kLoggedIn; }));

    accounts->addAccount("alice", "changed elsewhere");
    server->dropAll();
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->pendingReconnectDelay().has_value(); }));
    clock->advance(platform::seconds(1));
    ASSERT_TRUE(platform::pumpUntil([&] { return events->has("reconnect-refused"); }));
    EXPECT_EQ(manager->loginState(), XMPPManager::kNotLoggedIn);
    EXPECT_FALSE(manager->pendingReconnectDelay());
    // 120 s is twice the longest back-off, so a leftover retry would have fired by now. The two
    // connections are the first login and the refused retry.
    clock->advance(platform::seconds(120));  // no retry is left behind
    EXPECT_EQ(server->connectionCount(), 2);
    EXPECT_FALSE(events->has("did-reconnect"));
}

// The clock is not advanced before did-reconnect is seen, so the new connection can only come from
// reconnectNow and not from the timer.
TEST_F(XMPPManagerTest, ReconnectNowSkipsThePendingBackOff) {
    platform::ScopedVirtualClock clock;
    login();
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->loginState() == XMPPManager::kLoggedIn; }));
    server->dropAll();
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->pendingReconnectDelay().has_value(); }));
    manager->reconnectNow();  // e.g. back in the foreground
    ASSERT_TRUE(platform::pumpUntil([&] { return events->has("did-reconnect"); }));
    EXPECT_FALSE(manager->pendingReconnectDelay());
    // The abandoned wait was 1 s, so a timer still armed would fire here and raise the count to 3.
    clock->advance(platform::seconds(1));  // the abandoned back-off does nothing
    EXPECT_EQ(server->connectionCount(), 2);
}

// Both cases run on one manager, which also shows that it can log in again after being forced out.
// Each waits for its own event string, so what the first case left in the log cannot satisfy the
// second.
TEST_F(XMPPManagerTest, AnotherDeviceOrARemovedAccountEndsTheLoginWithoutReconnecting) {
    struct Case {
        const char* event;
        std::function<void()> act;
    };
    // Declared outside the lambda so that the second session stays connected after act() returns,
    // until the event has been seen. It is released at the end of each pass.
    std::shared_ptr<XMPPStream> intruder;
    const Case cases[] = {
        {"other-device",
         [&] {
             XMPPStreamSettings other = settings.stream;
             other.hostName = "127.0.0.1";
             other.hostPort = server->port();
             intruder = XMPPStream::create(other);
             intruder->connect(*XMPPJID::parse("alice@chat.test/pad"), "secret");
         }},
        {"removed", [&] { server->kickRemovedAccount("alice"); }},
    };
    for (const auto& testCase : cases) {
        login();
        ASSERT_TRUE(platform::pumpUntil([&] { return manager->loginState() == XMPPManager::kLoggedIn; }));
        testCase.act();
        ASSERT_TRUE(platform::pumpUntil([&] { return events->has(testCase.event); })) << testCase.event;
        EXPECT_EQ(manager->loginState(), XMPPManager::kNotLoggedIn);
        EXPECT_FALSE(manager->pendingReconnectDelay());
        intruder.reset();
    }
}

// A stanza that is not of type error gives no value at all. One of type error without an error
// child still gives a result, with code 0 and no text.
TEST(XMPPManagerErrors, ReadsTheCodeAndTextOfErrorStanzas) {
    auto stanza = XMPPElement::make("message", "jabber:client");
    EXPECT_FALSE(XMPPManager::errorWithXMPPMessage(stanza));
    stanza->setAttribute("type", "error");
    EXPECT_EQ(XMPPManager::errorWithXMPPMessage(stanza), std::make_pair(0, std::string()));
    auto error = stanza->addChild("error");
    error->setAttribute("code", "408");
    error->addChild("text", "urn:ietf:params:xml:ns:xmpp-stanzas")->setText("sensitive");
    EXPECT_EQ(XMPPManager::errorWithXMPPMessage(stanza), std::make_pair(408, std::string("sensitive")));
    // A code that is not a number reads as 0 instead of making the whole result empty.
    error->setAttribute("code", "x1");
    EXPECT_EQ(XMPPManager::errorWithXMPPMessage(stanza)->first, 0);
}

}  // namespace
