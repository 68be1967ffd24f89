// The conversation list: the account's conversations with their latest messages.
#include "Chat/Kit/Quorvix/QuorvixServices.h"
#include "ChatService/Conversations/QKConversation.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"

namespace quorvixservices {

namespace {

// What a list row shows of a message's body: its kind and, for texts, the text.
ChatMessageBodySnapshot listedBodyOf(const QKMessageBodyPtr& body) {
    ChatMessageBodySnapshot row;
    row.kind = static_cast<int>(body->messageBodyType());
    if (auto text = std::dynamic_pointer_cast<QKTextMessageBody>(body))
        row.text = text->text().value_or("");
    return row;
}

// What a list row shows of a message.
ChatMessageSnapshot listedMessageOf(const QKMessage& message) {
    ChatMessageSnapshot row;
    row.messageId = message.messageId();
    row.conversationChatter = message.conversationChatter();
    row.messageType = static_cast<int>(message.messageType());
    row.from = message.from().value_or("");
    row.to = message.to().value_or("");
    row.groupSenderName = message.groupSenderName();
    row.timestamp = message.timestamp();
    row.deliveryState = static_cast<int>(message.deliveryState());
    row.isRead = message.isRead();
    row.isOfflineMessage = message.isOfflineMessage();
    for (const auto& body : message.messageBodies())
        if (body) row.bodies.push_back(listedBodyOf(body));
    row.ext = message.ext();
    return row;
}

ChatConversationSnapshot snapshotOf(const QKConversation& conversation) {
    ChatConversationSnapshot row;
    row.chatter = conversation.chatter();
    row.conversationType = static_cast<int>(conversation.conversationType());
    row.unreadMessagesCount = static_cast<std::int64_t>(conversation.unreadMessagesCount());
    if (auto latest = conversation.latestMessage()) row.latestMessage = listedMessageOf(*latest);
    row.ext = conversation.ext();
    return row;
}

ChatServices::Conversations snapshotsOf(const std::vector<QKConversationPtr>& conversations) {
    ChatServices::Conversations rows;
    for (const auto& conversation : conversations)
        if (conversation) rows.push_back(snapshotOf(*conversation));
    return rows;
}

}  // namespace

ChatServices::Conversations QuorvixChatServices::conversations() const {
    auto chat = part(&QKChatManager::chat);
    return chat ? snapshotsOf(chat->conversations()) : Conversations{};
}

ChatServices::Conversations QuorvixChatServices::loadConversationsFromStore() {
    auto chat = part(&QKChatManager::chat);
    return chat ? snapshotsOf(chat->loadAllConversationsFromDatabaseWithAppend2Chat(false))
                : Conversations{};
}

void QuorvixChatServices::removeConversations(const Names& chatters, bool deleteMessages) {
    auto chat = part(&QKChatManager::chat);
    if (chat && !chatters.empty())
        chat->removeConversationsByChatters(chatters, deleteMessages, false);
}

void QuorvixChatServices::removeConversation(const std::string& chatter, bool deleteMessages) {
    if (auto chat = part(&QKChatManager::chat))
        chat->removeConversationByChatter(chatter, deleteMessages, true);
}

std::int64_t QuorvixChatServices::unreadMessagesCount(const std::string& chatter) const {
    auto chat = part(&QKChatManager::chat);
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
    const auto rows = snapshotsOf(conversations);
    each([&](ChatEvents& listener) { listener.conversationListDidChange(rows); });
}

void QuorvixChatServices::didUnreadMessagesCountChanged() {
    each([](ChatEvents& listener) { listener.unreadMessagesCountDidChange(); });
}

}  // namespace quorvixservices
