/*
 * Drives the buddy module end to end: clients for alice, bob and carol log in to a simulated
 * server, act through their buddies object, and are judged by the event strings they record and
 * the stanzas the server receives. The fixture's stanza observer copies those stanzas into a list
 * behind a mutex, and the test thread reads that list through sentBy and waitSent. Two
 * table-driven tests at the end need no server; they check how block list items are built and how
 * roster items map to a state. TearDown logs off the three member clients, so a client declared
 * inside a test is logged off by that test.
 */
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"

#include <gtest/gtest.h>

#include <future>

#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/xmpp/XmppBuddyClient.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

namespace {

// One element from its XML text, read as a stanza of a client stream.
XMPPElement::Ptr parseElement(const std::string& xml) {
    // Stays null when the text holds no complete element, and with several elements the last one
    // wins. It is read right after feed, which relies on the callback running before feed returns.
    XMPPElement::Ptr parsed;
    XMPPParser parser({.element = [&](XMPPElement::Ptr element) { parsed = std::move(element); }});
    // The stream header is opened but never closed, so the given text is read as a direct child of
    // the stream. It also sets jabber:client as the default namespace for text that declares none.
    parser.feed(
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>" +
        xml);
    return parsed;
}

using xmppsim::BuddyEvents;
using Client = xmppsim::BuddyClient;

class XMPPManagerBuddyTest : public ::testing::Test {
protected:
    // The observer runs for stanzas of all three users, so each one is recorded together with the
    // name of its sender.
    void SetUp() override {
        for (const char* user : {"alice", "bob", "carol"}) accounts->addAccount(user, "secret");
        server->setStanzaObserver([this](const std::string& user, const XMPPElement::Ptr& stanza) {
            std::shared_future<void> hold;
            {
                std::lock_guard lock(sentMutex);
                // A clone is stored, so the record does not share the element with the server,
                // which goes on to process it.
                sent.emplace_back(user, stanza->clone());
                if (user == "alice" && stanza->name() == "iq" && stanza->attributeOr("type") == "get" &&
                    stanza->child("query", xmppns::kRoster))
                    hold = aliceRosterRequestsHeld;
            }
            // The wait happens after the lock is given up. The test thread needs sentMutex to end
            // the hold, so waiting with it locked would block both sides for good. The local copy
            // of the future stays usable after the member is emptied.
            if (hold.valid()) hold.wait();  // the server answers once the test lets it
        });
    }
    void TearDown() override {
        // The observer uses sent and sentMutex, which are declared after the server and so
        // destroyed before it. It is therefore removed before anything else is taken down.
        server->setStanzaObserver(nullptr);
        for (auto* client : {&alice, &bob, &carol}) {
            // A client that the test never logged in has no manager.
            if (client->manager) client->manager->logoff();
        }
    }

    // A failed ASSERT leaves only this helper: the test is marked as failed, but its body runs on.
    // storedVersion is the roster version the client claims to remember, and fetch says whether
    // the roster is requested during login or left to the test.
    void login(Client& client, const std::string& user, const std::string& storedVersion = "",
               xmppsim::RosterFetch fetch = xmppsim::RosterFetch::atLogin) {
        ASSERT_TRUE(xmppsim::loginBuddyClient(client, user + "@chat.test/phone", "secret",
                                              server->port(), server->caFile(), storedVersion,
                                              fetch));
    }

    // The stanzas `user` sent whose name is `name`.
    std::vector<XMPPElement::Ptr> sentBy(const std::string& user, const std::string& name) {
        // Gives a snapshot in order of arrival and does not wait, so tests first wait for an event
        // that shows the exchange has got far enough.
        std::lock_guard lock(sentMutex);
        std::vector<XMPPElement::Ptr> out;
        for (const auto& [who, stanza] : sent) {
            if (who == user && stanza->name() == name) out.push_back(stanza);
        }
        return out;
    }
    // Searches the whole record on each attempt, so a stanza that arrived before the call also
    // counts. The lock is taken anew per attempt, which lets the observer add stanzas in between.
    bool waitSent(const std::string& user, const std::function<bool(const XMPPElement&)>& matches) {
        return platform::pumpUntil([&] {
            std::lock_guard lock(sentMutex);
            return std::any_of(sent.begin(), sent.end(), [&](const auto& entry) {
                return entry.first == user && matches(*entry.second);
            });
        });
    }

    // Leaves alice and bob subscribed to each other, which is state 3 (1 for "to" plus 2 for
    // "from"). Both must be logged in. Alice's side is known by her event, while bob's list is
    // polled because his last roster change arrives on its own.
    void befriend() {
        ASSERT_TRUE(alice.buddies->addBuddy("bob@chat.test", "hello bob", {}));
        ASSERT_TRUE(bob.events->saw("request:alice@chat.test:hello bob"));
        ASSERT_TRUE(bob.buddies->acceptBuddyRequest("alice@chat.test", true));
        ASSERT_TRUE(alice.events->saw("accept-succeeded:bob@chat.test"));
        ASSERT_TRUE(platform::pumpUntil([&] {
            auto list = bob.buddies->buddyList();
            return list.size() == 1 && list[0].subscriptionState == 3;
        }));
    }

    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    // Built from accounts, which therefore has to be declared before it.
    std::unique_ptr<XmppSimServer> server =
        std::make_unique<XmppSimServer>(accounts, XmppSimServer::Options{});
    Client alice, bob, carol;
    std::mutex sentMutex;
    // Sender and stanza in order of arrival, guarded by sentMutex.
    std::vector<std::pair<std::string, XMPPElement::Ptr>> sent;
    // While valid, the server holds alice's roster requests until it is ready (guarded by sentMutex).
    std::shared_future<void> aliceRosterRequestsHeld;
    // Holds alice's roster requests at the server for the scope's life.
    struct RosterRequestsHeld {
        // The future is placed under the lock the observer takes, so a roster request observed
        // from here on finds it and waits.
        explicit RosterRequestsHeld(XMPPManagerBuddyTest& test) : test(test) {
            std::lock_guard lock(test.sentMutex);
            test.aliceRosterRequestsHeld = release.get_future().share();
        }
        // Empties the member first, so that later requests pass freely, and then releases those
        // already waiting. They hold their own copies of the shared future, so emptying the member
        // does not strand them.
        ~RosterRequestsHeld() {
            {
                std::lock_guard lock(test.sentMutex);
                test.aliceRosterRequestsHeld = {};
            }
            release.set_value();
        }
        XMPPManagerBuddyTest& test;
        std::promise<void> release;
    };
};

TEST_F(XMPPManagerBuddyTest, RequestAndAcceptanceEndMutualOnBothSides) {
    login(alice, "alice");
    login(bob, "bob");
    ASSERT_TRUE(alice.buddies->addBuddy("bob@chat.test", "hello bob", {"Friends"}));
    // Our own open request is mirrored (state none, pending) and the other side hears the text.
    EXPECT_TRUE(alice.events->saw("added:bob@chat.test=0,"));
    // In these event strings the digit is the subscription state and a "p" after it marks an open
    // request. Alice's entry goes from 0 to 0p and ends at 3.
    EXPECT_TRUE(alice.events->saw("updated:bob@chat.test=0p,"));
    EXPECT_TRUE(bob.events->saw("request:alice@chat.test:hello bob"));

    ASSERT_TRUE(bob.buddies->acceptBuddyRequest("alice@chat.test", true));
    // State 2 is "from": alice may see bob, but not yet the reverse. It becomes 3 once alice's
    // side has answered the request that bob's acceptance brings with it.
    EXPECT_TRUE(bob.events->saw("added:alice@chat.test=2,"));
    EXPECT_TRUE(bob.events->saw("accept-succeeded:alice@chat.test"));
    // The acceptance mark answers alice's own request: answered at once and reported.
    EXPECT_TRUE(alice.events->saw("accepted-by:bob@chat.test"));
    EXPECT_TRUE(alice.events->saw("accept-succeeded:bob@chat.test"));
    // The last roster changes reach the two clients independently, so both lists are polled until
    // they agree on state 3.
    ASSERT_TRUE(platform::pumpUntil([&] {
        auto a = alice.buddies->buddyList();
        auto b = bob.buddies->buddyList();
        return a.size() == 1 && a[0].subscriptionState == 3 && b.size() == 1 &&
               b[0].subscriptionState == 3;
    }));
    EXPECT_EQ(alice.buddies->buddyList()[0].groups, std::vector<std::string>{"Friends"});
    // Neither side ever asked the other a second time in its own name.
    for (const auto& presence : sentBy("alice", "presence")) {
        // Any subscribe alice sent must carry the text she gave to addBuddy; one sent without it
        // on her behalf would fail here.
        if (presence->attributeOr("type") == "subscribe") {
            EXPECT_EQ(presence->childText("status"), "hello bob");
        }
    }
}

TEST_F(XMPPManagerBuddyTest, DeclinedRequestLeavesTheAskerWithoutTheBuddy) {
    login(alice, "alice");
    login(bob, "bob");
    ASSERT_TRUE(alice.buddies->addBuddy("bob@chat.test", "hi", {}));
    ASSERT_TRUE(bob.events->saw("request:alice@chat.test:hi"));
    ASSERT_TRUE(bob.buddies->rejectBuddyRequest("alice@chat.test", "no thanks"));
    EXPECT_TRUE(alice.events->saw("rejected-by:bob@chat.test"));
    EXPECT_TRUE(alice.events->saw("removed-by:bob@chat.test"));
    // The entry that addBuddy created disappears only when the server's roster change arrives,
    // hence the polling.
    EXPECT_TRUE(platform::pumpUntil([&] { return alice.buddies->buddyList().empty(); }));
    // The reason stays with the decliner.
    for (const auto& presence : sentBy("bob", "presence"))
        EXPECT_EQ(presence->child("status"), nullptr);
}

TEST_F(XMPPManagerBuddyTest, RemovalEndsTheSubscriptionBothWays) {
    login(alice, "alice");
    login(bob, "bob");
    befriend();
    ASSERT_TRUE(alice.buddies->removeBuddy("bob@chat.test", true));
    // The removal event shows the entry with its subscription already back at 0, not at the 3 it
    // had before.
    EXPECT_TRUE(alice.events->saw("removed:bob@chat.test=0,"));
    EXPECT_TRUE(bob.events->saw("removed-by:alice@chat.test"));
    // Bob did nothing himself, but his entry for alice has to go as well.
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return alice.buddies->buddyList().empty() && bob.buddies->buddyList().empty(); }));
}

TEST_F(XMPPManagerBuddyTest, RequestOperationsRefuseWhileDisconnected) {
    // The manager is created and the buddy module installed, but no login follows, so each
    // operation meets a manager without a session.
    XMPPManagerSettings settings;
    alice.manager = XMPPManager::create(settings);
    alice.buddies = XMPPManagerBuddy::install(alice.manager);
    EXPECT_FALSE(alice.buddies->addBuddy("bob@chat.test", "hi", {}));
    EXPECT_FALSE(alice.buddies->removeBuddy("bob@chat.test", true));
    EXPECT_FALSE(alice.buddies->acceptBuddyRequest("bob@chat.test", true));
    EXPECT_FALSE(alice.buddies->rejectBuddyRequest("bob@chat.test", ""));
    // Two ways of reporting meet here: the request operations return false on refusal, while the
    // fetches return an error object, with nullptr meaning that the fetch was started.
    ASSERT_NE(alice.buddies->fetchBuddyList(), nullptr);
    EXPECT_EQ(alice.buddies->fetchBlockedJids()->errorCode(), QKErrorNotLogin);
}

TEST_F(XMPPManagerBuddyTest, RosterPushesAreTakenOnlyFromTheOwnAccountAndAnswered) {
    login(alice, "alice");
    login(carol, "carol");
    // Carol addresses a push to alice's resource; the server passes it on.
    auto forged = parseElement(
        "<iq xmlns='jabber:client' type='set' id='forged-1' to='alice@chat.test/phone'>"
        "<query xmlns='jabber:iq:roster'><item jid='mallory@chat.test' "
        "subscription='both'/></query></iq>");
    ASSERT_TRUE(forged);
    carol.manager->sendElement(forged);
    // Alice has to answer with an error under the same id. Waiting for that answer also means the
    // forged push has been dealt with before the buddy list is examined below.
    EXPECT_TRUE(waitSent("alice", [](const XMPPElement& stanza) {
        return stanza.attributeOr("id") == "forged-1" && stanza.attributeOr("type") == "error";
    }));
    // A genuine push (from the server, no sender) is taken and answered.
    ASSERT_EQ(
        server->sendRawToUser("alice",
                              "<iq type='set' id='push-1'><query xmlns='jabber:iq:roster' ver='7'>"
                              "<item jid='dave@chat.test' subscription='from'/></query></iq>"),
        1);
    // The subscription "from" in the push becomes state 2.
    EXPECT_TRUE(alice.events->saw("added:dave@chat.test=2,"));
    EXPECT_TRUE(waitSent("alice", [](const XMPPElement& stanza) {
        return stanza.attributeOr("id") == "push-1" && stanza.attributeOr("type") == "result";
    }));
    for (const auto& buddy : alice.buddies->buddyList()) EXPECT_NE(buddy.jid, "mallory@chat.test");
    // The ver attribute of an accepted push becomes the stored roster version.
    EXPECT_EQ(*alice.storedVersion, "7");
}

TEST_F(XMPPManagerBuddyTest, AcceptanceMarkFromAStrangerIsAnOrdinaryRequest) {
    login(alice, "alice");
    login(carol, "carol");
    auto presence = XMPPElement::make("presence", xmppns::kClient);
    presence->setAttribute("type", "subscribe");
    presence->setAttribute("to", "alice@chat.test");
    // This is the mark a client sends with its acceptance. Alice never asked carol, so it must be
    // shown as plain request text and must not trigger an automatic "subscribed".
    presence->addChild("status")->setText("[resp:true]");
    carol.manager->sendElement(presence);
    EXPECT_TRUE(alice.events->saw("request:carol@chat.test:[resp:true]"));
    for (const auto& sentPresence : sentBy("alice", "presence"))
        EXPECT_NE(sentPresence->attributeOr("type"), "subscribed");
}

TEST_F(XMPPManagerBuddyTest, RosterVersionIsSentAlsoWhenEmptyAndAnUnchangedRosterIsUpToDate) {
    login(alice, "alice");
    login(bob, "bob");
    befriend();
    // The version is stored as roster data arrives, which may be after befriend has returned, and
    // an empty one would make the comparisons below meaningless.
    ASSERT_TRUE(platform::pumpUntil([&] { return !alice.storedVersion->value_or("").empty(); }));
    const std::string version = alice.storedVersion->value_or("");
    alice.manager->logoff();

    // With nothing known locally the stored version is not trusted: a full roster comes, also
    // when bob's presence came first and made him known without his subscription.
    Client fresh;
    // Hands over a version but no buddies, and leaves the roster request to the test, so that
    // bob's presence can arrive ahead of it.
    login(fresh, "alice", version, xmppsim::RosterFetch::later);
    ASSERT_TRUE(platform::pumpUntil([&] { return !fresh.buddies->buddyList().empty(); }));
    // An entry made from presence alone must be recognisable as such. Otherwise the list would
    // count as known, and the stored version would be sent with nothing behind it.
    ASSERT_FALSE(fresh.buddies->buddyList()[0].hasSubscription);
    ASSERT_EQ(fresh.buddies->fetchBuddyList(), nullptr);
    EXPECT_TRUE(fresh.events->saw("roster:bob@chat.test=3,"));
    fresh.manager->logoff();

    // With the buddies known (seeded from the database) the same version is up to date.
    Client seeded;
    login(seeded, "alice", version, xmppsim::RosterFetch::later);
    XMPPBuddyData known;
    known.jid = "bob@chat.test";
    known.subscriptionState = 3;
    seeded.buddies->appendToBuddyList({known});
    {
        // Unanswered until the second fetch was made: that one finds the first in flight.
        RosterRequestsHeld held(*this);
        // The first fetch is accepted and its request is held at the server, so the second one
        // below surely overlaps it.
        ASSERT_EQ(seeded.buddies->fetchBuddyList(), nullptr);
        auto second = seeded.buddies->fetchBuddyList();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->errorCode(), QKErrorHasFetchedBuddyList);
    }
    // The hold ended with the scope above, so the answer can arrive only now.
    EXPECT_TRUE(seeded.events->saw("up-to-date"));
    seeded.manager->logoff();

    std::vector<std::string> versionsSent;
    // Stanzas are recorded by user name, so this covers all three of alice's connections in turn.
    for (const auto& iq : sentBy("alice", "iq")) {
        if (auto query = iq->child("query", xmppns::kRoster);
            query && iq->attributeOr("type") == "get") {
            // An empty version and a missing attribute are different things: the attribute has to
            // be there even when its value is "".
            ASSERT_TRUE(query->attribute("ver").has_value());
            versionsSent.push_back(*query->attribute("ver"));
        }
    }
    // The first login's fetch, then the two above.
    EXPECT_EQ(versionsSent, (std::vector<std::string>{"", "", version}));
}

TEST_F(XMPPManagerBuddyTest, BlockingBuildsOnTheServersListAndUnblockingTheLastRemovesIt) {
    login(alice, "alice");
    login(bob, "bob");
    // Nothing was fetched yet: the block retrieves the list first (none: starts empty).
    ASSERT_EQ(alice.buddies->blockBuddy("bob@chat.test", "both"), nullptr);
    EXPECT_TRUE(alice.events->sawNow("blocked:bob@chat.test,"));
    // Bob stays in front: a new contact is added behind those already blocked.
    ASSERT_EQ(alice.buddies->blockBuddy("carol@chat.test", "from"), nullptr);
    EXPECT_TRUE(alice.events->sawNow("blocked:bob@chat.test,carol@chat.test,"));
    ASSERT_EQ(alice.buddies->unblockBuddy("carol@chat.test"), nullptr);
    EXPECT_TRUE(alice.events->sawNow("blocked:bob@chat.test,"));
    ASSERT_EQ(alice.buddies->unblockBuddy("bob@chat.test"), nullptr);
    // The list goes once it is neither active nor default; then there is none.
    EXPECT_TRUE(alice.events->saw("blocked-failed:404"));
    // An empty optional means that no list exists, which is not the same as a list without
    // entries.
    EXPECT_EQ(alice.buddies->blockedBuddyJIDs(), std::nullopt);
}

// Whether or not the server pushes the removal of the list, unblocking the last contact ends
// with the list known gone, and a block right after it starts again from an empty list.
TEST(XMPPManagerBuddyRemoval, TheLastUnblockIsKnownWithOrWithoutAPush) {
    // Each round builds its own accounts and server, so no block list carries over. The fixture is
    // not used because its server has fixed options.
    for (const bool pushes : {true, false}) {
        SCOPED_TRACE(pushes ? "removal pushed" : "removal not pushed");
        auto accounts = std::make_shared<XmppSimMemoryAccounts>();
        accounts->addAccount("alice", "secret");
        XmppSimServer server(accounts, {.pushPrivacyRemovals = pushes});
        Client alice;
        ASSERT_TRUE(xmppsim::loginBuddyClient(alice, "alice@chat.test/phone", "secret", server.port(),
                                              server.caFile()));
        ASSERT_EQ(alice.buddies->blockBuddy("bob@chat.test", "both"), nullptr);
        ASSERT_TRUE(alice.events->sawNow("blocked:bob@chat.test,"));
        ASSERT_EQ(alice.buddies->unblockBuddy("bob@chat.test"), nullptr);
        EXPECT_TRUE(alice.events->sawNow("blocked-failed:404"));
        EXPECT_EQ(alice.buddies->blockedBuddyJIDs(), std::nullopt);
        // Only carol may be reported afterwards; bob showing up again would mean that the removed
        // list was still cached.
        ASSERT_EQ(alice.buddies->blockBuddy("carol@chat.test", "both"), nullptr);
        EXPECT_TRUE(alice.events->saw("blocked:carol@chat.test,"));
        alice.manager->logoff();
    }
}

TEST_F(XMPPManagerBuddyTest, ABlockRightAfterLoginKeepsTheServersOtherItems) {
    login(alice, "alice");
    ASSERT_EQ(alice.buddies->blockBuddy("carol@chat.test", "from"), nullptr);
    ASSERT_TRUE(alice.events->sawNow("blocked:carol@chat.test,"));
    alice.manager->logoff();
    // A new stream, whose copy of the list has not arrived yet when the block is asked for.
    Client again;
    // The fetch is left out of the login, so this client holds no copy of the list when it blocks
    // bob.
    login(again, "alice", "", xmppsim::RosterFetch::later);
    ASSERT_EQ(again.buddies->blockBuddy("bob@chat.test", "both"), nullptr);
    // Carol comes first because the item from the server is kept and bob is appended. A list built
    // from nothing would have overwritten her block.
    EXPECT_TRUE(again.events->saw("blocked:carol@chat.test,bob@chat.test,"));
    again.manager->logoff();
}

TEST_F(XMPPManagerBuddyTest, AChangedListTheServerRefusesIsReported) {
    login(alice, "alice");
    // The call returns no error because the change could be sent; the server's refusal comes later
    // as an event.
    ASSERT_EQ(alice.buddies->blockBuddy("not a jid@chat.test", "both"), nullptr);
    EXPECT_TRUE(alice.events->saw("block-refused:not a jid@chat.test"));
    // The refused list must not remain as the cached one.
    EXPECT_EQ(alice.buddies->blockedBuddyJIDs(), std::nullopt);
}

// A block holds only once the server made the list the default and active one: a switch the
// server refuses fails the block instead of reporting it done, and a later block reports the
// list once the switches are answered.
TEST_F(XMPPManagerBuddyTest, ABlockIsDoneOnlyWhenTheServerAnsweredTheSwitchToTheList) {
    login(alice, "alice");
    // The server still stores the list but refuses to make it the default or active one.
    server->refusePrivacySwitches(true);
    ASSERT_EQ(alice.buddies->blockBuddy("bob@chat.test", "both"), nullptr);
    ASSERT_TRUE(alice.events->saw("block-refused:bob@chat.test"));
    const auto before = alice.events->log.take();
    // A refused switch must not also be reported as a finished block.
    EXPECT_EQ(std::count(before.begin(), before.end(), "blocked:bob@chat.test,"), 0);

    server->refusePrivacySwitches(false);
    ASSERT_EQ(alice.buddies->blockBuddy("carol@chat.test", "both"), nullptr);
    // Bob is in the list although his block failed: the list with him had been stored before the
    // switch was refused, and carol is added to it.
    ASSERT_TRUE(alice.events->saw("blocked:bob@chat.test,carol@chat.test,"));
    // By the time the block is reported, the switches were sent and answered.
    for (const char* which : {"default", "active"}) {
        EXPECT_TRUE(waitSent("alice", [&](const XMPPElement& s) {
            auto query = s.child("query", "jabber:iq:privacy");
            auto chosen = query ? query->child(which) : nullptr;
            // Both switches must name the list "special", each in its own child element of a
            // privacy query.
            return chosen && chosen->attributeOr("name") == "special";
        })) << which;
    }
}

TEST(XMPPBlockListItems, AreBuiltFromTheCachedList) {
    auto item = [](const std::string& xml) { return parseElement(xml); };
    // Writes the items within the privacy namespace, so the expected texts need no xmlns although
    // the inputs declare one.
    auto describe = [](const std::vector<XMPPElement::Ptr>& items) {
        std::string text;
        for (const auto& element : items) text += element->toXml("jabber:iq:privacy");
        return text;
    };
    // The first item of an empty list gets order 2, not 1.
    const std::string bob = "<item type=\"jid\" value=\"bob@x\" action=\"deny\" order=\"2\"/>";
    // A message child narrows the denial to messages; an item without children denies everything.
    const std::string bobMessages =
        "<item type=\"jid\" value=\"bob@x\" action=\"deny\" order=\"2\"><message/></item>";
    struct Case {
        const char* name;
        std::vector<std::string> items;
        std::string jid;
        std::string relationship;
        std::string expected;
    };
    // A new item takes the last order plus one, so 7 gives 8 and 5 gives 6. When that is
    // impossible the whole list is numbered from 1: with a last order of 4294967295, the largest
    // 32-bit value, two items become 1 and 2 and the new one 3. A jid that is already listed keeps
    // its place and order, and only its message child is added or removed.
    const std::vector<Case> cases = {
        {"into an empty list: order 2", {}, "bob@x", "both", bob},
        {"'to' is the same as 'both'", {}, "bob@x", "to", bob},
        {"'from' denies messages only", {}, "bob@x", "from", bobMessages},
        {"next order is the last plus one",
         {"<item xmlns='jabber:iq:privacy' type='jid' value='ann@x' action='deny' order='7'/>"},
         "bob@x",
         "both",
         "<item type=\"jid\" value=\"ann@x\" action=\"deny\" order=\"7\"/>"
         "<item type=\"jid\" value=\"bob@x\" action=\"deny\" order=\"8\"/>"},
        {"a blocked jid changes only its message child",
         {"<item xmlns='jabber:iq:privacy' type='jid' value='bob@x' action='deny' order='2'/>"},
         "bob@x",
         "from",
         bobMessages},
        {"and back",
         {"<item xmlns='jabber:iq:privacy' type='jid' value='bob@x' action='deny' "
          "order='2'><message/></item>"},
         "bob@x",
         "both",
         bob},
        {"items without a type or value are dropped",
         {"<item xmlns='jabber:iq:privacy' value='a@x' action='deny' order='3'/>",
          "<item xmlns='jabber:iq:privacy' type='jid' action='deny' order='4'/>"},
         "bob@x",
         "both",
         bob},
        {"other kinds of items are kept",
         {"<item xmlns='jabber:iq:privacy' type='subscription' value='none' action='deny' "
          "order='5'><presence-in/></item>"},
         "bob@x",
         "both",
         "<item type=\"subscription\" value=\"none\" action=\"deny\" "
         "order=\"5\"><presence-in/></item>"
         "<item type=\"jid\" value=\"bob@x\" action=\"deny\" order=\"6\"/>"},
        {"an empty jid changes nothing", {}, "", "both", ""},
        {"a last order at the largest a server takes renumbers the list",
         {"<item xmlns='jabber:iq:privacy' type='group' value='Work' action='deny' order='9'/>",
          "<item xmlns='jabber:iq:privacy' type='jid' value='ann@x' action='deny' "
          "order='4294967295'/>"},
         "bob@x",
         "both",
         "<item type=\"group\" value=\"Work\" action=\"deny\" order=\"1\"/>"
         "<item type=\"jid\" value=\"ann@x\" action=\"deny\" order=\"2\"/>"
         "<item type=\"jid\" value=\"bob@x\" action=\"deny\" order=\"3\"/>"},
        {"so does one no integer of 64 bits can increase",
         {"<item xmlns='jabber:iq:privacy' type='jid' value='ann@x' action='deny' "
          "order='9223372036854775807'/>"},
         "bob@x",
         "from",
         "<item type=\"jid\" value=\"ann@x\" action=\"deny\" order=\"1\"/>"
         "<item type=\"jid\" value=\"bob@x\" action=\"deny\" order=\"2\"><message/></item>"},
        {"and one that is no order at all",
         {"<item xmlns='jabber:iq:privacy' type='jid' value='ann@x' action='deny' order='-3'/>"},
         "bob@x",
         "both",
         "<item type=\"jid\" value=\"ann@x\" action=\"deny\" order=\"1\"/>"
         "<item type=\"jid\" value=\"bob@x\" action=\"deny\" order=\"2\"/>"},
    };
    // The items are parsed afresh for each case, so no case sees elements changed by an earlier
    // one.
    for (const auto& testCase : cases) {
        std::vector<XMPPElement::Ptr> items;
        for (const auto& xml : testCase.items) items.push_back(item(xml));
        EXPECT_EQ(
            describe(XMPPManagerBuddy::addBlockJid(testCase.jid, items, testCase.relationship)),
            testCase.expected)
            << testCase.name;
    }

    std::vector<XMPPElement::Ptr> two = {
        item("<item xmlns='jabber:iq:privacy' type='jid' value='ann@x' action='deny' order='2'/>"),
        item("<item xmlns='jabber:iq:privacy' type='group' value='Work' action='deny' order='3'/>"),
        item("<item xmlns='jabber:iq:privacy' type='jid' value='bob@x' action='deny' order='4'/>")};
    // Removal leaves the other orders as they are: 3 and 4 stay, and the gap at 2 is not closed.
    EXPECT_EQ(describe(XMPPManagerBuddy::removeBlockJid("ann@x", two)),
              "<item type=\"group\" value=\"Work\" action=\"deny\" order=\"3\"/>"
              "<item type=\"jid\" value=\"bob@x\" action=\"deny\" order=\"4\"/>");
    // The names still include ann, so removeBlockJid must leave its input list unchanged. The
    // group item is passed over, as only items of type jid name a contact.
    EXPECT_EQ(XMPPManagerBuddy::specialBuddiesUsernameWithElementItems(two),
              (std::vector<std::string>{"ann@x", "bob@x"}));
}

TEST(XMPPRosterUserRecord, MapsSubscriptionAndPending) {
    struct Case {
        const char* attributes;
        std::int64_t state;
        bool pending;
    };
    // The state adds 1 for "to" and 2 for "from"; "remove" and a missing attribute both give 0. An
    // ask counts as pending only while "to" is not yet granted, so "from" with ask is pending and
    // "to" with ask is not.
    const Case cases[] = {{"subscription='none'", 0, false},
                          {"subscription='to'", 1, false},
                          {"subscription='from'", 2, false},
                          {"subscription='both'", 3, false},
                          {"subscription='remove'", 0, false},
                          {"", 0, false},
                          {"subscription='none' ask='subscribe'", 0, true},
                          {"subscription='from' ask='subscribe'", 2, true},
                          {"subscription='to' ask='subscribe'", 1, false}};
    for (const auto& testCase : cases) {
        auto element = parseElement(std::string("<item xmlns='jabber:iq:roster' jid='a@x' ") +
                                    testCase.attributes + "/>");
        auto user = XMPPRosterUser::fromItem(*element);
        EXPECT_EQ(user.subscriptionState(), testCase.state) << testCase.attributes;
        EXPECT_EQ(user.isPendingApproval(), testCase.pending) << testCase.attributes;
    }
    XMPPRosterUser admin;
    admin.jid = "admin@x";
    // The conversion can yield nothing, as it does for this entry, so a caller has to check the
    // result before using it.
    EXPECT_FALSE(XMPPManagerBuddy::createBuddyFromRosterUser(admin).has_value());
}

}  // namespace
