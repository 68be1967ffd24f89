// What the contact screens may rely on from the buddy end of ChatServices, whichever stands
// behind it: the scripted fake, or the real services over the library and the simulator, where
// "bob" is a raw XMPP peer with a buddy part that accepts anna's request.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/Buddies/internal/QKBuddyXmppEvents.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatScreens/FakeChatServices.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/integration/xmpp/XmppBuddyClient.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"

namespace {

using Names = ChatServices::Names;

// Puts one starting state behind ChatServices in two ways, so a test is written once against
// services() and never asks which side it runs on. The tests depend on order: logIn() comes before
// befriendBob() or requestFromBob(), since the real side sends both over a live connection.
class BuddyWorld {
public:
    // Virtual because the fixture owns its world through a unique_ptr<BuddyWorld>: RealWorld's
    // destructor has to run to take its parts off the manager again.
    virtual ~BuddyWorld() = default;
    virtual ChatServices& services() = 0;
    virtual void logIn() = 0;  // as anna
    // Anna and bob become friends.
    virtual void befriendBob() = 0;
    // Bob's friend request has reached anna.
    virtual void requestFromBob() = 0;
};

class FakeWorld : public BuddyWorld {
public:
    // The fake begins logged out, so a test that skips logIn() sees the same failures on both
    // sides.
    FakeWorld() { fake->ready = false; }
    ChatServices& services() override { return *fake; }
    void logIn() override {
        fake->username = msgtest::kAnna;
        fake->ready = true;
    }
    // Writes the finished friendship straight into the list; no request or acceptance is played
    // through here, unlike in RealWorld.
    void befriendBob() override { fake->buddies.push_back(QKBuddy::buddyWithUsername(msgtest::kBob)); }
    // Nothing to prepare: the test accepts by user name alone, so the fake has to make the buddy
    // without a request on record.
    void requestFromBob() override {}
    std::shared_ptr<chatscreens::FakeChatServices> fake = std::make_shared<chatscreens::FakeChatServices>();
};

class RealWorld : public BuddyWorld {
public:
    // The members with initialisers, harness and bobEvents among them, exist before this body
    // runs. The XMPP buddy part is installed first because its result is an argument of the
    // install above it.
    RealWorld() {
        annaBuddies = QKChatManagerBuddy::XmppEvents::install(harness.manager, XMPPManagerBuddy::install(harness.annaXmpp));
        bobBuddies = XMPPManagerBuddy::install(harness.bob->xmpp());
        // Records what reaches bob, so that befriendBob() can check the request before bob accepts
        // it.
        harness.bob->xmpp()->addDelegate(bobEvents, nullptr);
        // A deletion removes the conversation through the chat part, as in the app.
        harness.manager->setChat(harness.chat, qkLibraryKey());
        harness.manager->setIsAutoFetchBuddyList(true);
    }
    // Undoes what the constructor set on the manager. This body runs before the members are
    // destroyed, so the harness and its manager are still there to be called.
    ~RealWorld() override {
        harness.manager->setIsAutoFetchBuddyList(false);
        harness.manager->setBuddies(nullptr, qkLibraryKey());
        harness.manager->setChat(nullptr, qkLibraryKey());
    }
    ChatServices& services() override { return *real; }
    // The ASSERT_ macros return from the function they stand in, which is why these helpers are
    // void. A failure here ends logIn() and is recorded, but the calling test itself goes on.
    void logIn() override {
        ASSERT_EQ(harness.loginAnna(), 0);
        ASSERT_TRUE(harness.loginBob());
        ASSERT_EQ(bobBuddies->fetchBuddyList(), nullptr);
    }
    // Plays the whole exchange: anna asks, bob sees the request and accepts it, and the function
    // ends once anna's own list shows bob. Callers may therefore read buddyList() at once.
    void befriendBob() override {
        std::optional<bool> sent;
        // Three states in one variable: empty while no answer has come, true for an answer without
        // an error, false for one with an error.
        real->addBuddy(msgtest::kBob, "hi", [&](const bool&, const QKErrorPtr& error) { sent = !error; });
        ASSERT_TRUE(platform::pumpUntil([&] { return sent.has_value(); }));
        ASSERT_TRUE(*sent);
        const auto anna = jidOf(msgtest::kAnna);
        // The record is matched as one whole string, so the text after the last colon must be the
        // message anna sent above, "hi".
        ASSERT_TRUE(bobEvents->saw("request:" + anna + ":hi"));
        ASSERT_TRUE(bobBuddies->acceptBuddyRequest(anna, true));
        // Bob's acceptance has to travel back to anna, so her list is polled here instead of being
        // read once.
        ASSERT_TRUE(platform::pumpUntil([&] {
            const auto buddies = real->buddyList();
            return std::any_of(buddies.begin(), buddies.end(),
                               [](const QKBuddy& buddy) { return buddy.username == msgtest::kBob; });
        }));
    }
    void requestFromBob() override {
        struct Requests : ChatEvents {
            bool fromBob = false;
            void didReceiveBuddyRequest(const std::string& username, const std::string&) override {
                // Once set it stays set; a later request from another user cannot clear it.
                fromBob = fromBob || username == msgtest::kBob;
            }
        };
        auto requests = std::make_shared<Requests>();
        // Listening starts before bob sends, otherwise the event could pass unheard and the wait
        // below would run out.
        real->addListener(requests);
        ASSERT_TRUE(bobBuddies->addBuddy(jidOf(msgtest::kAnna), "from bob", {}));
        // EXPECT and not ASSERT, so that a wait that runs out still reaches removeListener().
        EXPECT_TRUE(platform::pumpUntil([&] { return requests->fromBob; }));
        real->removeListener(requests.get());
    }
    // Builds the full address from the simulator's own settings: with app key "k" and chat domain
    // "d", user "bob" becomes "k_bob@d".
    std::string jidOf(const std::string& user) const {
        return harness.sim.state->appKey() + "_" + user + "@" + harness.sim.state->chatDomain();
    }

    // Declared first, so it is built before the other members and destroyed after them; the buddy
    // parts are made from its manager and its clients.
    msgtest::MessagingHarness harness;
    std::shared_ptr<QKChatManagerBuddy> annaBuddies;
    std::shared_ptr<XMPPManagerBuddy> bobBuddies;
    std::shared_ptr<xmppsim::BuddyEvents> bobEvents = std::make_shared<xmppsim::BuddyEvents>();
    std::shared_ptr<ChatServices> real = makeQuorvixChatServices();
};

// The blocked lists a listener was told of.
struct BlockedEvents : ChatEvents {
    // One entry for each call, oldest first, so back() is the newest list and an empty vector
    // means nothing was announced.
    std::vector<Names> seen;
    void blockedListDidChange(const Names& blocked) override {
        EXPECT_TRUE(platform::isMainThread());
        seen.push_back(blocked);
    }
};

enum class Kind { fake, real };

// Each case runs once per Kind with a world of its own, built in SetUp(), so no state passes from
// the fake run to the real one through the fixture.
class BuddyServicesContract : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::fake)
            world = std::make_unique<FakeWorld>();
        else
            world = std::make_unique<RealWorld>();
        // Added before a test logs in, so changes announced during the login are recorded too.
        world->services().addListener(events);
    }
    // Runs while the world and the listener both still exist; the fixture's members are destroyed
    // only after TearDown().
    void TearDown() override { world->services().removeListener(events.get()); }

    ChatServices& services() { return world->services(); }
    // Runs a call; its answer's error code (0: none), which must come later on the main queue.
    int answerOf(const std::function<void(std::function<void(const QKErrorPtr&)>)>& call) {
        std::optional<int> code;
        call([&](const QKErrorPtr& error) {
            EXPECT_TRUE(platform::isMainThread());
            code = error ? error->errorCode() : 0;
        });
        // Asks whether an answer is there, not what it says: a code of 0 that came too early fails
        // here as well.
        EXPECT_FALSE(code) << "answered before the call returned";
        EXPECT_TRUE(platform::pumpUntil([&] { return code.has_value(); }));
        // The -1 keeps a missing answer apart from success. It would also pass a check for "not
        // 0", but by then the wait above has already failed the test.
        return code.value_or(-1);
    }
    int block(const std::string& name) {
        // Drops the bool result and passes on the error alone. `done` is captured by copy because
        // the answer comes after this lambda has returned.
        return answerOf([&](auto done) { services().blockBuddy(name, [done](const bool&, const QKErrorPtr& e) { done(e); }); });
    }
    int unblock(const std::string& name) {
        return answerOf([&](auto done) { services().unblockBuddy(name, [done](const bool&, const QKErrorPtr& e) { done(e); }); });
    }
    int remove(const std::string& name) {
        return answerOf([&](auto done) { services().deleteBuddy(name, [done](const bool&, const QKErrorPtr& e) { done(e); }); });
    }
    Names fetchedBlockedList() {
        Names fetched;
        EXPECT_EQ(0, answerOf([&](auto done) {
            services().fetchBlockedList([&fetched, done](const Names& names, const QKErrorPtr& e) {
                // Stored before done() is called, since done() is what ends the wait in
                // answerOf().
                fetched = names;
                done(e);
            });
        }));
        return fetched;
    }
    static bool has(const Names& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    static bool has(const ChatServices::Buddies& buddies, const std::string& name) {
        return std::any_of(buddies.begin(), buddies.end(), [&](const QKBuddy& b) { return b.username == name; });
    }

    std::unique_ptr<BuddyWorld> world;
    std::shared_ptr<BlockedEvents> events = std::make_shared<BlockedEvents>();
};

TEST_P(BuddyServicesContract, EveryBuddyCallWhileLoggedOutFails) {
    using Call = std::function<void(std::function<void(const QKErrorPtr&)>)>;
    auto& s = services();
    // Each entry fits one call, whatever its result type, to the error-only callback that
    // answerOf() takes.
    const struct {
        const char* what;
        Call call;
    } cases[] = {
        {"add", [&](auto done) { s.addBuddy(msgtest::kBob, "hi", [done](const bool&, const QKErrorPtr& e) { done(e); }); }},
        {"delete", [&](auto done) { s.deleteBuddy(msgtest::kBob, [done](const bool&, const QKErrorPtr& e) { done(e); }); }},
        {"block", [&](auto done) { s.blockBuddy(msgtest::kBob, [done](const bool&, const QKErrorPtr& e) { done(e); }); }},
        {"unblock", [&](auto done) { s.unblockBuddy(msgtest::kBob, [done](const bool&, const QKErrorPtr& e) { done(e); }); }},
        {"blocked list", [&](auto done) { s.fetchBlockedList([done](const Names&, const QKErrorPtr& e) { done(e); }); }},
        {"buddy list", [&](auto done) { s.fetchBuddyList([done](const ChatServices::Buddies&, const QKErrorPtr& e) { done(e); }); }},
        {"accept a request", [&](auto done) { s.acceptBuddyRequest(msgtest::kBob, [done](const bool&, const QKErrorPtr& e) { done(e); }); }},
        {"reject a request", [&](auto done) { s.rejectBuddyRequest(msgtest::kBob, "", [done](const bool&, const QKErrorPtr& e) { done(e); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only failure is asked for; the two sides need not agree on the code.
        EXPECT_NE(0, answerOf(c.call));
    }
    // The failed calls must also leave no trace: nobody listed as blocked and no change announced.
    EXPECT_TRUE(s.blockedList().empty());
    EXPECT_TRUE(events->seen.empty());
}

TEST_P(BuddyServicesContract, ABlockedUserIsListedAndTheListChangeToldUntilUnblocked) {
    world->logIn();
    ASSERT_EQ(0, block(msgtest::kBob));
    // The answer to the block and the announcement are separate events with no order promised
    // between them, so the announcement gets its own wait.
    ASSERT_TRUE(platform::pumpUntil([&] { return !events->seen.empty(); }));
    EXPECT_TRUE(has(events->seen.back(), msgtest::kBob));
    EXPECT_TRUE(has(services().blockedList(), msgtest::kBob));
    EXPECT_TRUE(has(fetchedBlockedList(), msgtest::kBob));

    ASSERT_EQ(0, unblock(msgtest::kBob));
    EXPECT_TRUE(platform::pumpUntil([&] { return !has(services().blockedList(), msgtest::kBob); }));
    EXPECT_FALSE(has(fetchedBlockedList(), msgtest::kBob));
}

TEST_P(BuddyServicesContract, ADeletedBuddyLeavesTheListAndTheFetchedOne) {
    world->logIn();
    world->befriendBob();
    // Makes sure bob is there to begin with; without this the check that he has gone could pass on
    // a list he was never in.
    ASSERT_TRUE(has(services().buddyList(), msgtest::kBob));
    ASSERT_EQ(0, remove(msgtest::kBob));
    EXPECT_TRUE(platform::pumpUntil([&] { return !has(services().buddyList(), msgtest::kBob); }));
    // Starts with bob in it, so the last check passes only if the fetch really replaced the
    // contents.
    ChatServices::Buddies fetched{QKBuddy::buddyWithUsername(msgtest::kBob)};
    EXPECT_EQ(0, answerOf([&](auto done) {
        services().fetchBuddyList([&fetched, done](const ChatServices::Buddies& buddies, const QKErrorPtr& e) {
            fetched = buddies;
            done(e);
        });
    }));
    EXPECT_FALSE(has(fetched, msgtest::kBob));
}

TEST_P(BuddyServicesContract, AnAcceptedRequestMakesTheApplicantABuddy) {
    world->logIn();
    world->requestFromBob();
    ASSERT_EQ(0, answerOf([&](auto done) {
        services().acceptBuddyRequest(msgtest::kBob, [done](const bool&, const QKErrorPtr& e) { done(e); });
    }));
    // The accept call may answer before the list is updated, so the list is polled.
    EXPECT_TRUE(platform::pumpUntil([&] { return has(services().buddyList(), msgtest::kBob); }));
}

// The lambda gives the suffix of the test names, so a failure reads ".../fake" or ".../real"
// instead of ".../0" or ".../1".
INSTANTIATE_TEST_SUITE_P(Both, BuddyServicesContract, ::testing::Values(Kind::fake, Kind::real),
                         [](const auto& info) { return info.param == Kind::fake ? "fake" : "real"; });

}  // namespace
