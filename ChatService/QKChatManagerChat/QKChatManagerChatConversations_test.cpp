// The conversation operations of the chat screens: forwarded to the conversation manager, whose
// events reach the chat manager's listeners once.
#include "ChatService/QKChatManagerChat/QKChatManagerChatTestSupport.h"

namespace qkchattest {
namespace {

// Counts the events the listener has recorded, because waitFor shows only that an event came, not
// that it came exactly once.
class ChatConversationsTest : public ChatTest {
protected:
    std::size_t count(const std::string& name) {
        // The names are held in one local copy, so begin and end belong to the same sequence.
        auto names = listener_->names();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
    }
};

TEST_F(ChatConversationsTest, CreatingAConversationIsAnnouncedOnce) {
    auto conversation = chat_->conversationForChatter("Peer_Bob", QKConversationTypeChat);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->chatter(), "peer_bob");
    ASSERT_TRUE(listener_->waitFor("list"));
    EXPECT_EQ(chat_->conversationForChatter("peer_bob"), conversation);
    EXPECT_EQ(chat_->conversationForChatter("Peer_Bob"), nullptr);  // exact look-up
    EXPECT_EQ(chat_->conversationForChatter(""), nullptr);
    // Found again: no second announcement. A later creation is the marker: events arrive in
    // order, so a duplicate would show before it.
    EXPECT_EQ(chat_->conversationForChatter("peer_bob", false), conversation);
    // The type asked for does not matter once the chatter is known: the existing one-to-one
    // conversation comes back, and no group is created beside it.
    EXPECT_EQ(chat_->conversationForChatter("PEER_BOB", QKConversationTypeGroupChat), conversation);
    ASSERT_TRUE(chat_->conversationForChatter("peer_zed", true));
    ASSERT_TRUE(platform::pumpUntil([&] { return count("list") >= 2; }));
    listener_->drain();
    // Two creations, peer_bob and peer_zed, give two events; the look-ups in between give none.
    EXPECT_EQ(count("list"), 2u);
    EXPECT_EQ(chat_->conversations().size(), 2u);
}

TEST_F(ChatConversationsTest, RemovalAnnouncesListAndUnread) {
    auto incoming = textMessage(kAccount);
    incoming->setFrom("peer_bob");
    incoming->setIsRead(false);
    // The second argument puts the conversation in memory too, which the next look-up needs. With
    // false, as in the load test below, only the database gets the message.
    ASSERT_TRUE(chat_->insertMessageToDB(incoming, true));
    ASSERT_TRUE(chat_->conversationForChatter("peer_bob"));
    // The first true deletes the stored messages as well, hence the missing row at the end.
    ASSERT_TRUE(chat_->removeConversationByChatter("peer_bob", true, true));
    ASSERT_TRUE(listener_->waitFor("unread"));
    EXPECT_EQ(chat_->conversationForChatter("peer_bob"), nullptr);
    EXPECT_FALSE(stored(incoming->messageId()));
}

TEST_F(ChatConversationsTest, LoadDataHookLoadsTheStoredConversations) {
    // A chat object made with create leaves the hooks alone until this call, so loadData would
    // otherwise load nothing here.
    chat_->installLoginHooks(qkLibraryKey());
    auto message = textMessage("peer_bob");
    message->setFrom(kAccount);
    ASSERT_TRUE(chat_->insertMessageToDB(message, false));
    EXPECT_TRUE(chat_->conversations().empty());
    chatManager_->loginHooks().loadData(kAccount);
    ASSERT_EQ(chat_->conversations().size(), 1u);
    EXPECT_EQ(chat_->conversations()[0]->chatter(), "peer_bob");
    EXPECT_EQ(chat_->loadAllConversationsFromDatabaseWithAppend2Chat(false).size(), 1u);
}

}  // namespace
}  // namespace qkchattest
