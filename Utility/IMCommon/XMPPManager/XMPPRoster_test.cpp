#include "Utility/IMCommon/XMPPManager/XMPPRoster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

using ::testing::ElementsAre;

// The roster's events as short texts; the populating ones with isPopulating as the roster
// reads it then.
class RosterEvents : public XMPPRosterListener, public platform::EventRecorder<std::string> {
public:
    void rosterDidBeginPopulating() override { add(std::string("begin:") + (roster->isPopulating() ? "1" : "0")); }
    void rosterDidEndPopulating() override { add(std::string("end:") + (roster->isPopulating() ? "1" : "0")); }
    void rosterDidPopulate(const std::vector<XMPPRosterUser>& users) override {
        add("populated:" + std::to_string(users.size()));
    }
    void rosterIsUpToDate() override { add("up-to-date"); }
    void rosterDidReceiveSubscriptionRequest(const std::string& from, const std::optional<std::string>&) override {
        add("request:" + from);
    }
    void rosterDidAcceptedByBuddy(const std::string& jid) override { add("accepted-by:" + jid); }
    XMPPRoster* roster = nullptr;  // set before the stream starts
};

// The ids of the roster requests the stream sent, and its end; on the roster's queue, ahead of
// the roster module.
class StreamWatch : public XMPPStreamDelegate {
public:
    void didSendElement(StreamPtr, XMPPElement::Ptr element) override {
        if (element->name() == "iq" && element->attributeOr("type") == "get" && element->child("query", xmppns::kRoster))
            lastId.add(element->attributeOr("id"));
    }
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) override { ended = true; }
    platform::EventRecorder<std::string> lastId;
    std::atomic<bool> ended{false};
};

class XMPPRosterOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        accounts->addAccount("alice", "secret");
        accounts->addAccount("bob", "secret");
        accounts->addContacts("alice", "bob@chat.test", "bob", "alice@chat.test");
        server->setStanzaObserver([this](const std::string& user, const XMPPElement::Ptr& stanza) {
            if (user != "alice") return;
            if (stanza->name() == "iq" && stanza->attributeOr("type") == "get" && stanza->child("query", xmppns::kRoster))
                ++rosterGets;
            if (stanza->name() == "presence" && stanza->attributeOr("type") == "subscribed") ++subscribedAnswers;
        });
    }
    void TearDown() override {
        server->setStanzaObserver(nullptr);
        if (stream) stream->disconnect();
    }

    // Alice's stream with a roster module of these options, bound.
    void start(XMPPRosterOptions options) {
        XMPPStreamSettings settings;
        settings.hostName = "127.0.0.1";
        settings.hostPort = server->port();
        settings.trustStoreFile = server->caFile();
        stream = XMPPStream::create(settings);
        stream->addDelegate(requests, queue);
        roster = std::make_shared<XMPPRoster>(queue, events, std::nullopt, options);
        events->roster = roster.get();
        ASSERT_TRUE(roster->activate(stream));
        stream->connect(*XMPPJID::parse("alice@chat.test/phone"), "secret");
        ASSERT_TRUE(platform::pumpUntil([&] { return stream->isConnected(); }));
    }
    // Writes `xml` into alice's session and waits until her roster's queue has taken it.
    void deliverToAlice(const std::string& xml) {
        const auto before = stream->receivedBytes();
        ASSERT_EQ(server->sendRawToUser("alice", xml), 1);
        ASSERT_TRUE(platform::pumpUntil([&] { return stream->receivedBytes() >= before + xml.size(); }));
        queue->sync([] {});
    }
    // Ends the stream and waits until the roster module has taken the end.
    void endStream() {
        stream->disconnect();
        ASSERT_TRUE(platform::pumpUntil([&] { return requests->ended.load(); }));
        queue->sync([] {});
    }

    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    std::unique_ptr<XmppSimServer> server = std::make_unique<XmppSimServer>(accounts, XmppSimServer::Options{});
    std::shared_ptr<platform::DispatchQueue> queue = platform::DispatchQueue::create("roster");
    std::shared_ptr<RosterEvents> events = std::make_shared<RosterEvents>();
    std::shared_ptr<StreamWatch> requests = std::make_shared<StreamWatch>();
    std::shared_ptr<XMPPStream> stream;
    std::shared_ptr<XMPPRoster> roster;
    std::atomic<int> rosterGets{0};
    std::atomic<int> subscribedAnswers{0};
};

TEST_F(XMPPRosterOptionsTest, ANewModuleFetchesAcceptsAndClearsButNeedsARosterForPresences) {
    start({});
    EXPECT_TRUE(roster->autoFetchRoster());
    EXPECT_TRUE(roster->autoAcceptKnownPresenceSubscriptionRequests());
    EXPECT_FALSE(roster->allowRosterlessOperation());
    EXPECT_TRUE(roster->autoClearAllUsersAndResources());
    // Fetched at authentication; populating only while the roster goes into the store.
    ASSERT_TRUE(platform::pumpUntil([&] { return roster->hasRoster(); }));
    EXPECT_EQ(rosterGets.load(), 1);
    EXPECT_FALSE(roster->isPopulating());
    EXPECT_TRUE(events->waitFor("populated:1"));
    EXPECT_THAT(events->take(), ElementsAre("begin:1", "end:0", "populated:1"));

    // The acceptance mark of a user we asked is answered at once.
    deliverToAlice("<presence type='subscribe' from='bob@chat.test'><status>[resp:true]</status></presence>");
    EXPECT_THAT(events->take(), ElementsAre("accepted-by:bob@chat.test"));
    EXPECT_TRUE(platform::pumpUntil([&] { return subscribedAnswers.load() == 1; }));

    // The users go when the stream ends.
    endStream();
    EXPECT_FALSE(roster->userForJID("bob@chat.test"));
}

TEST_F(XMPPRosterOptionsTest, TheOptionsChangeWhatTheModuleDoes) {
    XMPPRosterOptions options;
    options.autoFetchRoster = false;
    start(options);
    roster->setAutoAcceptKnownPresenceSubscriptionRequests(false);
    roster->setAutoClearAllUsersAndResources(false);
    EXPECT_FALSE(roster->autoAcceptKnownPresenceSubscriptionRequests());
    EXPECT_FALSE(roster->autoClearAllUsersAndResources());
    queue->sync([] {});
    EXPECT_EQ(rosterGets.load(), 0) << "no fetch of its own";

    // Without a roster and no request out, a presence is dropped.
    deliverToAlice("<presence from='bob@chat.test/pad'/>");
    EXPECT_FALSE(roster->userForJID("bob@chat.test"));

    // While the roster is asked for, presences wait for it and count once it is in. (The server
    // drops the request while stalled; the answer is written here.)
    server->setStalled(true);
    roster->fetchRoster();
    auto id = requests->lastId.waitFor([](const std::string&) { return true; });
    ASSERT_TRUE(id);
    deliverToAlice("<presence from='bob@chat.test/pad'/>");
    EXPECT_FALSE(roster->userForJID("bob@chat.test"));
    server->setStalled(false);
    deliverToAlice("<iq type='result' id='" + *id +
                   "'><query xmlns='jabber:iq:roster' ver='7'><item jid='bob@chat.test' subscription='both'/>"
                   "</query></iq>");
    ASSERT_TRUE(platform::pumpUntil([&] { return roster->hasRoster(); }));
    auto bob = roster->userForJID("bob@chat.test");
    ASSERT_TRUE(bob);
    EXPECT_TRUE(bob->isOnline()) << "the waiting presence was taken after the roster";
    events->take();

    // An acceptance mark is only reported.
    deliverToAlice("<presence type='subscribe' from='bob@chat.test'><status>[resp:true]</status></presence>");
    EXPECT_THAT(events->take(), ElementsAre("request:bob@chat.test"));
    EXPECT_EQ(subscribedAnswers.load(), 0);

    // Rosterless: an unknown sender becomes a record without an item.
    roster->setAllowRosterlessOperation(true);
    deliverToAlice("<presence from='carol@chat.test/tab'/>");
    ASSERT_TRUE(roster->userForJID("carol@chat.test"));
    EXPECT_FALSE(roster->userForJID("carol@chat.test")->hasSubscription());

    // The users stay when the stream ends; their resources go.
    endStream();
    ASSERT_TRUE(roster->userForJID("bob@chat.test"));
    EXPECT_FALSE(roster->userForJID("bob@chat.test")->isOnline());
}

TEST(XMPPRosterOptions, TheConnectionManagerLeavesFetchingToTheBuddyManagerAndKeepsItsMirror) {
    const auto options = XMPPManagerBuddy::rosterOptions();
    EXPECT_FALSE(options.autoFetchRoster);
    EXPECT_TRUE(options.autoAcceptKnownPresenceSubscriptionRequests);
    EXPECT_TRUE(options.allowRosterlessOperation);
    EXPECT_FALSE(options.autoClearAllUsersAndResources);
}

}  // namespace
