// Messaging: conversations, pages of messages, sending, receipts, attachments and the
// message events, as snapshots.
#include <algorithm>
#include <utility>

#include "Chat/Kit/Quorvix/QuorvixServices.h"
#include "ChatService/Conversations/QKConversation.h"
#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerAttachments.h"
#include "ChatService/Stanzas/QKReceipt.h"
#include "Platform/Core/Json.h"

namespace quorvixservices {

namespace {

// The library counts 0 downloading, 1 done, 2 failed, 3 pending; the snapshots 0 pending,
// 1 downloading, 2 done, 3 failed.
int snapshotDownloadStatus(std::uint64_t status) {
    // The two numberings differ, so a plain cast would be wrong: a library value of 1, done, has
    // to become 2, and a 0, downloading, has to become 1.
    switch (status) {
        case QKAttachmentDownloading: return 1;
        case QKAttachmentDownloadSucceeded: return 2;
        case QKAttachmentDownloadFailed: return 3;
        // Pending lands here, and so does a value the switch does not know, which then shows as
        // pending.
        default: return 0;
    }
}

// The body must not be null, since it is dereferenced at once; bodiesOf checks this before
// calling. Three separate chains of casts fill the row, and fields that no matching type sets keep
// their defaults.
ChatMessageBodySnapshot bodySnapshotOf(const QKMessageBodyPtr& body) {
    ChatMessageBodySnapshot row;
    row.kind = static_cast<int>(body->messageBodyType());
    if (auto text = std::dynamic_pointer_cast<QKTextMessageBody>(body)) {
        row.text = text->text().value_or("");
    } else if (auto location = std::dynamic_pointer_cast<QKLocationMessageBody>(body)) {
        row.latitude = location->latitude();
        row.longitude = location->longitude();
        row.address = location->address().value_or("");
    } else if (auto command = std::dynamic_pointer_cast<QKCommandMessageBody>(body)) {
        // A command's action shares the text field with text bodies, so readers need the kind to
        // tell them apart.
        row.text = command->action().value_or("");
    }
    // This is a fresh if and not a further else, so that a body can match here for its file fields
    // and again below for its size, duration or thumbnail.
    if (auto file = std::dynamic_pointer_cast<IQKFileMessageBody>(body)) {
        row.displayName = file->displayName().value_or("");
        row.localPath = file->localPath().value_or("");
        row.remotePath = file->remotePath().value_or("");
        row.fileLength = file->fileLength();
        row.downloadStatus = snapshotDownloadStatus(file->attachmentDownloadStatus());
    }
    if (auto image = std::dynamic_pointer_cast<QKImageMessageBody>(body)) {
        row.width = image->size().width;
        row.height = image->size().height;
        row.thumbnailLocalPath = image->thumbnailLocalPath().value_or("");
        row.thumbnailRemotePath = image->thumbnailRemotePath().value_or("");
        // The thumbnail has its own status beside that of the file, so one can be done while the
        // other is still pending.
        row.thumbnailDownloadStatus = snapshotDownloadStatus(image->thumbnailDownloadStatus());
    } else if (auto video = std::dynamic_pointer_cast<QKVideoMessageBody>(body)) {
        row.width = video->size().width;
        row.height = video->size().height;
        row.duration = static_cast<int>(video->duration());
        row.thumbnailLocalPath = video->thumbnailLocalPath().value_or("");
        row.thumbnailRemotePath = video->thumbnailRemotePath().value_or("");
        row.thumbnailDownloadStatus = snapshotDownloadStatus(video->thumbnailDownloadStatus());
    } else if (auto voice = std::dynamic_pointer_cast<QKVoiceMessageBody>(body)) {
        // A voice body sets only its duration here; the size and the thumbnail fields stay at
        // their defaults.
        row.duration = static_cast<int>(voice->duration());
    }
    return row;
}

// Called both with the message type of a snapshot and with the conversationType arguments of the
// public methods, so one mapping serves both.
QKConversationType conversationTypeOf(int type) {
    return static_cast<QKConversationType>(QKChatManagerChat::conversationTypeFromMessageType(type));
}

// Builds the library body for an outgoing message by its kind. A null result means that the kind
// has no case here, and sendMessage then sends nothing.
QKMessageBodyPtr bodyOf(const ChatServices::OutgoingMessage& message) {
    const auto& body = message.body;
    switch (body.kind) {
        case QKMessageBodyTypeText:
            return QKTextMessageBody::initWithChatObject(QKChatText::initWithText(body.text));
        case QKMessageBodyTypeImage: {
            // An image is made from the picture carried in the message, whereas voice and video
            // are made from the file at localPath.
            auto image = QKChatImage::initWithUIImage(message.picture, body.displayName);
            auto options = std::make_shared<QKChatImageOptions>();
            options->setCompressionQuality(message.compressionQuality);
            // The compression quality reaches the library only through these options, which are
            // attached before the body is made from the image.
            image->setImageOptions(options);
            return QKImageMessageBody::initWithImage(image, nullptr);
        }
        case QKMessageBodyTypeVoice: {
            auto voice = QKChatVoice::initWithFile(body.localPath, body.displayName);
            // The duration is the one the caller supplied. The video case below passes on no
            // duration.
            voice->setDuration(body.duration);
            return QKVoiceMessageBody::initWithChatObject(voice);
        }
        case QKMessageBodyTypeVideo:
            return QKVideoMessageBody::initWithChatObject(
                QKChatVideo::initWithFile(body.localPath, body.displayName));
        case QKMessageBodyTypeLocation:
            return QKLocationMessageBody::initWithChatObject(
                QKChatLocation::initWithLatitude(body.latitude, body.longitude, body.address));
        default:
            return nullptr;
    }
}

ChatroomSnapshot chatroomSnapshotOf(const QKChatroomPtr& chatroom) {
    if (!chatroom) return {};
    // The owner is read from the group behind the chatroom and is empty when there is no such
    // group. The fields are filled by position and must follow the order in ChatroomSnapshot.
    return {chatroom->chatroomId(), chatroom->chatroomSubject(),
            chatroom->group() ? chatroom->group()->owner() : std::string()};
}

}  // namespace

namespace {

// The message's own fields, which its lock guards; the bodies are left to the caller.
ChatMessageSnapshot fieldsOf(const QKMessagePtr& message, const std::string& loginUsername) {
    ChatMessageSnapshot row;
    // A null message gives a default row, which lets events and completions that bring only an
    // error go through the same path.
    if (!message) return row;
    row.messageId = message->messageId();
    row.conversationChatter = message->conversationChatter();
    row.messageType = static_cast<int>(message->messageType());
    row.from = message->from().value_or("");
    row.to = message->to().value_or("");
    row.groupSenderName = message->groupSenderName();
    // Outside one-to-one chat the person who wrote is in groupSenderName and not in from. With the
    // login u1, from g5 and groupSenderName u1, a group message counts as the user's own. The line
    // reads the row, so it must come after those fields are filled.
    const auto& sender = row.messageType != QKMessageTypeChat ? row.groupSenderName : row.from;
    // Without the check for an empty login, a message with an empty sender would count as the
    // user's own whenever nobody is logged in.
    row.isSender = !loginUsername.empty() && sender == loginUsername;
    row.timestamp = message->timestamp();
    row.deliveryState = static_cast<int>(message->deliveryState());
    row.isRead = message->isRead();
    row.isReadAcked = message->isReadAcked();
    row.isDeliveredAcked = message->isDeliveredAcked();
    row.isOfflineMessage = message->isOfflineMessage();
    row.ext = message->ext();
    return row;
}

// Kept apart from fieldsOf so that sending can copy the bodies at an earlier moment than the other
// fields. Null bodies are skipped, so a position in the result may differ from the position in the
// message.
std::vector<ChatMessageBodySnapshot> bodiesOf(const QKMessagePtr& message) {
    std::vector<ChatMessageBodySnapshot> bodies;
    if (message)
        for (const auto& body : message->messageBodies())
            if (body) bodies.push_back(bodySnapshotOf(body));
    return bodies;
}

}  // namespace

// Joins both halves for a message that is not being handed to the send queue. The two send methods
// call the halves separately.
ChatMessageSnapshot snapshotOf(const QKMessagePtr& message, const std::string& loginUsername) {
    auto row = fieldsOf(message, loginUsername);
    row.bodies = bodiesOf(message);
    return row;
}

ChatConversationSnapshot snapshotOf(const QKConversation& conversation, const std::string& loginUsername) {
    // Positional initialisation again: chatter, type and unread count have to remain the first
    // three members of the snapshot, in this order.
    ChatConversationSnapshot row{conversation.chatter(),
                                 static_cast<int>(conversation.conversationType()),
                                 static_cast<std::int64_t>(conversation.unreadMessagesCount())};
    // A conversation without messages leaves latestMessage as it was constructed.
    if (auto latest = conversation.latestMessage()) row.latestMessage = snapshotOf(latest, loginUsername);
    row.ext = conversation.ext();
    return row;
}

namespace {

// The live message a snapshot stands for: pooled, else read from the account database.
QKMessagePtr liveMessage(const std::shared_ptr<QKChatManagerChat>& chat,
                         const ChatMessageSnapshot& message) {
    // The check for a null chat lets callers pass the part on unchecked. A non-null result proves
    // that chat is set, and they rely on this when they dereference it afterwards.
    if (!chat || message.messageId.empty()) return nullptr;
    // The lookup uses the type as well as the chatter, so the snapshot's messageType must be the
    // one the message was stored under.
    auto conversation = chat->conversationForChatter(message.conversationChatter,
                                                     conversationTypeOf(message.messageType));
    return conversation ? conversation->loadMessageWithId(message.messageId) : nullptr;
}

}  // namespace

ChatConversationSnapshot QuorvixChatServices::openConversation(const std::string& chatter,
                                                               int conversationType) {
    auto chat = part(&QKChatManager::chat);
    // The fallback row repeats what the caller asked for, so there is something to show even
    // without a library conversation. Its type is the caller's own number, while a row from a
    // found conversation carries the library's.
    if (!chat) return {chatter, conversationType};
    auto conversation = chat->conversationForChatter(chatter, conversationTypeOf(conversationType));
    if (!conversation) return {chatter, conversationType};
    return snapshotOf(*conversation, loginUsername());
}

void QuorvixChatServices::loadMessages(const std::string& chatter, int conversationType,
                                       std::int64_t before, int count, Answer<Messages> answer) {
    auto chat = part(&QKChatManager::chat);
    if (!chat) return notReady(std::move(answer));
    auto conversation = chat->conversationForChatter(chatter, conversationTypeOf(conversationType));
    // The database read runs on a worker; the snapshots are made there from one read each.
    platform::DispatchQueue::global()->async([conversation, before, count, login = loginUsername(),
                                              answer = std::move(answer)]() mutable {
        // The closure holds the conversation, the login and the answer by value and does not
        // capture this, so the read does not depend on the service object still existing.
        Messages rows;
        // A null conversation or a read without a page is answered as an empty page with no error.
        if (conversation)
            if (auto page = conversation->loadNumbersOfMessagesBefore(count, before))
                for (const auto& message : *page) rows.push_back(snapshotOf(message, login));
        // The answer is handed to answerLater and not called directly from the worker.
        answerLater(std::move(answer), std::move(rows), QKErrorPtr());
    });
}

ChatMessageSnapshot QuorvixChatServices::sendMessage(const OutgoingMessage& outgoing) {
    auto chat = part(&QKChatManager::chat);
    auto body = bodyOf(outgoing);
    // Nothing was sent in this case. The caller can tell by the empty messageId of the default
    // row.
    if (!chat || !body) return {};
    auto message = QKMessage::initWithReceiver(outgoing.to, {body});
    // These settings come before the message is handed over, because the send queue works on the
    // same object afterwards.
    message->setRequireEncryption(outgoing.requireEncryption);
    message->setMessageType(outgoing.messageType);
    message->setExt(outgoing.ext);
    // The bodies are read before the send queue has the message: its upload changes their
    // fields without a lock. The outcome's event brings them as the send left them.
    auto bodies = bodiesOf(message);
    // The bodies are already a finished copy, so it does not matter which of the two arguments is
    // evaluated first.
    return sending(chat->asyncSendMessage(message, nullptr), std::move(bodies));
}

// Shared end of sending and resending. It builds the row from the message's current fields and the
// bodies read earlier, then notes the message in sending_, where didSendMessage finds it again
// when the outcome arrives.
ChatMessageSnapshot QuorvixChatServices::sending(const QKMessagePtr& message,
                                                 std::vector<ChatMessageBodySnapshot> bodies) {
    auto row = fieldsOf(message, loginUsername());
    row.bodies = std::move(bodies);
    if (message) {
        // Entries whose message no longer exists are dropped before a new one is added, so
        // messages that went away without an outcome do not pile up.
        std::erase_if(sending_, [](const auto& entry) { return entry.second.expired(); });
        // The id is stored as it is now, since the library may give the message another one later.
        // The pointer is weak, so the list does not keep a message alive.
        sending_.emplace_back(row.messageId, message);
    }
    return row;
}

std::optional<ChatMessageSnapshot> QuorvixChatServices::resendMessage(
    const ChatMessageSnapshot& message) {
    auto chat = part(&QKChatManager::chat);
    auto live = liveMessage(chat, message);
    // Unlike sendMessage, which returns an empty row, a resend reports a message that cannot be
    // found as nullopt.
    if (!live) return std::nullopt;
    // Read before the resend for the same reason as in sendMessage: the upload may change the
    // bodies once the queue has them.
    auto bodies = bodiesOf(live);
    return sending(chat->asyncResendMessage(live, nullptr), std::move(bodies));
}

void QuorvixChatServices::markAllMessagesAsRead(const std::string& chatter, int conversationType) {
    auto chat = part(&QKChatManager::chat);
    if (!chat) return;
    if (auto conversation = chat->conversationForChatter(chatter, conversationTypeOf(conversationType)))
        conversation->markAllMessagesAsRead(true);
}

void QuorvixChatServices::markMessagesAsRead(const std::string& chatter, int conversationType,
                                             const Names& messageIds) {
    auto chat = part(&QKChatManager::chat);
    if (!chat) return;
    // The conversation is looked up once for all the ids, so they must all belong to this chatter
    // and type.
    if (auto conversation = chat->conversationForChatter(chatter, conversationTypeOf(conversationType)))
        for (const auto& id : messageIds) conversation->markMessageWithIdAsRead(id, true);
}

void QuorvixChatServices::sendReadReceipts(const Messages& messages) {
    auto chat = part(&QKChatManager::chat);
    if (!chat) return;
    // Each message is resolved on its own, so the list may mix conversations. Those that cannot be
    // found are skipped without notice.
    for (const auto& message : messages)
        if (auto live = liveMessage(chat, message)) chat->sendReadAckForMessage(live);
}

void QuorvixChatServices::fetchAttachment(const ChatMessageSnapshot& message, bool thumbnailOnly,
                                          Answer<ChatMessageSnapshot> answer) {
    auto chat = part(&QKChatManager::chat);
    if (!chat) return notReady(std::move(answer));
    auto live = liveMessage(chat, message);
    // An unknown message is still answered, with an empty snapshot and an error, so the caller is
    // not left waiting.
    if (!live)
        return answerLater(std::move(answer), ChatMessageSnapshot{},
                           QKError::errorWithCode(QKErrorMessageInvalidNULL));
    // The login is taken when the request starts. Whether the fetched message counts as the user's
    // own is therefore judged by that account, even if the login changes before the fetch ends.
    auto done = [answer = std::move(answer), login = loginUsername()](const QKMessagePtr& fetched,
                                                                       const QKErrorPtr& error) {
        answer(snapshotOf(fetched, login), error);
    };
    // Both branches use the same completion, and as only one of them runs it is moved once.
    if (thumbnailOnly)
        chat->attachments().asyncFetchMessageThumbnail(live, {}, std::move(done), nullptr);
    else
        chat->attachments().asyncFetchMessage(live, {}, std::move(done), nullptr);
}

void QuorvixChatServices::fetchAttachmentInBackground(const ChatMessageSnapshot& message) {
    auto chat = part(&QKChatManager::chat);
    // This overload takes no completion, so the caller gets no answer. The chat part needs no
    // check of its own, because a live message exists only when it is set.
    if (auto live = liveMessage(chat, message)) chat->attachments().asyncFetchMessage(live, {});
}

void QuorvixChatServices::updateMessageExt(const ChatMessageSnapshot& message,
                                           const platform::Json& ext) {
    auto chat = part(&QKChatManager::chat);
    if (auto live = liveMessage(chat, message)) {
        // The new ext has to be set before the write, or the database would store the old value.
        live->setExt(ext);
        live->updateMessageExtToDB();
    }
}

bool QuorvixChatServices::removeMessage(const ChatMessageSnapshot& message) {
    auto chat = part(&QKChatManager::chat);
    if (!chat) return false;
    auto conversation = chat->conversationForChatter(message.conversationChatter,
                                                     conversationTypeOf(message.messageType));
    // Removal works by id and does not load the message first. False covers a missing conversation
    // as well as a removal the library did not carry out.
    return conversation && conversation->removeMessageWithId(message.messageId);
}

bool QuorvixChatServices::removeAllMessages(const std::string& chatter, int conversationType) {
    auto chat = part(&QKChatManager::chat);
    if (!chat) return false;
    auto conversation = chat->conversationForChatter(chatter, conversationTypeOf(conversationType));
    // As with a single message, false stands both for a conversation that was not found and for a
    // failed removal.
    return conversation && conversation->removeAllMessages();
}

void QuorvixChatServices::joinChatroom(const std::string& chatroomId,
                                       Answer<ChatroomSnapshot> answer) {
    auto chatrooms = part(&QKChatManager::chatrooms);
    if (!chatrooms) return notReady(std::move(answer));
    // A failed join may bring a null chatroom, which becomes an empty snapshot beside the error.
    chatrooms->asyncJoinChatroom(chatroomId, [answer = std::move(answer)](
                                                 const QKChatroomPtr& chatroom,
                                                 const QKErrorPtr& error) {
        answer(chatroomSnapshotOf(chatroom), error);
    });
}

void QuorvixChatServices::leaveChatroom(const std::string& chatroomId,
                                        Answer<ChatroomSnapshot> answer) {
    auto chatrooms = part(&QKChatManager::chatrooms);
    if (!chatrooms) return notReady(std::move(answer));
    chatrooms->asyncLeaveChatroom(chatroomId, [answer = std::move(answer)](
                                                  const QKChatroomPtr& chatroom,
                                                  const QKErrorPtr& error) {
        answer(chatroomSnapshotOf(chatroom), error);
    });
}

// ---- Events: each made a snapshot once, then passed to every listener ----

void QuorvixChatServices::willSendMessage(const MessagePtr& message, const QKErrorPtr& error) {
    const auto row = snapshotOf(message, loginUsername());
    each([&](ChatEvents& listener) { listener.messageWillSend(row, error); });
}

void QuorvixChatServices::didSendMessage(const MessagePtr& message, const QKErrorPtr& error) {
    const auto row = snapshotOf(message, loginUsername());
    // The entry is found by comparing the message object and not the id, because the id may have
    // changed since the message was noted.
    const auto known = std::find_if(sending_.begin(), sending_.end(), [&](const auto& entry) {
        return entry.second.lock() == message;
    });
    if (known != sending_.end()) {
        // The id is copied first, since erasing the entry destroys it and makes the iterator
        // invalid.
        const auto previous = known->first;
        // Erased before any listener runs, so a listener that sends another message and so changes
        // sending_ cannot disturb this step.
        sending_.erase(known);
        // Listeners hear of a new id before the outcome. A message noted as a1 that returns as b7
        // gives messageIdDidChange with a1 and b7, then messageDidSend with a row that carries b7,
        // so a listener can rename its row in time. An unchanged id gives only the second call.
        if (previous != row.messageId)
            each([&](ChatEvents& listener) { listener.messageIdDidChange(previous, row.messageId); });
    }
    each([&](ChatEvents& listener) { listener.messageDidSend(row, error); });
}

void QuorvixChatServices::didReceiveMessageId(const std::string& messageId,
                                              const std::string& chatter,
                                              const QKErrorPtr& error) {
    // Listeners receive this as a refusal. The list sending_ is left alone, so an entry for the
    // message stays until didSendMessage or the clean-up in sending removes it.
    each([&](ChatEvents& listener) { listener.messageWasRefused(messageId, chatter, error); });
}

void QuorvixChatServices::didReceiveMessage(const MessagePtr& message) {
    const auto row = snapshotOf(message, loginUsername());
    each([&](ChatEvents& listener) { listener.messageDidReceive(row); });
}

void QuorvixChatServices::didReceiveCmdMessage(const MessagePtr& message) {
    const auto row = snapshotOf(message, loginUsername());
    // Command messages have a listener call of their own, so they do not arrive among the ordinary
    // ones.
    each([&](ChatEvents& listener) { listener.cmdMessageDidReceive(row); });
}

void QuorvixChatServices::willReceiveOfflineMessages() {
    each([&](ChatEvents& listener) { listener.offlineMessagesWillReceive(); });
}

void QuorvixChatServices::didReceiveOfflineMessages(const LibraryMessages& messages) {
    Messages rows;
    // The login is read once, so the whole batch is judged against the same account.
    const auto login = loginUsername();
    for (const auto& message : messages)
        if (message) rows.push_back(snapshotOf(message, login));
    // Listeners are called even if the batch held no usable message, and then get an empty list.
    each([&](ChatEvents& listener) { listener.offlineMessagesDidReceive(rows); });
}

void QuorvixChatServices::didReceiveOfflineCmdMessages(const LibraryMessages& messages) {
    Messages rows;
    const auto login = loginUsername();
    for (const auto& message : messages)
        if (message) rows.push_back(snapshotOf(message, login));
    // Converted in the same way as the ordinary offline messages, but delivered through a separate
    // call.
    each([&](ChatEvents& listener) { listener.offlineCmdMessagesDidReceive(rows); });
}

void QuorvixChatServices::didFinishedReceiveOfflineMessages() {
    each([&](ChatEvents& listener) { listener.offlineMessagesDidFinish(); });
}

void QuorvixChatServices::didFinishedReceiveOfflineCmdMessages() {
    each([&](ChatEvents& listener) { listener.offlineCmdMessagesDidFinish(); });
}

void QuorvixChatServices::didReceiveHasReadResponse(const QKReceipt& receipt) {
    // Only the chatId and the sender of the receipt are passed on, so a listener has to match them
    // to a message itself.
    each([&](ChatEvents& listener) { listener.readReceiptDidReceive(receipt.chatId, receipt.from); });
}

void QuorvixChatServices::didReceiveHasDeliveredResponse(const QKReceipt& receipt) {
    each([&](ChatEvents& listener) {
        listener.deliveryReceiptDidReceive(receipt.chatId, receipt.from);
    });
}

void QuorvixChatServices::didMessageAttachmentsStatusChanged(const MessagePtr& message,
                                                             const QKErrorPtr& error) {
    const auto row = snapshotOf(message, loginUsername());
    each([&](ChatEvents& listener) { listener.messageAttachmentsDidChange(row, error); });
}

void QuorvixChatServices::didFetchingMessageAttachments(const MessagePtr& message,
                                                        double progress) {
    // A complete snapshot, bodies included, is made for each progress report, so the cost grows
    // with the number of reports.
    const auto row = snapshotOf(message, loginUsername());
    each([&](ChatEvents& listener) { listener.messageAttachmentsProgress(row, progress); });
}

void QuorvixChatServices::didFetchMessage(const MessagePtr& message, const QKErrorPtr& error) {
    const auto row = snapshotOf(message, loginUsername());
    each([&](ChatEvents& listener) { listener.messageDidFetch(row, error); });
}

void QuorvixChatServices::didFetchMessageThumbnail(const MessagePtr& message,
                                                   const QKErrorPtr& error) {
    const auto row = snapshotOf(message, loginUsername());
    // The same kind of row as for a full fetch, but with a separate call, so a listener can tell a
    // fetched thumbnail from a fetched file.
    each([&](ChatEvents& listener) { listener.messageThumbnailDidFetch(row, error); });
}

void QuorvixChatServices::didLoginFromOtherDevice() {
    each([&](ChatEvents& listener) { listener.loggedInFromOtherDevice(); });
}

void QuorvixChatServices::didRemovedFromServer() {
    each([&](ChatEvents& listener) { listener.removedFromServer(); });
}

}  // namespace quorvixservices
