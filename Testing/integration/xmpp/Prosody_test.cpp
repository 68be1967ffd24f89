/*
 * Checks the XMPP stream and the reconnecting manager against a live Prosody server. For each test
 * the fixture creates two accounts and starts the server; a test then connects clients, and a
 * Recorder attached to each one collects the callbacks. The tests pump the run loop until the
 * recorder holds what they wait for, and only then look at the details.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "Platform/Core/RunLoop.h"
#include "Testing/integration/xmpp/ProsodyFixture.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

// Implements both delegate interfaces, so the same class can listen to a bare stream or to a
// manager. The callbacks append under the mutex, which is not recursive.
class Recorder : public XMPPStreamDelegate, public XMPPDelegate {
public:
    void xmppStreamDidAuthenticate(StreamPtr) override { add("authenticated"); }
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr message) override {
        std::lock_guard lock(mutex);
        messages.push_back(message);
    }
    void didReceivePresence(StreamPtr, XMPPElement::Ptr presence) override {
        std::lock_guard lock(mutex);
        presences.push_back(presence);
    }
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError error) override {
        // add takes the same mutex, so it has to finish before the lock below is taken; the other
        // way round would deadlock.
        add("disconnect:" + error.describe());
        std::lock_guard lock(mutex);
        endings.push_back(error);
    }
    void didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo, XMPPStreamError error) override {
        // Success and failure arrive through the same callback; an error that converts to true
        // means the login failed.
        add(error ? "login-failed" : "login");
    }
    void xmppDidReconnect() override { add("did-reconnect"); }

    void add(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    bool has(const std::string& event) {
        std::lock_guard lock(mutex);
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // Pass one of this recorder's own lists: the lock taken is this recorder's and protects no
    // other.
    std::size_t count(const std::vector<XMPPElement::Ptr>& list) {
        std::lock_guard lock(mutex);
        return list.size();
    }
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<XMPPElement::Ptr> messages;
    std::vector<XMPPElement::Ptr> presences;
    std::vector<XMPPStreamError> endings;
};

class ProsodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so no test meets a null
        // prosody.
        if (!ProsodyFixture::available()) GTEST_SKIP() << "prosody is not installed (/usr/bin/prosody); skipping interop";
        prosody = std::make_unique<ProsodyFixture>();
        prosody->createAccount("alice", "alice pass");
        prosody->createAccount("bob", "bob pass");
        prosody->start();
    }

    // Built anew on each call, so the port is the one the server has at that moment.
    XMPPStreamSettings settings() const {
        XMPPStreamSettings result;
        result.hostName = "127.0.0.1";
        result.hostPort = prosody->port();
        result.trustStoreFile = prosody->caFile();
        return result;
    }

    struct Client {
        std::shared_ptr<XMPPStream> stream;
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    };

    Client login(const std::string& jid, const std::string& password) {
        Client client;
        client.stream = XMPPStream::create(settings());
        // The recorder is attached before connect so that no event of the connection can be
        // missed.
        client.stream->addDelegate(client.recorder, nullptr);
        client.stream->connect(*XMPPJID::parse(jid), password);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. A failed login is therefore recorded, and the caller still gets the
        // client and goes on.
        EXPECT_TRUE(platform::pumpUntil([&] { return client.recorder->has("authenticated"); }))
            << prosody->log();
        return client;
    }

    std::unique_ptr<ProsodyFixture> prosody;
};

XMPPElement::Ptr chat(const std::string& to, const std::string& body) {
    auto message = XMPPElement::make("message", xmppns::kClient);
    message->setAttribute("to", to);
    message->setAttribute("type", "chat");
    message->setAttribute("id", XMPPStream::generateUUID());
    message->addChild("body")->setText(body);
    return message;
}

TEST_F(ProsodyTest, TwoClientsExchangePresenceAndMessagesLiveAndOffline) {
    auto alice = login("alice@localhost/phone", "alice pass");
    EXPECT_TRUE(alice.stream->isSecure());
    EXPECT_EQ(alice.stream->myJID().full(), "alice@localhost/phone");

    // Bob has no session yet, so the server has to store this message and hand it over after his
    // login.
    alice.stream->sendElement(chat("bob@localhost", "while you were away"));
    auto bob = login("bob@localhost/pad", "bob pass");
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->count(bob.recorder->messages) == 1; }));
    // The server adds the delay element to a message it kept, which tells stored delivery from
    // live delivery.
    EXPECT_TRUE(bob.recorder->messages[0]->child("delay", xmppns::kDelay));

    // Presence addressed to a full JID is delivered without a roster subscription, so the two
    // accounts need not be contacts.
    auto directed = XMPPElement::make("presence", xmppns::kClient);
    directed->setAttribute("to", "alice@localhost/phone");
    bob.stream->sendElement(directed);
    // Own presence comes back too; wait for the peer's.
    EXPECT_TRUE(platform::pumpUntil([&] {
        // The predicate locks the mutex itself because it walks the list; calling count or has in
        // here would lock it twice.
        std::lock_guard lock(alice.recorder->mutex);
        for (const auto& presence : alice.recorder->presences) {
            if (presence->attributeOr("from") == "bob@localhost/pad") return true;
        }
        return false;
    }));

    // The angle brackets and the ampersand must be escaped on the wire, so getting the same text
    // back checks both writing and parsing.
    bob.stream->sendElement(chat("alice@localhost/phone", "hello <alice> & co"));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count(alice.recorder->messages) == 1; }));
    EXPECT_EQ(alice.recorder->messages[0]->childText("body"), "hello <alice> & co");
    EXPECT_EQ(alice.recorder->messages[0]->attributeOr("from"), "bob@localhost/pad");
}

TEST_F(ProsodyTest, ASecondLoginOfTheSameResourceEndsTheFirstWithConflict) {
    auto first = login("alice@localhost/phone", "alice pass");
    // Both logins ask for the same full JID, and a full JID can belong to one session only. The
    // server keeps the newer one and closes the older with a conflict stream error.
    auto second = login("alice@localhost/phone", "alice pass");
    ASSERT_TRUE(platform::pumpUntil([&] { return !first.recorder->endings.empty(); }));
    EXPECT_EQ(first.recorder->endings[0].kind, XMPPStreamError::Kind::streamError);
    EXPECT_EQ(first.recorder->endings[0].condition, "conflict");
    EXPECT_TRUE(second.stream->isConnected());
}

TEST_F(ProsodyTest, WrongPasswordIsRefused) {
    // Connects by hand, since login() expects the authentication to succeed.
    Client client;
    client.stream = XMPPStream::create(settings());
    client.stream->addDelegate(client.recorder, nullptr);
    client.stream->connect(*XMPPJID::parse("alice@localhost/phone"), "wrong");
    ASSERT_TRUE(platform::pumpUntil([&] { return !client.recorder->endings.empty(); }));
    EXPECT_EQ(client.recorder->endings[0].kind, XMPPStreamError::Kind::authentication);
    EXPECT_EQ(client.recorder->endings[0].condition, "not-authorized");
}

TEST_F(ProsodyTest, TheManagerReconnectsAfterAServerRestart) {
    XMPPManagerSettings managerSettings;
    managerSettings.stream = settings();
    // Small delays make the retries follow each other quickly, well inside the 20 seconds allowed
    // for the reconnect below.
    managerSettings.reconnectBaseDelay = 0.05;
    managerSettings.reconnectMaxDelay = 0.2;
    auto manager = XMPPManager::create(managerSettings);
    auto recorder = std::make_shared<Recorder>();
    manager->addDelegate(recorder, nullptr);
    manager->loginWithJID(*XMPPJID::parse("alice@localhost/phone"), "alice pass",
                          {{"127.0.0.1", prosody->port()}});
    ASSERT_TRUE(platform::pumpUntil([&] { return recorder->has("login"); })) << prosody->log();

    prosody->stop();
    // The server comes back only after the manager has noticed the loss, so the reconnect awaited
    // below belongs to this outage.
    ASSERT_TRUE(platform::pumpUntil([&] { return manager->loginState() == XMPPManager::kReconnecting; }));
    // The manager was given the port at login, so it finds the server again only if the restart
    // serves on that same port.
    prosody->start();
    // A first login is recorded as "login" and a restored connection as "did-reconnect", so the
    // earlier login cannot satisfy this wait.
    ASSERT_TRUE(platform::pumpUntil([&] { return recorder->has("did-reconnect"); }, std::chrono::seconds(20)))
        << prosody->log();
    EXPECT_TRUE(manager->isConnected());
    // Logging off here happens while the server still runs, because the fixture is destroyed after
    // the test body.
    manager->logoff();
}

}  // namespace
