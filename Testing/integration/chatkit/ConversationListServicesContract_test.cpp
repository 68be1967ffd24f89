// What the conversation list, the member list and the group list may rely on from the
// conversation-list part of ChatServices, whichever stands behind it: the scripted fake, or the
// real services over the library and the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Conversations/QKConversationManager.h"
#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatScreens/FakeChatServices.h"
#include "Testing/ChatTestKit/ChatLoginFixture.h"

namespace {

using chatsim::ChatLoginFixture;

// A text someone wrote to the logged-in user, not read yet.
struct Received {
    // Also names the conversation: both worlds file the message under its sender.
    std::string from;
    std::string text;
    std::int64_t timestamp;
};

// The services and the means to put one state behind them.
class World {
public:
    virtual ~World() = default;
    virtual ChatServices& services() = 0;
    virtual void logIn() = 0;  // as "anna"
    // Puts the messages into the account's store (not into the conversations held).
    virtual void store(const std::vector<Received>& messages) = 0;
};

// Keeps what is stored apart from what is held: store() fills only storedConversations, and the
// tests call loadConversationsFromStore() to bring it in.
class FakeWorld : public World {
public:
    ChatServices& services() override { return *fake; }
    void logIn() override { fake->username = ChatLoginFixture::kUser; }
    void store(const std::vector<Received>& messages) override {
        for (const auto& message : messages) {
            // Finds the sender's conversation or adds one. The iterator is taken again from
            // insert(), because growing the vector can invalidate the old one.
            auto it = std::find_if(fake->storedConversations.begin(), fake->storedConversations.end(),
                                   [&](const ChatConversationSnapshot& c) { return c.chatter == message.from; });
            if (it == fake->storedConversations.end())
                it = fake->storedConversations.insert(fake->storedConversations.end(),
                                                      ChatConversationSnapshot{.chatter = message.from});
            ChatMessageSnapshot latest{.conversationChatter = message.from,
                                       .from = message.from,
                                       .to = ChatLoginFixture::kUser,
                                       .timestamp = message.timestamp};
            latest.bodies = {ChatMessageBodySnapshot{.kind = 1, .text = message.text}};
            // The last message passed wins, whatever its timestamp, so give the messages of one
            // sender in order of time. For bob, "one" and then "two" leave "two" as the latest and
            // an unread count of 2.
            it->latestMessage = latest;
            ++it->unreadMessagesCount;
        }
    }
    std::shared_ptr<chatscreens::FakeChatServices> fake = std::make_shared<chatscreens::FakeChatServices>();
};

class RealWorld : public World, public ChatLoginFixture {
public:
    // ChatLoginFixture is a base, so its manager exists before the chat member that is created
    // from it, and both exist before this body.
    RealWorld() { manager->setChat(chat, qkLibraryKey()); }
    // Clears the chat part while the manager and the chat object are both still alive.
    ~RealWorld() override { manager->setChat(nullptr, qkLibraryKey()); }
    ChatServices& services() override { return *real; }
    void logIn() override { ASSERT_EQ(loginUser(), nullptr); }
    void store(const std::vector<Received>& messages) override {
        for (const auto& received : messages) {
            // An incoming message: the logged-in user is the receiver and the other person the
            // sender.
            auto message = QKMessage::initWithReceiver(
                kUser, received.from,
                {QKTextMessageBody::initWithChatObject(QKChatText::initWithText(received.text))});
            // Set to the sender, so the message lands in the conversation with that person and not
            // in one with anna herself.
            message->setConversationChatter(received.from);
            message->setTimestamp(received.timestamp);
            // Stored as unread, because the tests expect these messages in the unread counts.
            message->setIsRead(false);
            ASSERT_TRUE(chat->insertMessageToDB(message, false));
        }
    }
    // The conversations of this test alone.
    std::shared_ptr<QKChatManagerChat> chat =
        QKChatManagerChat::create(manager, {}, QKConversationManager::create());
    std::shared_ptr<ChatServices> real = makeQuorvixChatServices();
};

// The conversation lists announced.
struct ListEvents : ChatEvents {
    void conversationListDidChange(const std::vector<ChatConversationSnapshot>& conversations) override {
        lists.push_back(conversations);
    }
    // One entry per announcement, so an empty vector means that none was made, while an entry that
    // is itself empty would be an announced empty list.
    std::vector<std::vector<ChatConversationSnapshot>> lists;
};

// Sorted, so the tests do not depend on the order of the conversations. Duplicates are kept: a
// conversation listed twice makes the comparison fail.
std::vector<std::string> chattersOf(std::vector<ChatConversationSnapshot> conversations) {
    std::vector<std::string> chatters;
    for (const auto& c : conversations) chatters.push_back(c.chatter);
    std::sort(chatters.begin(), chatters.end());
    return chatters;
}

// The pointer leads into the vector passed in and is good only as long as that vector lives
// unchanged. The tests therefore keep the list in a local variable before they use the result;
// null means there is no such conversation.
const ChatConversationSnapshot* find(const ChatServices::Conversations& conversations, const std::string& chatter) {
    auto it = std::find_if(conversations.begin(), conversations.end(),
                           [&](const ChatConversationSnapshot& c) { return c.chatter == chatter; });
    return it == conversations.end() ? nullptr : &*it;
}

enum class Kind { fake, real };

class ConversationListContract : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::fake)
            world = std::make_unique<FakeWorld>();
        else
            world = std::make_unique<RealWorld>();
        // The login comes first because the messages belong to the account's store, and the
        // listener last, so that only what a test does afterwards is meant to be recorded.
        world->logIn();
        // Gives bob two unread messages with "two" as the latest, and carl one. The expected
        // values in the tests below come from this line.
        world->store({{"bob", "one", 1'000}, {"bob", "two", 2'000}, {"carl", "hello", 1'500}});
        services().addListener(events);
    }
    void TearDown() override { services().removeListener(events.get()); }
    ChatServices& services() { return world->services(); }
    // Runs what already waits on the main queue.
    void settle() {
        bool reached = false;
        // The main queue runs its blocks in order, so when this one has run, those queued before
        // it have run too. That turns "nothing was announced" into something a test can check.
        platform::DispatchQueue::main()->async([&] { reached = true; });
        ASSERT_TRUE(platform::pumpUntil([&] { return reached; }));
    }

    std::unique_ptr<World> world;
    std::shared_ptr<ListEvents> events = std::make_shared<ListEvents>();
};

TEST_P(ConversationListContract, TheStoredConversationsLoadWithTheirLatestMessageAndUnreadCount) {
    const auto loaded = services().loadConversationsFromStore();
    EXPECT_EQ(chattersOf(loaded), (std::vector<std::string>{"bob", "carl"}));
    // The load both returns the conversations and makes them the ones held.
    EXPECT_EQ(chattersOf(services().conversations()), chattersOf(loaded));
    const auto* bob = find(loaded, "bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->conversationType, 0);
    // ASSERT here and on the next check, because the lines after them look inside the message and
    // its bodies.
    ASSERT_TRUE(bob->latestMessage);
    ASSERT_FALSE(bob->latestMessage->bodies.empty());
    EXPECT_EQ(bob->latestMessage->bodies.back().text, "two");
    EXPECT_EQ(bob->latestMessage->timestamp, 2'000);
    EXPECT_EQ(bob->unreadMessagesCount, 2);
    EXPECT_EQ(services().unreadMessagesCount("bob"), 2);
    EXPECT_EQ(services().unreadMessagesCount("carl"), 1);
    // Asking about someone without a conversation makes none.
    EXPECT_EQ(services().unreadMessagesCount("nobody"), 0);
    EXPECT_EQ(chattersOf(services().conversations()), (std::vector<std::string>{"bob", "carl"}));
}

TEST_P(ConversationListContract, RemovingByChattersTakesThoseThereAreWithTheirMessagesUnannounced) {
    services().loadConversationsFromStore();
    // "ghost" has no conversation; the name must be passed over without stopping bob's removal or
    // creating anything.
    services().removeConversations({"bob", "ghost"}, true);
    EXPECT_EQ(chattersOf(services().conversations()), std::vector<std::string>{"carl"});
    EXPECT_EQ(services().unreadMessagesCount("bob"), 0);
    // An announcement would come through the main queue, so the queue is run first; checking right
    // after the call could miss one still waiting.
    settle();
    EXPECT_TRUE(events->lists.empty());
    // The messages went with it: the store has no conversation with bob any more.
    EXPECT_EQ(chattersOf(services().loadConversationsFromStore()), std::vector<std::string>{"carl"});
}

TEST_P(ConversationListContract, RemovingOneAnnouncesTheListThatIsLeft) {
    services().loadConversationsFromStore();
    services().removeConversation("carl", true);
    EXPECT_EQ(chattersOf(services().conversations()), std::vector<std::string>{"bob"});
    // Unlike the removal of several, the removal of one is announced, and later than the call,
    // hence the wait. The held list is already right before that.
    ASSERT_TRUE(platform::pumpUntil([&] { return !events->lists.empty(); }));
    EXPECT_EQ(chattersOf(events->lists.back()), std::vector<std::string>{"bob"});
    // Read again from the store, to show that carl's conversation is gone there too and not just
    // from the held list.
    EXPECT_EQ(chattersOf(services().loadConversationsFromStore()), std::vector<std::string>{"bob"});
}

TEST_P(ConversationListContract, AnExtensionIsKeptWithTheConversationAndMakesNoneForAStranger) {
    services().loadConversationsFromStore();
    const platform::Json cache = {{"groupSubject", "Sunflowers"}, {"isPublic", false}};
    services().setConversationExt("bob", cache);
    services().setConversationExt("ghost", cache);
    // Kept in a local variable, because `bob` below points into it.
    const auto held = services().conversations();
    const auto* bob = find(held, "bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->ext, cache);
    EXPECT_EQ(find(held, "ghost"), nullptr);
    // Stored: read again from the store, it is still there.
    const auto reloaded = services().loadConversationsFromStore();
    // Looked up again in the new list: the earlier pointer leads into `held`, a copy that knows
    // nothing of the reload.
    ASSERT_NE(find(reloaded, "bob"), nullptr);
    EXPECT_EQ(find(reloaded, "bob")->ext, cache);
    EXPECT_EQ(find(reloaded, "ghost"), nullptr);
}

// Runs each case against both worlds, with "fake" or "real" at the end of its name.
INSTANTIATE_TEST_SUITE_P(Both, ConversationListContract, ::testing::Values(Kind::fake, Kind::real),
                         [](const auto& info) { return info.param == Kind::fake ? "fake" : "real"; });

}  // namespace
