// The road a parent takes into chat, over the real library and the chat-service simulator: the
// class groups listed, one opened, its members with the dot of the one who wrote. The library's
// shared XMPP manager trusts one server for the whole program, so the tests share one simulator,
// each with its own groups.
#include <gtest/gtest.h>

#include "App/ChatSeam/QuorvixChatLibrary.h"
#include "Chat/ConversationList/ChatListViewController.h"
#include "Chat/GroupList/GroupListViewController.h"
#include "Chat/GroupList/MemberListViewController.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/RecordingChatRoutes.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

// Drives the list screens over the real library, with bob's session as the one that writes to
// anna. One World is built and logged in for the whole suite, so rooms and messages stay for later
// cases unless a case removes them. A case puts rooms into the simulator or sends from bob, pumps
// the main loop until the services or a screen show the result, then taps or swipes and checks
// what follows. The library is made after the harness and the trust setting, and logs off before
// they go.
struct World {
    World() {
        // Static and so shared by the program; the destructor puts it back to 0.
        QKGroupInternal::setWaitSeconds(10);
        // Made in the body and not as an initializer, so that all the members, the trust setting
        // among them, are in place first.
        library = makeQuorvixChatLibrary(false);
    }
    ~World() {
        // Done while the server is still up, since the harness goes only after this body.
        library->logoff();
        QKGroupInternal::setWaitSeconds(0);
    }
    // Must stay the first member: `trust` takes the certificate file from its server, and being
    // destroyed last it outlives the library.
    msgtest::MessagingHarness harness;
    // Before the library's XMPP manager exists: it reads the setting once.
    platform::ScopedSetting trust{"chat.xmpp.trustStoreFile", harness.server->caFile()};
    platform::ScopedUITestEnvironment ui;
    std::shared_ptr<ChatLibrary> library;
};

class ChatListsRoad : public ::testing::Test {
protected:
    // Runs once for the suite. Both sessions, anna's through the library and bob's through the
    // harness, are then open for all cases.
    static void SetUpTestSuite() {
        world = new World;
        // Shared with the callback, so an answer after the wait has ended does not write into this
        // frame. Empty means no answer yet, which is different from a refused login.
        auto loggedIn = std::make_shared<std::optional<bool>>();
        world->library->login(kAnna, msgtest::kPassword, [loggedIn](bool ok) { *loggedIn = ok; });
        ASSERT_TRUE(platform::pumpUntil([&] { return loggedIn->has_value(); }, 30s));
        ASSERT_TRUE(**loggedIn);
        ASSERT_TRUE(world->harness.loginBob());
    }
    static void TearDownTestSuite() {
        // Logs the library off through World's destructor.
        delete world;
        world = nullptr;
    }

    // Puts the room straight into the simulator, with no word to the library; a screen learns of
    // it when it asks for the groups.
    static void addRoom(const std::string& id, const std::string& name, const std::string& owner,
                        std::vector<std::string> members) {
        chatsim::SimRoom room;
        room.id = id;
        room.name = name;
        room.owner = owner;
        room.members = std::move(members);
        ASSERT_TRUE(world->harness.sim.state->rooms().addRoom(room));
    }
    // Shows the screen in a navigation of its own.
    void show(const std::shared_ptr<platform::ViewController>& screen) {
        world->ui.show(platform::NavigationController::withRoot(screen));
    }
    // Gives false when 20 seconds pass first, so callers assert the result.
    bool until(const std::function<bool()>& done) { return platform::pumpUntil(done, 20s); }

    // New for each case, as gtest makes a fixture per case; only the library and the simulator
    // behind them are shared. The recorded routes therefore start empty.
    std::shared_ptr<ChatServices> services = makeQuorvixChatServices();
    std::shared_ptr<chatscreens::RecordingChatRoutes> routes =
        std::make_shared<chatscreens::RecordingChatRoutes>();
    // Built from the two members above, so it has to be declared after them.
    ChatContext context{services, routes};

    static World* world;
};

World* ChatListsRoad::world = nullptr;

// The conversation lists the library announced.
struct ListEvents : ChatEvents {
    // Each announcement is kept whole, so the last entry is the list as it stood most recently.
    void conversationListDidChange(
        const std::vector<ChatConversationSnapshot>& conversations) override {
        lists.push_back(conversations);
    }
    std::vector<std::vector<ChatConversationSnapshot>> lists;
};

TEST_F(ChatListsRoad, TheClassGroupsAreListedAndOneOpensWithTheClassesEntriesWritten) {
    // Anna is a member of the first and the owner of the second, and both count as hers. The third
    // has no place for her and must not be listed, hence the wait for exactly two.
    addRoom("class11", "禾萌幼儿园-小一班", kBob, {kAnna});
    addRoom("class12", "禾萌幼儿园-中一班", kAnna, {kBob});
    addRoom("notmine", "Other", kBob, {});
    auto defaults = platform::UserDefaults::standard();
    defaults->setString("0", "power");
    defaults->setObject(
        platform::Json::parse(
            R"js([{"user_id": "1", "student_name": "Ann", "class_name": "小一班"}])js"),
        "ClassStongxunlu");
    // Cleared so that a value left in the settings cannot take part in the outcome.
    defaults->removeObjectForKey("ClassTtongxunlu");

    auto screen = std::make_shared<GroupListViewController>(AppServices::none(), context);
    show(screen);
    ASSERT_TRUE(until([&] { return screen->groups().size() == 2; }));
    std::vector<std::string> subjects;
    for (const auto& group : screen->groups()) subjects.push_back(group.subject);
    // The order of the rows is not promised, so the subjects are sorted, by their bytes, before
    // they are compared.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"禾萌幼儿园-中一班", "禾萌幼儿园-小一班"}));

    // Finds the row from the group's id for the same reason: "class11" may be in either.
    const auto row = screen->groups()[0].groupId == "class11" ? 0u : 1u;
    screen->tableView()->tapRow({0, row});
    EXPECT_EQ(routes->opened, std::vector<std::string>{"openConversation class11 group"});
    // The entry's user_id "1" ends up in the key, and its student_name "Ann" in the value.
    EXPECT_EQ(defaults->objectForKey("velto_1"), (platform::Json{{"kuoruiname", "Ann"}}));
}

TEST_F(ChatListsRoad, TheMemberListShowsTheMembersWithADotForTheOneWhoWrote) {
    // The owner is neither of the two members, and the expected rows are the members alone: three
    // people in the room, two rows.
    addRoom("sunflowers", "Sunflowers", "velto_owner", {kAnna, kBob});
    auto message = QKMessage::initWithReceiver(
        kAnna, kBob, {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("Hello"))});
    world->harness.bob->send(message);
    // Waits until the message has been counted before the screen is made, so the dot is there to
    // be shown. At least one, as earlier cases may have left more unread.
    ASSERT_TRUE(until([&] { return services->unreadMessagesCount(kBob) >= 1; }));

    auto screen =
        std::make_shared<memberViewController>(AppServices::none(), context, "sunflowers");
    show(screen);
    ASSERT_TRUE(until([&] { return screen->rows().size() == 2; }));
    // Keyed by name, so the order of the rows does not matter.
    std::map<std::string, bool> dots;
    for (const auto& row : screen->rows()) dots[row.username] = row.unread;
    EXPECT_EQ(dots, (std::map<std::string, bool>{{kAnna, false}, {kBob, true}}));
}

TEST_F(ChatListsRoad, TheConversationListShowsWhatArrivedAndDeletesAConversationWithItsMessages) {
    auto message = QKMessage::initWithReceiver(
        kAnna, kBob,
        {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("See you [):]"))});
    world->harness.bob->send(message);
    // Waits for this very text. A conversation with bob may already be there from an earlier case,
    // so finding one would prove nothing.
    ASSERT_TRUE(until([&] {
        const auto all = services->conversations();
        return std::any_of(all.begin(), all.end(), [](const ChatConversationSnapshot& c) {
            return c.chatter == kBob && c.latestMessage && !c.latestMessage->bodies.empty() &&
                   c.latestMessage->bodies.back().text == "See you [):]";
        });
    }));

    auto screen = std::make_shared<ChatListViewController>(AppServices::none(), context);
    show(screen);
    ASSERT_TRUE(until([&] { return !screen->rows().empty(); }));
    const auto& top = screen->rows().front();
    EXPECT_EQ(top.name, kBob);
    // The row shows the code "[):]" as an emoji, while the stored message waited for above keeps
    // it as typed.
    EXPECT_EQ(top.detail, "See you \U0001F60A");
    EXPECT_GE(top.unreadCount, 1);

    // Added only now, after the message has arrived, so that the list waited for is the one that
    // follows the removal.
    auto events = std::make_shared<ListEvents>();
    services->addListener(events);
    ASSERT_TRUE(screen->tableView()->swipeToDelete({0, 0}));
    // Already true when the swipe returns, without pumping.
    EXPECT_EQ(services->unreadMessagesCount(kBob), 0);
    // The removal is announced with the list that is left.
    ASSERT_TRUE(until([&] { return !events->lists.empty(); }));
    EXPECT_TRUE(std::none_of(events->lists.back().begin(), events->lists.back().end(),
                             [](const ChatConversationSnapshot& c) { return c.chatter == kBob; }));
    services->removeListener(events.get());
    // Read from the store as well, for the conversation must be gone there and not only from the
    // announced list.
    const auto left = services->loadConversationsFromStore();
    EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                             [](const ChatConversationSnapshot& c) { return c.chatter == kBob; }));
}

TEST_F(ChatListsRoad, AConversationsExtensionIsStoredAndConversationsAreRemovedByChatter) {
    auto message = QKMessage::initWithReceiver(
        kAnna, kBob, {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("ext"))});
    // The message brings the conversation into being; the extension needs one to be stored with.
    world->harness.bob->send(message);
    ASSERT_TRUE(until([&] { return services->unreadMessagesCount(kBob) >= 1; }));
    const platform::Json cache = {{"groupSubject", "Sunflowers"}, {"isPublic", false}};
    services->setConversationExt(kBob, cache);
    // Read back from the store, which shows that the extension was written there.
    const auto stored = services->loadConversationsFromStore();
    auto bob = std::find_if(stored.begin(), stored.end(),
                            [](const ChatConversationSnapshot& c) { return c.chatter == kBob; });
    ASSERT_NE(bob, stored.end());
    EXPECT_EQ(bob->ext, cache);

    // "nobody" has no conversation; naming it must not keep bob's from being removed.
    services->removeConversations({kBob, "nobody"}, true);
    EXPECT_EQ(services->unreadMessagesCount(kBob), 0);
    const auto left = services->loadConversationsFromStore();
    EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                             [](const ChatConversationSnapshot& c) { return c.chatter == kBob; }));
}

// The offline batches announced: their messages' texts, and how many ended.
struct OfflineEvents : ChatEvents {
    // Adds to what earlier batches brought, so a text delivered twice would show up twice.
    void offlineMessagesDidReceive(const std::vector<ChatMessageSnapshot>& messages) override {
        for (const auto& message : messages)
            texts.push_back(message.bodies.empty() ? "" : message.bodies.back().text);
    }
    void offlineMessagesDidFinish() override { ++finished; }
    std::vector<std::string> texts;
    int finished = 0;
};

TEST_F(ChatListsRoad, TheListShownOverALoginTakesTheOfflineBatch) {
    // Shown before the logoff and kept through the new login: the same screen has to take in what
    // arrives, without being opened again.
    auto screen = std::make_shared<ChatListViewController>(AppServices::none(), context);
    show(screen);
    auto events = std::make_shared<OfflineEvents>();
    services->addListener(events);
    ASSERT_TRUE(world->library->logoff());
    // Only bob's session is left on the server.
    ASSERT_TRUE(until([&] { return world->harness.server->sessionCount() == 1; }));
    // Sent only once anna's session is gone; before that it could be delivered live and never
    // become part of an offline batch.
    auto message = QKMessage::initWithReceiver(
        kAnna, kBob,
        {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("While you were away"))});
    world->harness.bob->send(message);
    // Kept on the server for anna until she is back.
    ASSERT_TRUE(until([&] { return world->harness.server->offlineCount(kAnna) >= 1; }));

    // The callback shares this, as in SetUpTestSuite, and a refused login is told apart from none
    // by the second assertion.
    auto loggedIn = std::make_shared<std::optional<bool>>();
    world->library->login(kAnna, msgtest::kPassword, [loggedIn](bool ok) { *loggedIn = ok; });
    ASSERT_TRUE(until([&] { return loggedIn->has_value(); }));
    ASSERT_TRUE(**loggedIn);
    // The batch is announced once an interval of the virtual clock has passed without more.
    ASSERT_TRUE(until([&] {
        // Moves the virtual clock on at each pass of the wait; pumping the main loop alone would
        // not bring the interval to its end.
        world->ui.driver().wait(1);
        return events->finished > 0;
    }));
    services->removeListener(events.get());
    // Exactly one text: what anna received before the logoff must not come again with the batch.
    EXPECT_EQ(events->texts, std::vector<std::string>{"While you were away"});
    ASSERT_FALSE(screen->rows().empty());
    // The conversation with the new message must be at the top of the list, with that message as
    // its detail.
    EXPECT_EQ(screen->rows().front().conversation.chatter, kBob);
    EXPECT_EQ(screen->rows().front().detail, "While you were away");
    EXPECT_GE(screen->rows().front().unreadCount, 1);
}

}  // namespace
