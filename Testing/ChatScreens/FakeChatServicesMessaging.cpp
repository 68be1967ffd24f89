// Messaging as a script: conversations held as snapshots, sends stamped at once.
#include <algorithm>

#include "Testing/ChatScreens/FakeChatServices.h"

namespace chatscreens {

namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ",") + part;
    return text;
}

}  // namespace

// Searches through the conversations one by one, as the id alone doesn't tell which holds the
// message. The pointer leads into conversationMessages, so use it before messages are added or
// removed there; it is null when no message has the id.
ChatMessageSnapshot* FakeChatServices::storedMessage(const std::string& messageId) {
    for (auto& [chatter, messages] : conversationMessages)
        for (auto& message : messages)
            if (message.messageId == messageId) return &message;
    return nullptr;
}

// Builds a fresh row and doesn't add it to conversationList. The last stored message becomes the
// latest one, and a conversation with none, or one emptied by removeAllMessages, leaves
// latestMessage unset.
ChatConversationSnapshot FakeChatServices::openConversation(const std::string& chatter,
                                                            int conversationType) {
    calls.push_back("openConversation " + chatter + " " + std::to_string(conversationType));
    ChatConversationSnapshot row{chatter, conversationType};
    auto it = conversationMessages.find(chatter);
    if (it != conversationMessages.end() && !it->second.empty()) row.latestMessage = it->second.back();
    return row;
}

void FakeChatServices::loadMessages(const std::string& chatter, int, std::int64_t before,
                                    int count, Answer<Messages> answer) {
    calls.push_back("loadMessages " + chatter + " " + std::to_string(count));
    Messages page;
    if (auto it = conversationMessages.find(chatter); it != conversationMessages.end()) {
        // `before` is exclusive, so passing the timestamp of the oldest message shown doesn't
        // bring that message back.
        for (const auto& message : it->second)
            if (message.timestamp < before) page.push_back(message);
        // Keeps the end of the page, which holds the messages stored last, in their order. With
        // five matches and a count of 2, the first three are erased.
        if (page.size() > static_cast<std::size_t>(std::max(count, 0)))
            page.erase(page.begin(), page.end() - count);
    }
    this->answer("loadMessages", std::move(answer), std::move(page));
}

ChatMessageSnapshot FakeChatServices::sendMessage(const OutgoingMessage& message) {
    calls.push_back("sendMessage " + message.to + " " + std::to_string(message.body.kind));
    outgoing.push_back(message);
    ChatMessageSnapshot row;
    // Numbered after the push above, so the first message sent is "sent1".
    row.messageId = "sent" + std::to_string(outgoing.size());
    row.conversationChatter = message.to;
    row.messageType = message.messageType;
    row.from = username;
    row.to = message.to;
    if (message.messageType != 0) row.groupSenderName = username;
    row.isSender = true;
    // Each send moves the clock on by 1000, so messages sent in a row have distinct, rising
    // timestamps for loadMessages to page by.
    row.timestamp = nextTimestamp;
    nextTimestamp += 1000;
    row.deliveryState = 1;
    row.bodies = {message.body};
    row.ext = message.ext;
    // The first message to a chatter creates their entry here. The caller gets a separate copy, so
    // later changes to the stored message don't show in it.
    conversationMessages[message.to].push_back(row);
    return row;
}

std::optional<ChatMessageSnapshot> FakeChatServices::resendMessage(
    const ChatMessageSnapshot& message) {
    calls.push_back("resendMessage " + message.messageId);
    auto* stored = storedMessage(message.messageId);
    if (!stored) return std::nullopt;
    // The message keeps its id, timestamp and place, and nothing is added to `outgoing`. A message
    // that isn't stored gives nullopt.
    stored->deliveryState = 1;
    return *stored;
}

// Recorded only: the unread counts in conversationList stay as they were, so a test sets them
// itself.
void FakeChatServices::markAllMessagesAsRead(const std::string& chatter, int) {
    calls.push_back("markAllMessagesAsRead " + chatter);
}

void FakeChatServices::markMessagesAsRead(const std::string& chatter, int,
                                          const Names& messageIds) {
    calls.push_back("markMessagesAsRead " + chatter + " " + joined(messageIds));
}

void FakeChatServices::sendReadReceipts(const Messages& messages) {
    Names ids;
    for (const auto& message : messages) ids.push_back(message.messageId);
    calls.push_back("sendReadReceipts " + joined(ids));
}

void FakeChatServices::fetchAttachment(const ChatMessageSnapshot& message, bool thumbnailOnly,
                                       Answer<ChatMessageSnapshot> answer) {
    calls.push_back("fetchAttachment " + message.messageId + (thumbnailOnly ? " thumbnail" : ""));
    auto it = fetchedAttachments.find(message.messageId);
    const auto* stored = storedMessage(message.messageId);
    // An attachment result set up for this id comes first, then the stored message, then the
    // message passed in. The stored message isn't updated with the result.
    this->answer("fetchAttachment", std::move(answer),
                 it != fetchedAttachments.end() ? it->second : stored ? *stored : message);
}

void FakeChatServices::fetchAttachmentInBackground(const ChatMessageSnapshot& message) {
    calls.push_back("fetchAttachmentInBackground " + message.messageId);
}

void FakeChatServices::updateMessageExt(const ChatMessageSnapshot& message,
                                        const platform::Json& ext) {
    calls.push_back("updateMessageExt " + message.messageId + " " + ext.dump());
    // Replaces the whole ext rather than merging keys; for a message that isn't stored, the call
    // is just recorded.
    if (auto* stored = storedMessage(message.messageId)) stored->ext = ext;
}

bool FakeChatServices::removeMessage(const ChatMessageSnapshot& message) {
    calls.push_back("removeMessage " + message.messageId);
    // Looks only in the conversation the message names, unlike storedMessage, which searches them
    // all. True means something was erased.
    auto it = conversationMessages.find(message.conversationChatter);
    if (it == conversationMessages.end()) return false;
    return std::erase_if(it->second, [&](const ChatMessageSnapshot& stored) {
               return stored.messageId == message.messageId;
           }) > 0;
}

bool FakeChatServices::removeAllMessages(const std::string& chatter, int) {
    calls.push_back("removeAllMessages " + chatter);
    // Keeps the conversation's entry with no messages, and creates an empty one for an unknown
    // chatter, so the result is true either way.
    conversationMessages[chatter].clear();
    return true;
}


void FakeChatServices::joinChatroom(const std::string& chatroomId,
                                    Answer<ChatroomSnapshot> answer) {
    calls.push_back("joinChatroom " + chatroomId);
    // The id fills the first two fields, as no chatroom data is looked up.
    this->answer("joinChatroom", std::move(answer), ChatroomSnapshot{chatroomId, chatroomId, ""});
}

void FakeChatServices::leaveChatroom(const std::string& chatroomId,
                                     Answer<ChatroomSnapshot> answer) {
    calls.push_back("leaveChatroom " + chatroomId);
    this->answer("leaveChatroom", std::move(answer), ChatroomSnapshot{chatroomId, chatroomId, ""});
}

}  // namespace chatscreens
