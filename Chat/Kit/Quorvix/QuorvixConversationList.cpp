// The conversation list: the account's conversations with their latest messages.
#include "Chat/Kit/Quorvix/QuorvixServices.h"
#include "ChatService/Conversations/QKConversation.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"

namespace quorvixservices {

namespace {

// Turns the library's conversations into snapshot rows and forwards removals, unread counts and
// ext changes to the chat part of the manager. Both list readers and the list-change event share
// this one conversion, which keeps the order and drops null entries, so three pointers with one
// null among them give two rows. Methods that need the chat part look it up on each call, and when
// it is null they return an empty list or zero, or do nothing.
ChatServices::Conversations snapshotsOf(const std::vector<QKConversationPtr>& conversations,
                                        const std::string& loginUsername) {
    ChatServices::Conversations rows;
    for (const auto& conversation : conversations)
        if (conversation) rows.push_back(snapshotOf(*conversation, loginUsername));
    return rows;
}

}  // namespace

ChatServices::Conversations QuorvixChatServices::conversations() const {
    auto chat = part(&QKChatManager::chat);
    return chat ? snapshotsOf(chat->conversations(), loginUsername()) : Conversations{};
}

ChatServices::Conversations QuorvixChatServices::loadConversationsFromStore() {
    auto chat = part(&QKChatManager::chat);
    return chat ? snapshotsOf(chat->loadAllConversationsFromDatabaseWithAppend2Chat(false), loginUsername())
                : Conversations{};
}

void QuorvixChatServices::removeConversations(const Names& chatters, bool deleteMessages) {
    auto chat = part(&QKChatManager::chat);
    // An empty list of names stops here, so the library is not sent a removal that names nobody.
    if (chat && !chatters.empty())
        chat->removeConversationsByChatters(chatters, deleteMessages, false);
}

void QuorvixChatServices::removeConversation(const std::string& chatter, bool deleteMessages) {
    if (auto chat = part(&QKChatManager::chat))
        chat->removeConversationByChatter(chatter, deleteMessages, true);
}

std::int64_t QuorvixChatServices::unreadMessagesCount(const std::string& chatter) const {
    auto chat = part(&QKChatManager::chat);
    // A null conversation counts as zero unread, whether the chat part is missing or the lookup
    // found nothing.
    auto conversation = chat ? chat->conversationForChatter(chatter) : nullptr;
    return conversation ? static_cast<std::int64_t>(conversation->unreadMessagesCount()) : 0;
}

void QuorvixChatServices::setConversationExt(const std::string& chatter,
                                             const platform::Json& ext) {
    auto chat = part(&QKChatManager::chat);
    if (auto conversation = chat ? chat->conversationForChatter(chatter) : nullptr)
        conversation->setExt(ext);
}

void QuorvixChatServices::didUpdateConversationList(
    const std::vector<std::shared_ptr<QKConversation>>& conversations) {
    // The rows are built once, before the listeners are called, so they all read the same list.
    const auto rows = snapshotsOf(conversations, loginUsername());
    each([&](ChatEvents& listener) { listener.conversationListDidChange(rows); });
}

void QuorvixChatServices::didUnreadMessagesCountChanged() {
    each([](ChatEvents& listener) { listener.unreadMessagesCountDidChange(); });
}

}  // namespace quorvixservices
