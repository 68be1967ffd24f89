#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/Buddies/internal/QKBuddyXmppEvents.h"

#include <future>

#include <gtest/gtest.h>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/XMPPConnection/QKXMPPStreamConnection.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatTestKit/ChatLoginFixture.h"
#include "Testing/XmppSim/XmppSimAccounts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/database/DXDBManager.h"

namespace {

using namespace std::chrono_literals;

std::string describe(const std::vector<QKBuddy>& buddies) {
    std::string text;
    for (const auto& buddy : buddies)
        text += buddy.username + "=" + std::to_string(buddy.followState) + ",";
    return text;
}

class BuddyEvents : public QKChatManagerDelegate, public platform::EventRecorder<std::string> {
public:
    void didReceiveBuddyRequest(const std::string& name,
                                const std::optional<std::string>& message) override {
        add("request:" + name + ":" + message.value_or("(none)"));
    }
    void didAcceptedByBuddy(const std::string& name) override { add("accepted-by:" + name); }
    void didRejectedByBuddy(const std::string& name) override { add("rejected-by:" + name); }
    void didAcceptBuddySucceed(const std::string& name) override {
        add("accept-succeeded:" + name);
    }
    void didRemovedByBuddy(const std::string& name) override { add("removed-by:" + name); }
    void didUpdateBuddyList(const Buddies& list, const Buddies& changed, bool isAdd) override {
        add(std::string(isAdd ? "list+" : "list-") + describe(changed) + "|" + describe(list));
    }
    void didUpdateBlockedList(const Names& names) override {
        std::string text = "blocked:";
        for (const auto& name : names.value_or(std::vector<std::string>{})) text += name + ",";
        add(names ? text : "blocked:none");
    }
    void didBlockBuddy(const std::string& name, const QKErrorPtr& error) override {
        add("did-block:" + name + ":" + std::to_string(error ? error->errorCode() : 0));
    }
};

// A raw client of the same service: a connection manager with its own buddy part.
struct Peer {
    struct Events : XMPPDelegate, platform::EventRecorder<std::string> {
        void didLoginWithInfo(Manager, XMPPLoginInfo, XMPPStreamError error) override {
            add(error ? "failed" : "in");
        }
        void xmppDidReceiveBuddyRequest(Manager, const std::string& jid,
                                        const std::optional<std::string>&) override {
            add("request:" + jid);
        }
    };
    std::shared_ptr<XMPPManager> manager;
    std::shared_ptr<XMPPManagerBuddy> buddies;
    std::shared_ptr<Events> events = std::make_shared<Events>();
};

// The chat manager logged in as "anna" over the XMPP simulator, with the buddy manager wired to
// its own connection manager; "bob" is a raw peer.
class BuddyManagerTest : public ::testing::Test, public chatsim::ChatLoginFixture {
protected:
    BuddyManagerTest() {
        accounts->addAccount(streamUser("anna"), "secret-pw");
        accounts->addAccount(streamUser("bob"), "secret-pw");
        sim.rest->setImHost("127.0.0.1", server->port());
        settings.stream.trustStoreFile = server->caFile();
        xmpp = XMPPManager::create(settings);
        manager->setStreamConnection(QKXMPPStreamConnection::create(xmpp, manager), qkLibraryKey());
        xmppBuddies = XMPPManagerBuddy::install(xmpp);
        buddies = QKChatManagerBuddy::XmppEvents::install(manager, xmppBuddies);
        manager->addDelegate(events, nullptr);
    }
    ~BuddyManagerTest() override {
        manager->removeDelegate(events.get());
        if (bob.manager) bob.manager->logoff();
        if (manager->isLoggedIn()) manager->logoffWithUnbindDeviceToken(false, nullptr);
        xmpp->logoff();
    }

    std::string streamUser(const std::string& name) const {
        return sim.state->appKey() + "_" + name;
    }
    std::string jidOf(const std::string& name) const {
        return streamUser(name) + "@" + sim.state->chatDomain();
    }

    void loginAnna() {
        ASSERT_EQ(loginUser(), nullptr);
        QKErrorPtr error;
        // The server pushes roster changes only to sessions that asked for the roster.
        ASSERT_TRUE(buddies->fetchBuddyListWithError(&error));
    }

    void loginBob() {
        bob.manager = XMPPManager::create(settings);
        bob.buddies = XMPPManagerBuddy::install(bob.manager);
        bob.manager->addDelegate(bob.events, nullptr);
        bob.manager->loginWithJID(*XMPPJID::parse(jidOf("bob") + "/pad"), "secret-pw",
                                  {{"127.0.0.1", server->port()}});
        ASSERT_TRUE(bob.events->waitFor("in"));
        ASSERT_EQ(bob.buddies->fetchBuddyList(), nullptr);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return !bob.buddies->roster()->hasRequestedRoster(); }));
    }

    // Anna asks, bob accepts: mutual on both sides.
    void befriend() {
        QKErrorPtr error;
        ASSERT_TRUE(buddies->addBuddy("bob", "hi bob", &error));
        ASSERT_TRUE(bob.events->waitFor("request:" + jidOf("anna")));
        bob.events->take();
        ASSERT_TRUE(bob.buddies->acceptBuddyRequest(jidOf("anna"), true));
        ASSERT_TRUE(events->waitFor("accept-succeeded:bob"));
    }

    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    std::unique_ptr<XmppSimServer> server = std::make_unique<XmppSimServer>(
        accounts, XmppSimServer::Options{.domain = sim.state->chatDomain()});
    XMPPManagerSettings settings;
    std::shared_ptr<XMPPManager> xmpp;
    std::shared_ptr<XMPPManagerBuddy> xmppBuddies;
    std::shared_ptr<QKChatManagerBuddy> buddies;
    std::shared_ptr<BuddyEvents> events = std::make_shared<BuddyEvents>();
    Peer bob;
};

TEST_F(BuddyManagerTest, OwnRequestIsCachedButNotOfferedUntilAccepted) {
    loginAnna();
    loginBob();
    QKErrorPtr error;
    ASSERT_TRUE(buddies->addBuddy("bob", "hi bob", &error));
    EXPECT_EQ(error, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] {
        auto rows = DXDBManager::sharedInstance().fetchBuddiesForLoginAccount("anna");
        return rows && rows->size() == 1 && (*rows)[0].isPendingApproval;
    }));
    EXPECT_TRUE(buddies->buddyList().empty());
    // The roster mirror holds the request all the same.
    EXPECT_TRUE(platform::pumpUntil([&] { return describe(buddies->loadBuddyList()) == "bob=0,"; }))
        << describe(buddies->loadBuddyList());

    ASSERT_TRUE(bob.buddies->acceptBuddyRequest(jidOf("anna"), true));
    EXPECT_TRUE(events->waitFor("accepted-by:bob"));
    EXPECT_TRUE(events->waitFor("accept-succeeded:bob"));
    EXPECT_EQ(describe(buddies->buddyList()), "bob=3,");
    EXPECT_TRUE(platform::pumpUntil([&] { return describe(buddies->loadBuddyList()) == "bob=3,"; }));
    auto rows = DXDBManager::sharedInstance().fetchBuddiesForLoginAccount("anna");
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ((*rows)[0], (DXBuddyRecord{"bob", 3, false}));
    // The success is reported once; later pushes of the same state say nothing.
    platform::pumpUntil([] { return false; }, 200ms);
    auto all = events->snapshot();
    EXPECT_EQ(std::count(all.begin(), all.end(), "accept-succeeded:bob"), 1);
}

TEST_F(BuddyManagerTest, IncomingRequestAcceptedBecomesMutual) {
    loginAnna();
    loginBob();
    ASSERT_TRUE(bob.buddies->addBuddy(jidOf("anna"), "hello anna", {}));
    ASSERT_TRUE(events->waitFor("request:bob:hello anna"));
    QKErrorPtr error;
    ASSERT_TRUE(buddies->acceptBuddyRequest("bob", &error));
    EXPECT_TRUE(events->waitFor("list+bob=2,|bob=2,"));
    EXPECT_TRUE(events->waitFor("accept-succeeded:bob"));
    EXPECT_TRUE(platform::pumpUntil([&] { return describe(buddies->buddyList()) == "bob=3,"; }));
}

TEST_F(BuddyManagerTest, DeclineAndRemovalReachTheCacheAndTheTable) {
    loginAnna();
    loginBob();
    QKErrorPtr error;
    ASSERT_TRUE(buddies->addBuddy("bob", "hi", &error));
    ASSERT_TRUE(bob.events->waitFor("request:" + jidOf("anna")));
    bob.events->take();
    ASSERT_TRUE(bob.buddies->rejectBuddyRequest(jidOf("anna"), "no"));
    EXPECT_TRUE(events->waitFor("removed-by:bob"));
    EXPECT_TRUE(platform::pumpUntil([&] {
        auto rows = DXDBManager::sharedInstance().fetchBuddiesForLoginAccount("anna");
        return rows && rows->empty();
    }));

    events->take();
    befriend();
    ASSERT_TRUE(buddies->removeBuddy("bob", true, &error));
    EXPECT_TRUE(events->waitFor("list-bob=0,|"));
    EXPECT_TRUE(buddies->buddyList().empty());
    auto rows = DXDBManager::sharedInstance().fetchBuddiesForLoginAccount("anna");
    EXPECT_TRUE(rows && rows->empty());
}

TEST_F(BuddyManagerTest, FetchReturnsTheOfferedListAndStoresTheRosterVersion) {
    loginAnna();
    loginBob();
    befriend();
    QKErrorPtr error;
    auto list = buddies->fetchBuddyListWithError(&error);
    ASSERT_EQ(error, nullptr) << error->errorCode();
    ASSERT_TRUE(list);
    EXPECT_EQ(describe(*list), "bob=3,");
    EXPECT_EQ(QKConfigManager::shareManager().rosterVersion(),
              xmppBuddies->roster()->rosterVersion().value_or("?"));
}

TEST_F(BuddyManagerTest, OperationsCheckTheirPreconditionsInOrder) {
    QKErrorPtr error;
    EXPECT_FALSE(buddies->addBuddy("bob", "hi", &error));
    EXPECT_EQ(error->errorCode(), QKErrorNotLogin);
    EXPECT_FALSE(buddies->fetchBuddyListWithError(&error));
    EXPECT_EQ(error->errorCode(), QKErrorNotLogin);
    EXPECT_EQ(buddies->blockBuddy("bob", QKBuddyBlockRelationshipBoth)->errorCode(),
              QKErrorNotLogin);
    EXPECT_EQ(buddies->unblockBuddy("")->errorCode(), QKErrorNotLogin);

    loginAnna();
    loginBob();
    struct Case {
        const char* name;
        int expected;
    };
    ASSERT_EQ(buddies->blockBuddy("bob", QKBuddyBlockRelationshipFrom), nullptr);
    const Case cases[] = {{"", QKErrorInvalidUsernameNULL},
                          {"anna", QKErrorInsufficientPrivilege},
                          {"bob", QKErrorExisted}};
    for (const auto& testCase : cases) {
        auto failure = buddies->blockBuddy(testCase.name, QKBuddyBlockRelationshipBoth);
        ASSERT_NE(failure, nullptr) << testCase.name;
        EXPECT_EQ(failure->errorCode(), testCase.expected) << testCase.name;
    }
    EXPECT_EQ(buddies->unblockBuddy("")->errorCode(), QKErrorInvalidUsernameNULL);
    EXPECT_EQ(*buddies->blockedList(), std::vector<std::string>{"bob"});
}

TEST_F(BuddyManagerTest, BlockedBuddysMessagesAreRefusedUntilUnblocked) {
    loginAnna();
    loginBob();
    ASSERT_EQ(buddies->blockBuddy("bob", QKBuddyBlockRelationshipBoth), nullptr);
    EXPECT_TRUE(events->waitFor("blocked:bob,"));
    // One more round trip on anna's stream: the list is default and active at the server by now.
    QKErrorPtr error;
    ASSERT_TRUE(buddies->fetchBlockedList(&error));

    auto chat = [&](const std::string& text) {
        auto message = XMPPElement::make("message", xmppns::kClient);
        message->setAttribute("type", "chat");
        message->setAttribute("to", jidOf("anna"));
        message->addChild("body")->setText(text);
        bob.manager->sendElement(message);
    };
    std::atomic<int> refused{0};
    bob.manager->setMessageHandler([&](const XMPPElement::Ptr& stanza) {
        if (stanza->attributeOr("type") == "error") ++refused;
    });
    chat("are you there?");
    EXPECT_TRUE(platform::pumpUntil([&] { return refused == 1; }));

    ASSERT_EQ(buddies->unblockBuddy("bob"), nullptr);
    EXPECT_EQ(buddies->blockedList(), std::nullopt);
    chat("now?");
    platform::pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(refused, 1);
    bob.manager->setMessageHandler(nullptr);
}

TEST_F(BuddyManagerTest, ARefusedBlockEndsAtOnceWithItsFailure) {
    loginAnna();
    // A name the server cannot take as an address: it refuses the changed list.
    auto failure = buddies->blockBuddy("not valid", QKBuddyBlockRelationshipBoth);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->errorCode(), QKErrorBlockBuddyFailure);
    EXPECT_EQ(buddies->blockedList(), std::nullopt);
}

TEST_F(BuddyManagerTest, BlockListOperationsTakeTurns) {
    loginAnna();
    // While "chat_queue" is held, the fetch's answer cannot end its wait.
    struct Gate {
        std::promise<void> promise;
        std::shared_future<void> opened = promise.get_future().share();
        bool isOpen = false;
        void open() {
            if (!std::exchange(isOpen, true)) promise.set_value();
        }
        ~Gate() { open(); }  // never leave "chat_queue" held, whatever failed
    } gate;
    manager->chatQueue()->async([opened = gate.opened] { opened.wait(); });
    auto fetch = std::async(std::launch::async, [&] {
        QKErrorPtr error;
        buddies->fetchBlockedList(&error);
        return error;
    });
    ASSERT_TRUE(
        platform::pumpUntil([&] { return manager->semaphoreTracker().pendingCount() == 1; }));
    EXPECT_EQ(buddies->blockBuddy("bob", QKBuddyBlockRelationshipBoth)->errorCode(),
              QKErrorTooManyOperations);
    EXPECT_EQ(buddies->unblockBuddy("bob")->errorCode(), QKErrorTooManyOperations);
    QKErrorPtr busy;
    EXPECT_FALSE(buddies->fetchBlockedList(&busy));
    EXPECT_EQ(busy->errorCode(), QKErrorTooManyOperations);
    gate.open();
    EXPECT_EQ(fetch.get(), nullptr);
    EXPECT_EQ(buddies->blockBuddy("bob", QKBuddyBlockRelationshipBoth), nullptr);
}

TEST_F(BuddyManagerTest, LogoffEmptiesTheCacheAndTheMirror) {
    loginAnna();
    loginBob();
    befriend();
    ASSERT_FALSE(xmppBuddies->buddyList().empty());
    QKErrorPtr error;
    manager->logoffWithUnbindDeviceToken(false, &error);
    EXPECT_TRUE(buddies->buddyList().empty());
    EXPECT_EQ(buddies->blockedList(), std::nullopt);
    // The next account does not inherit this one's roster.
    EXPECT_TRUE(xmppBuddies->buddyList().empty());
}

TEST_F(BuddyManagerTest, APresenceWithoutRosterItemKeepsTheStoredFollowState) {
    loginAnna();
    ASSERT_TRUE(DXDBManager::sharedInstance().insertBuddy({"bob", 3, false}));
    buddies->loadAllBuddiesFromDatabase(qkLibraryKey());
    loginBob();
    // Bob is not on anna's roster at the server; his directed presence reaches her anyway.
    auto presence = XMPPElement::make("presence", xmppns::kClient);
    presence->setAttribute("to", jidOf("anna"));
    bob.manager->sendElement(presence);
    ASSERT_TRUE(platform::pumpUntil([&] {
        auto mirror = xmppBuddies->buddyList();
        return mirror.size() == 1 && mirror[0].isOnline;
    }));
    manager->runOnChatQueueSync([] {});
    EXPECT_EQ(describe(buddies->buddyList()), "bob=3,");
    auto rows = DXDBManager::sharedInstance().fetchBuddiesForLoginAccount("anna");
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ((*rows)[0].followState, 3);
}

TEST(QKBuddyList, KeepsOneBuddyPerNameAndOffersOnlyFromAndBoth) {
    std::vector<QKBuddy> list;
    EXPECT_TRUE(qkbuddies::addBuddy(list, {"a", 0, true}));
    EXPECT_FALSE(qkbuddies::addBuddy(list, {"a", 3, false}));
    EXPECT_TRUE(qkbuddies::addBuddy(list, {"b", 1, false}));
    EXPECT_TRUE(qkbuddies::addBuddy(list, {"c", 2, false}));
    qkbuddies::updateBuddy(list, {"a", 3, false});
    EXPECT_EQ(describe(qkbuddies::validBuddiesFromBuddyList(list)), "a=3,c=2,");
    EXPECT_TRUE(qkbuddies::removeBuddy(list, QKBuddy::buddyWithUsername("a")));
    EXPECT_FALSE(qkbuddies::removeBuddy(list, QKBuddy::buddyWithUsername("a")));
    EXPECT_EQ(describe(list), "b=1,c=2,");
}

}  // namespace
