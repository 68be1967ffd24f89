/*
 * Exercises the chat manager's login, logoff, reconnect and account events over real loopback
 * sockets, with one simulator for the REST side and another for the XMPP stream. The fixture joins
 * the shared chat manager to an XMPP manager of its own, and listener callbacks become text
 * entries that the tests can wait for. Because the chat manager outlives each test, what the
 * fixture sets on it has to be undone afterwards. The facade test needs no stream login: it
 * installs the shared connection, raises XMPP delegate events by hand and checks how they reach a
 * chat manager listener.
 */
#include "ChatService/XMPPConnection/QKXMPPStreamConnection.h"

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/internal/QKChatXmppEvents.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "ChatService/Quorvix.h"
#include "ChatService/Stanzas/XMPPManagerChat.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Net/Reachability.h"
#include "Testing/ChatTestKit/ChatCoreFixture.h"
#include "Testing/testkit/EventRecorder.h"
#include "Testing/XmppSim/XmppSimAccounts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

namespace {

using namespace std::chrono_literals;
namespace pj = platform::json;

// Turns listener callbacks into text entries, so that a test can wait for an event by its text and
// compare the order in which several arrived.
class Events : public QKChatManagerDelegate, public platform::EventRecorder<std::string> {
public:
    void didLoginFromOtherDevice() override { add("otherDevice"); }
    void didRemovedFromServer() override { add("removed"); }
    void willAutoReconnect() override { add("willReconnect"); }
    void didAutoReconnectFinishedWithError(const QKErrorPtr& error) override {
        // The code is part of the entry, so a test waits for one particular failure: an error with
        // code 7 becomes "reconnectFailed:7", while a null error means success and becomes
        // "reconnected".
        add(error ? "reconnectFailed:" + std::to_string(error->errorCode()) : "reconnected");
    }
    // Reconnects go through the back-off of the stream on real sockets: a longer wait.
    bool waitFor(const std::string& entry) { return EventRecorder::waitFor(entry, 20s); }
};

// The chat manager's login against the REST simulator and the XMPP simulator on loopback.
class XMPPLoginTest : public ::testing::Test {
protected:
    XMPPLoginTest() {
        platform::Reachability::shared().setSimulatedStatus(platform::ReachabilityStatus::wifi());
        // The REST side and the stream keep separate accounts, and a login passes through both.
        // They start with the same password, so a test can make one side refuse by changing it
        // there alone.
        sim.state->addUser("anna", "secret-pw");
        accounts->addAccount(streamUser, "secret-pw");
        // The chat host is learned from the REST side, so the simulator has to hand out the port
        // that the stream server really listens on.
        sim.rest->setImHost("127.0.0.1", server->port());
        // The stream must trust the simulator's own certificate authority for its TLS handshake to
        // succeed.
        settings.stream.trustStoreFile = server->caFile();
        settings.stream.connectTimeout = 2.0;
        // A short base delay without jitter keeps the reconnect tests quick and their timing even.
        settings.reconnectBaseDelay = 0.05;
        settings.reconnectJitter = 0;
        // The settings are handed over here, so they must be complete by now; a test that alters
        // them later has to call setSettings, as the TLS test does.
        xmpp = XMPPManager::create(settings);
        connection = QKXMPPStreamConnection::create(xmpp, manager);
        // The manager is shared by the whole process, so its state is set explicitly rather than
        // taken from whatever ran before.
        manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        manager->setStreamConnection(connection, qkLibraryKey());
        QKChatManager::LoginHooks hooks;
        // Records the hook in the same list as the listener events, which lets a test compare
        // their order. It captures the fixture, so it must not stay installed after the fixture is
        // gone.
        hooks.handleReconnect = [this] { events->add("handleReconnect"); };
        manager->setLoginHooks(hooks, qkLibraryKey());
        manager->addDelegate(events, nullptr);
    }
    // Undoes the constructor's work on the shared objects. The recorder is detached before the
    // logoff, so teardown adds no listener events to it.
    ~XMPPLoginTest() override {
        manager->removeDelegate(events.get());
        xmpp->logoff();
        manager->setStreamConnection(nullptr, qkLibraryKey());
        // Drops the hook that captured this fixture; the shared manager would otherwise keep a
        // dangling pointer to it.
        manager->setLoginHooks({}, qkLibraryKey());
        manager->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        DXDBManager::sharedInstance().closeDatabase();
        QKPushManager::sharedInstance().clear();
        platform::Reachability::shared().clearSimulatedStatus();
    }

    // Runs the whole login and hands back its error, where null means success. The user is fixed,
    // so tests vary the password or the simulators instead.
    QKErrorPtr login(const std::string& password = "secret-pw") {
        QKErrorPtr error;
        manager->loginWithUsername("anna", password, &error);
        return error;
    }

    // Members are initialised in the order of declaration: the stream user and the server read
    // sim.state, and the server takes the accounts, so those must stay above them.
    chatsim::ChatCoreFixture sim;
    // The stream account of REST user "anna": the chat service's users are "<app key>_<user>".
    const std::string streamUser = sim.state->appKey() + "_anna";
    // Shared with the server, so a password changed or an account removed during a test counts for
    // later logins. The TLS test gives the same accounts to a second server.
    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    std::unique_ptr<XmppSimServer> server = std::make_unique<XmppSimServer>(
        accounts, XmppSimServer::Options{.domain = sim.state->chatDomain()});
    XMPPManagerSettings settings;
    std::shared_ptr<XMPPManager> xmpp;
    std::shared_ptr<QKChatManager> manager = QKChatManager::sharedInstance();
    std::shared_ptr<QKXMPPStreamConnection> connection;
    std::shared_ptr<Events> events = std::make_shared<Events>();
};

TEST_F(XMPPLoginTest, LogsInOverTheStreamAndLogsOff) {
    auto error = login();
    ASSERT_EQ(error, nullptr) << error->errorCode();
    EXPECT_TRUE(manager->isLoggedIn());
    EXPECT_TRUE(manager->isConnected());
    EXPECT_EQ(server->sessionCount(), 1);
    auto info = QKConfigManager::shareManager().loginInfo();
    // The stored address is the bare one, user and domain without a resource.
    EXPECT_EQ(pj::string(info, "jid"), streamUser + "@" + sim.state->chatDomain());

    QKErrorPtr logoffError;
    // Logging off returns the information of the login that just ended, which is why the user name
    // can still be checked here.
    auto last = manager->logoffWithUnbindDeviceToken(false, &logoffError);
    EXPECT_EQ(logoffError, nullptr);
    EXPECT_EQ(pj::string(last, "username"), "anna");
    // The server may notice the end of the session after the logoff has returned, so its count is
    // polled for up to ten seconds instead of being read once.
    EXPECT_TRUE(platform::pumpUntil([&] { return server->sessionCount() == 0; }, 10s));
    EXPECT_FALSE(manager->isConnected());
}

TEST(QKXMPPStreamConnectionSettings, TheLoginWaitIsADeploymentSetting) {
    EXPECT_EQ(QKXMPPStreamConnectionSettings::fromDeployment().loginWaitSeconds, 60.0);
    // The override is set after a first read, so this also shows that fromDeployment looks the
    // value up on each call and keeps no earlier result.
    platform::ScopedSetting wait("chat.waits.xmppLoginSeconds", 12);
    EXPECT_EQ(QKXMPPStreamConnectionSettings::fromDeployment().loginWaitSeconds, 12.0);
}

// The host list's protocol says how the chat host speaks: "tls" from the first byte.
TEST_F(XMPPLoginTest, ATlsHostOfTheHostListIsSpokenToInTlsFromTheFirstByte) {
    XmppSimServer direct(accounts, XmppSimServer::Options{.domain = sim.state->chatDomain(), .directTls = true});
    // The answer names a plain http REST host and a "tls" chat host, so the protocol entry is what
    // tells the client to start TLS at once on the second server's port.
    sim.rest->setHostListAnswer(
        {{"rest", platform::Json::array({{{"protocol", "http"}, {"domain", "127.0.0.1"}, {"ip", "127.0.0.1"},
                                          {"port", sim.rest->port()}}})},
         {"im", platform::Json::array({{{"protocol", "tls"}, {"domain", "127.0.0.1"}, {"ip", "127.0.0.1"},
                                        {"port", direct.port()}}})}});
    // The second server has a certificate file of its own, and the manager was created with the
    // first one's, so the changed settings must be passed on before the login.
    settings.stream.trustStoreFile = direct.caFile();
    xmpp->setSettings(settings);
    auto error = login();
    ASSERT_EQ(error, nullptr) << error->errorCode();
    EXPECT_EQ(direct.sessionCount(), 1);
    // No session on the fixture's server proves that the host list decided where the stream went.
    EXPECT_EQ(server->sessionCount(), 0);
    EXPECT_TRUE(xmpp->xmppStream()->isSecure());
}

// Takes one manager through three failing logins in a row: a wrong password, a server that refuses
// connections and a server that stalls. Each must end with its own library code.
TEST_F(XMPPLoginTest, StreamRefusalsBecomeLibraryCodes) {
    // The chat server knows another password than the REST side.
    accounts->addAccount(streamUser, "other");
    auto error = login();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerAuthenticationFailure);
    // A failed login has to return to this state, or the next attempt would not start from a clean
    // one.
    EXPECT_EQ(manager->loginState(), QKLoginStateNotLoggedIn);

    // With the right password back in place, the next failure can come only from the refused
    // connection.
    accounts->addAccount(streamUser, "secret-pw");
    server->setRefusing(true);
    error = login();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerNotReachable);
    // Refusing is switched off first, so that the third login meets the stall and not another
    // refusal.
    server->setRefusing(false);

    server->setStalled(true);
    error = login();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorServerTimeout);
    EXPECT_EQ(manager->loginState(), QKLoginStateNotLoggedIn);
}

TEST_F(XMPPLoginTest, ConflictRemovalAndReconnectReachTheListeners) {
    ASSERT_EQ(login(), nullptr);
    // Cuts the connection from the server's side while the client is logged in, which is what
    // starts the automatic reconnect.
    server->dropAll();
    ASSERT_TRUE(events->waitFor("reconnected"));
    auto entries = events->snapshot();
    // Gives the position of the first matching entry. A missing one yields the size of the list,
    // so an absent "willReconnect" fails the comparison below instead of passing unnoticed. With
    // the order willReconnect, handleReconnect, reconnected the positions are 0, 1 and 2.
    auto at = [&](const std::string& entry) { return std::find(entries.begin(), entries.end(), entry) - entries.begin(); };
    EXPECT_LT(at("willReconnect"), at("reconnected"));
    EXPECT_LT(at("handleReconnect"), at("reconnected"));

    // The same account logs in elsewhere.
    auto other = XMPPManager::create(settings);
    // The resource "tablet" differs from the connection's default "mobile", so the notice is
    // expected even though the two full addresses are not the same.
    other->loginWithJID(*XMPPJID::make(streamUser, sim.state->chatDomain(), "tablet"), "secret-pw",
                        {{"127.0.0.1", server->port()}});
    EXPECT_TRUE(events->waitFor("otherDevice"));
    other->logoff();
}

TEST_F(XMPPLoginTest, ARefusedReconnectEndsTheAutomaticReconnectWithItsError) {
    ASSERT_EQ(login(), nullptr);
    // The password changed elsewhere while the connection was away.
    accounts->addAccount(streamUser, "changed");
    server->dropAll();
    // A password refused during a reconnect must carry the same library code as one refused during
    // a login.
    ASSERT_TRUE(events->waitFor("reconnectFailed:" + std::to_string(QKErrorServerAuthenticationFailure)));
    EXPECT_FALSE(manager->isConnected());
    // The XMPP manager itself must have given up the login, not just the chat manager's view of
    // it.
    EXPECT_EQ(xmpp->loginState(), XMPPManager::kNotLoggedIn);
    auto entries = events->snapshot();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "reconnected"), 0);
}

TEST_F(XMPPLoginTest, RemovedAccountIsReported) {
    ASSERT_EQ(login(), nullptr);
    // The account goes first, so the session is ended for an account that no longer exists.
    accounts->removeAccount(streamUser);
    server->kickRemovedAccount(streamUser);
    EXPECT_TRUE(events->waitFor("removed"));
}

}  // namespace

namespace {

// The app and the chat screens reach messaging through the facade's chat manager, wired to the
// stream by the one install call, which also makes every part take the XMPP manager's events.
TEST(QKChatManagerFacadeTest, EveryPartIsReachedThroughTheFacadesChatManager) {
    chatsim::ChatCoreFixture sim;
    auto manager = Quorvix::sharedInstance()->chatManager();
    // Kept from before the install, so that the shared manager can be given back its earlier hooks
    // at the end.
    const auto hooks = manager->loginHooks();
    auto connection = QKXMPPStreamConnection::install();

    auto chat = manager->chat();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->chatManager(), manager);
    EXPECT_EQ(chat->transport(), XMPPManagerChat::sharedInstance());
    EXPECT_EQ(manager->streamConnection(), connection);
    // Every other part, none through a singleton of its own.
    EXPECT_NE(manager->buddies(), nullptr);
    EXPECT_NE(manager->groups(), nullptr);
    EXPECT_NE(manager->chatrooms(), nullptr);
    EXPECT_NE(manager->robots(), nullptr);

    // The XMPP manager's events reach each part through its adapter, and the part's listeners as
    // the library's events (user names and ids, not addresses).
    struct Notices : QKChatManagerDelegate, platform::EventRecorder<std::string> {
        // The arguments are joined into one text, so a single comparison checks the event, the
        // values and their order.
        void didReceiveGroupInvitationFrom(const std::string& g, const std::string& who, const std::string& text) override {
            add("invited " + g + " " + who + " " + text);
        }
        void didReceiveGroupRejectFrom(const std::string& g, const std::string& who, const std::string& text) override {
            add("declined " + g + " " + who + " " + text);
        }
        void didReceiveApplyToJoinGroup(const std::string& g, const std::string& name, const std::string& who,
                                        const std::string& text) override {
            add("applied " + g + " " + name + " " + who + " " + text);
        }
        void didReceiveRejectApplyToJoinGroupFrom(const std::string& who, const std::string& name,
                                                  const std::string& text) override {
            add("refused " + who + " " + name + " " + text);
        }
        void didReceiveAcceptApplyToJoinGroup(const std::string& g, const std::string& name, const QKErrorPtr& e) override {
            // A missing error is written as 0, which keeps the entry's shape the same for success
            // and failure.
            add("accepted " + g + " " + name + " " + std::to_string(e ? e->errorCode() : 0));
        }
        void didReceiveChatroomInvitationFrom(const std::string& c, const std::string& who, const std::string& text) override {
            add("chatroom " + c + " " + who + " " + text);
        }
        void didReceiveBuddyRequest(const std::string& who, const std::optional<std::string>& text) override {
            add("request " + who + " " + text.value_or(""));
        }
        void didAcceptedByBuddy(const std::string& who) override { add("accepted by " + who); }
        void didRejectedByBuddy(const std::string& who) override { add("rejected by " + who); }
    };
    auto notices = std::make_shared<Notices>();
    manager->addDelegate(notices, nullptr);
    // The invitation row expects a notice to the listener, so automatic acceptance is off while
    // the rows run. It is turned on again below because the manager is shared.
    manager->setIsAutoAcceptGroupInvitation(false);
    // Events are raised straight on the delegates of the shared XMPP manager, so no server has to
    // send a stanza.
    const auto& xmpp = XMPPManager::sharedInstance()->delegates();
    const QKUsernameConverter names;
    // The events carry keys in the stream's form, while the expected texts hold the plain "g1" and
    // "bob"; a part that forgot to convert them back would fail its row.
    const auto room = names.groupId2Key("g1");
    const auto bob = names.username2Key("bob");
    const XMPPNoticeError none;
    const struct {
        std::function<void()> event;
        std::string expected;
    } rows[] = {
        {[&] { xmpp.invoke(&XMPPDelegateGroup::didReceiveGroupInvitationFrom, room, bob, std::optional<std::string>("hi"), none); },
         "invited g1 bob hi"},
        {[&] { xmpp.invoke(&XMPPDelegateGroup::didReceiveGroupRejectFrom, room, bob, std::optional<std::string>("no"), none); },
         "declined g1 bob no"},
        {[&] { xmpp.invoke(&XMPPDelegateGroup::didReceiveApplyJoinGroup, room, bob, std::string("Sunflowers"), std::string("me"), none); },
         "applied g1 Sunflowers bob me"},
        {[&] { xmpp.invoke(&XMPPDelegateGroup::didReceiveRejectApplyJoinGroupFrom, bob, std::string("Sunflowers"), std::string("full"), none); },
         "refused bob Sunflowers full"},
        {[&] {
             // The notice's code 403 has to arrive unchanged as the library error's code.
             xmpp.invoke(&XMPPDelegateGroup::didReceiveAcceptApplyJoinGroup, room, bob, std::string("Sunflowers"), bob,
                         XMPPNoticeError{{403, "forbidden"}});
         },
         "accepted g1 Sunflowers 403"},
        {[&] {
             xmpp.invoke(&XMPPDelegateChatroom::didReceiveChatroomInvitationFrom, names.groupId2Key("c1"), bob,
                         std::optional<std::string>("come"), none);
         },
         "chatroom c1 bob come"},
        {[&] { xmpp.invoke(&XMPPDelegateBuddy::xmppDidReceiveBuddyRequest, nullptr, bob, std::optional<std::string>("hello")); },
         "request bob hello"},
        {[&] { xmpp.invoke(&XMPPDelegateBuddy::xmppDidAcceptedByBuddy, nullptr, bob); }, "accepted by bob"},
        {[&] { xmpp.invoke(&XMPPDelegateBuddy::xmppDidRejectedByBuddy, nullptr, bob); }, "rejected by bob"},
    };
    // Each row is waited for before the next is raised, and a failure prints the text that did not
    // arrive.
    for (const auto& row : rows) {
        row.event();
        EXPECT_TRUE(notices->waitFor(row.expected)) << row.expected;
    }
    manager->setIsAutoAcceptGroupInvitation(true);
    manager->removeDelegate(notices.get());

    // The shared XMPP manager outlives this test, so the chat part's adapter is taken off it
    // again.
    XMPPManager::sharedInstance()->removeDelegate(&QKChatManagerChat::XmppEvents::of(*chat));
    manager->setStreamConnection(nullptr, qkLibraryKey());
    manager->setLoginHooks(hooks, qkLibraryKey());
}

}  // namespace
