#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "ChatService/Conversations/QKConversationManager.h"
#include "ChatService/Messages/XMPPChatdata.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/DXAdvancedDebugManager.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/Base/QKQueueCheck.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerAttachments.h"
#include "ChatService/QKChatManagerChat/Receive/QKOfflineMessageBuffer.h"
#include "ChatService/Stanzas/QKChatTransport.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "ChatService/Stanzas/QKReceiptStanzas.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

namespace {

constexpr const char* kClass = "QKChatManager";

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

std::vector<DXReceiptRecord> toRecords(const std::vector<QKReceipt>& receipts) {
    std::vector<DXReceiptRecord> records;
    records.reserve(receipts.size());
    for (const auto& receipt : receipts) records.push_back(receipt.toRecord());
    return records;
}

std::vector<QKReceipt> fromRecords(const std::optional<std::vector<DXReceiptRecord>>& records) {
    std::vector<QKReceipt> receipts;
    if (!records) return receipts;
    for (const auto& record : *records) receipts.push_back(QKReceipt::fromRecord(record));
    return receipts;
}

// The command of a command message as the remote-debug gate sees it; nothing when the first body
// is no command with an action. Only a one-to-one sender is authenticated by the stream: a room
// nickname or an anonymous chatter is no user name, so those commands carry no sender.
std::optional<QKDebugCommand> debugCommandOf(const QKMessagePtr& message) {
    auto bodies = message->messageBodies();
    if (bodies.empty() || bodies.front()->messageBodyType() != QKMessageBodyTypeCommand) return std::nullopt;
    auto action = static_cast<const QKCommandMessageBody&>(*bodies.front()).action();
    if (!action || action->empty()) return std::nullopt;
    QKDebugCommand command;
    command.action = *action;
    if (message->messageType() == QKMessageTypeChat && !message->isAnonymous()) {
        command.sender = message->from().value_or("");
    }
    command.ext = message->ext();
    return command;
}

}  // namespace

std::shared_ptr<QKChatManagerReceive> QKChatManagerReceive::create(
    std::shared_ptr<QKChatManager> chatManager, std::shared_ptr<QKConversationManager> conversationManager) {
    if (!conversationManager) conversationManager = QKConversationManager::sharedInstance();
    return std::shared_ptr<QKChatManagerReceive>(
        new QKChatManagerReceive(std::move(chatManager), std::move(conversationManager)));
}

QKChatManagerReceive::QKChatManagerReceive(std::shared_ptr<QKChatManager> chatManager,
                                           std::shared_ptr<QKConversationManager> conversationManager)
    : chatManager_(std::move(chatManager)),
      conversationManager_(std::move(conversationManager)),
      offlineBuffer_(QKOfflineMessageBuffer::initWithDelegate(chatManager_)),
      attachments_(QKChatManagerAttachments::create(chatManager_)) {}

void QKChatManagerReceive::setTransport(std::shared_ptr<QKChatTransport> transport) { transport_.set(std::move(transport)); }

std::shared_ptr<QKChatTransport> QKChatManagerReceive::transport() const { return transport_.get(); }

void QKChatManagerReceive::setChatroomJoinedTest(ChatroomJoinedTest test) { chatroomJoined_.set(std::move(test)); }

void QKChatManagerReceive::setOwnRoomNickLookup(OwnRoomNickLookup lookup) { ownRoomNick_.set(std::move(lookup)); }

std::string QKChatManagerReceive::ownRoomNick(const std::string& groupId, const std::string& account) const {
    auto lookup = ownRoomNick_.get();
    auto nick = lookup ? lookup(groupId) : std::nullopt;
    return nick && !nick->empty() ? *nick : account;
}

void QKChatManagerReceive::setLeavePendingChatrooms(std::function<void()> leave) {
    leavePendingChatrooms_.set(std::move(leave));
}

bool QKChatManagerReceive::isChatroomJoined(const std::string& chatroomId) const {
    auto test = chatroomJoined_.get();
    return test && test(chatroomId);
}

bool QKChatManagerReceive::transportConnected() const {
    auto current = transport();
    return current && current->isConnected();
}

// ---- Receiving ----

QKMessagePtr QKChatManagerReceive::deserializeChat(const XMPPChatdata& record) {
    XMPPChatdata copy = record;  // decryption replaces the payload in place
    return QKMessageStanzaCodec::messageForChat(copy);
}

bool QKChatManagerReceive::didContainsCommandInMessage(const QKMessagePtr& message) {
    if (!message) return false;
    for (const auto& body : message->messageBodies()) {
        if (body->messageBodyType() == QKMessageBodyTypeCommand) return true;
    }
    return false;
}

bool QKChatManagerReceive::needDownloadForMessage(const QKMessagePtr& message) {
    if (!message) return false;
    for (const auto& body : message->messageBodies()) {
        switch (body->messageBodyType()) {
            case QKMessageBodyTypeImage:
            case QKMessageBodyTypeVideo:
            case QKMessageBodyTypeVoice:
                return true;
            default:
                break;
        }
    }
    return false;
}

void QKChatManagerReceive::didReceiveMessages(const std::vector<XMPPChatdata>& records) {
    QK_ASSERT_ON_QUEUE(chatManager_->chatQueue());
    records_.insert(records_.end(), records.begin(), records.end());
    if (records_.size() >= kMaxBatch) {
        receiveRecords();
        return;
    }
    if (std::exchange(receivePosted_, true)) return;
    // Behind whatever the stream handed over meanwhile: that all joins this batch.
    std::weak_ptr<QKChatManagerReceive> weak = weak_from_this();
    chatManager_->chatQueue()->async([weak] {
        auto self = weak.lock();
        if (!self) return;  // nothing stored, nothing acknowledged: the server hands it back
        self->receivePosted_ = false;
        self->receiveRecords();
    });
}

void QKChatManagerReceive::receiveRecords() {
    // Serial on "chat_queue": nothing else takes a message in between the test below and the insert.
    QK_ASSERT_ON_QUEUE(chatManager_->chatQueue());
    auto pending = std::exchange(records_, {});
    for (std::size_t begin = 0; begin < pending.size(); begin += kMaxBatch) {
        const auto end = std::min(pending.size(), begin + kMaxBatch);
        receiveBatch({std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(begin)),
                      std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(end))});
    }
}

void QKChatManagerReceive::receiveBatch(std::vector<XMPPChatdata> records) {
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const auto& record : records) ids.push_back(record.chatId);
    const auto stored = DXDBManager::sharedInstance().storedMessageIDs(ids);
    for (const auto& record : records) receiveRecord(record, stored.contains(record.chatId));
    storeGathered();
}

void QKChatManagerReceive::receiveRecord(const XMPPChatdata& record, bool storedAlready) {
    const std::string account = loginAccount();
    // What is stored already came before: the server hands messages back after a cut and at the
    // next login until it has our receipt answer, and a chatroom replays its history to every
    // joiner. Such a copy is neither stored, announced nor downloaded again; a one-to-one copy is
    // acknowledged again, since the first acknowledgement may be what the cut lost.
    if (storedAlready || gatheredIds_.contains(record.chatId)) {
        if (!record.isGroup && chatManager_->shouldSendDeliveryNotification()) {
            if (auto copy = deserializeChat(record); copy && copy->messageType() == QKMessageTypeChat) {
                gather({copy, nullptr, account, copy->isOfflineMessage()});
            }
        }
        return;
    }
    auto message = deserializeChat(record);
    if (!message) {
        // The record's id only: its payload is the message's content.
        QKLOG_WARN(kClass, "xmpp:didReceiveMessage:", fmt::format("deseiralize chatdata failed:{}.", record.chatId));
        return;
    }
    if (record.isGroup) {
        // The room the stanza came through is what the server vouches for; the payload's group
        // is only what a member wrote, and must not put a message into another conversation.
        auto lower = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return text;
        };
        const std::string group = message->from().value_or("");
        if (group.empty() ||
            lower(chatManager_->usernameConverter().groupId2Key(group)) != lower(record.fromJid)) {
            QKLOG_WARN(kClass, "xmpp:didReceiveMessage:", "group differs from the room, dropped; id:" + record.chatId);
            return;
        }
    }
    const bool offline = message->isOfflineMessage();
    const auto type = message->messageType();

    // The room returns the user's own messages, from the user's own occupant: in an anonymous
    // group that is the own nickname, and another occupant may well be called like the account.
    if (!account.empty() && (type == QKMessageTypeGroupChat || (type == QKMessageTypeChatRoom && !offline)) &&
        message->groupSenderName() == ownRoomNick(message->from().value_or(""), account)) {
        return;
    }
    const std::string to = message->to().value_or("");
    // An anonymous chat's "to" is the receiver's own anonymous chatter (and only what the peer
    // wrote): its conversation is the sender's, whose chatter the stream's address gave.
    const std::string chatter = to == account || message->isAnonymous() ? message->from().value_or("") : to;
    if (type == QKMessageTypeChatRoom && !isChatroomJoined(chatter)) return;

    message->setDeliveryState(QKMessageDeliveryStateDelivered);
    if (didContainsCommandInMessage(message)) {
        storeGathered();  // what came before it is stored and announced first
        receiveCommand(message, offline);
        return;
    }
    auto conversation = conversationManager_->conversationForChatter(
        chatter, QKConversationManager::conversationTypeFromMessageType(type));
    if (!conversation || message->conversationChatter() != conversation->chatter()) {
        QKLOG_WARN(kClass, "xmpp:didReceiveMessage:", "message not stored, id:" + message->messageId());
        storeGathered();
        if (!offline) endOfflinePeriodOnline();
        return;
    }
    gather({message, conversation, account, offline});
}

void QKChatManagerReceive::receiveCommand(const QKMessagePtr& message, bool offline) {
    if (offline) offlineBuffer_->startReceiveOfflineMessage(message, true);
    // Remote-debug commands are consumed; a command without an action is nothing to pass on.
    auto command = debugCommandOf(message);
    if (!command || DXAdvancedDebugManager::receiveDebugCMDMessage(*command)) return;
    if (!offline) endOfflinePeriodOnline();
    if (chatManager_->shouldSendDeliveryNotification() && message->messageType() == QKMessageTypeChat) {
        sendHasDeliveredResponseForMessage(message);
    }
    if (!offline) chatManager_->delegates().invoke(&QKChatManagerChatDelegate::didReceiveCmdMessage, message);
}

void QKChatManagerReceive::endOfflinePeriodOnline() {
    // Asked of the buffer's queue whatever the status reads here: the offline messages handed
    // over just before may not have started the period there yet.
    offlineBuffer_->manualFinishedReceiveOfflineMessage();
}

void QKChatManagerReceive::gather(Gathered gathered) {
    gatheredIds_.insert(gathered.message->messageId());
    gathered_.push_back(std::move(gathered));
}

bool QKChatManagerReceive::acknowledgesDelivery(const Gathered& gathered) const {
    return gathered.message->messageType() == QKMessageTypeChat && chatManager_->shouldSendDeliveryNotification();
}

void QKChatManagerReceive::storeGathered() {
    QK_ASSERT_ON_QUEUE(chatManager_->chatQueue());
    if (gathered_.empty()) return;
    auto batch = std::exchange(gathered_, {});
    gatheredIds_.clear();
    const bool connected = transportConnected();
    auto& db = DXDBManager::sharedInstance();
    // One transaction for the whole batch: after a crash it is there whole or not at all, and
    // what is not there was never acknowledged, so the server hands it back.
    std::vector<char> stored(batch.size(), 0);
    const bool committed = db.inTransaction([&] {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            auto& entry = batch[i];
            const bool acknowledged = acknowledgesDelivery(entry) && connected;
            if (entry.conversation) {
                // Its acknowledgement goes out right after the commit, so the row says so already;
                // should the acknowledgement be lost, the server hands the message back and it is
                // acknowledged again.
                entry.message->setIsDeliveredAcked(acknowledged);
                auto row = entry.message->toRecord();
                stored[i] = db.insertMessage(row, entry.conversation->chatter(), entry.account);
            } else {
                stored[i] = !acknowledged || db.updateMessageForIDToDelivered(entry.message->messageId(), true);
            }
            if (stored[i] && acknowledgesDelivery(entry) && !connected) {
                if (auto receipt = QKReceipt::createFromMessage(entry.message, QKReceiptTypeDeliveredAnswer)) {
                    db.insertReceipt(receipt->toRecord());
                }
            }
        }
        return true;
    });

    std::vector<XMPPReceiptResp> acknowledgements;
    std::vector<QKMessagePtr> offline;  // handed to the offline buffer together
    for (std::size_t i = 0; i < batch.size(); ++i) {
        auto& entry = batch[i];
        const bool taken = committed && stored[i];
        if (entry.conversation && !taken) {
            QKLOG_WARN(kClass, "xmpp:didReceiveMessage:", "message not stored, id:" + entry.message->messageId());
        }
        if (taken && entry.conversation) {
            entry.conversation->internal()->appendStoredMessage(entry.message, !entry.offline);
            if (entry.offline) offline.push_back(entry.message);
        }
        if (entry.conversation && !entry.offline) {
            offlineBuffer_->startReceiveOfflineMessages(std::exchange(offline, {}));
            endOfflinePeriodOnline();
        }
        // A message that could not be stored would be lost after a restart: the peer must not
        // learn that it arrived.
        if (taken && connected && acknowledgesDelivery(entry)) {
            auto receipt = QKReceipt::createFromMessage(entry.message, QKReceiptTypeDeliveredAnswer);
            if (auto stanza = receipt ? QKReceiptStanzas::toXMPPReceipt(*receipt) : std::nullopt) {
                acknowledgements.push_back(*stanza);
            }
        }
        if (!taken || !entry.conversation) continue;
        if (!entry.offline) chatManager_->delegates().invoke(&QKChatManagerChatDelegate::didReceiveMessage, entry.message);
        if (needDownloadForMessage(entry.message)) attachments_->addMessageToDownloadQueue(entry.message);
    }
    offlineBuffer_->startReceiveOfflineMessages(std::move(offline));
    if (auto current = transport(); current && !acknowledgements.empty()) current->sendDelivered(acknowledgements);
}

void QKChatManagerReceive::didReceiveAllOfflineMessages() {
    QK_ASSERT_ON_QUEUE(chatManager_->chatQueue());
    receiveRecords();  // the offline messages before the end are in the batch it announces
    offlineBuffer_->manualFinishedReceiveOfflineMessage();
}

void QKChatManagerReceive::resetOfflineMessageBuffer() { offlineBuffer_->resetOfflineMessageBuffer(); }

// ---- Acknowledgements from other users ----

void QKChatManagerReceive::didReceiveHasReadResponse(const XMPPReceiptResp& response) {
    didReceiveAck(response, false);
}

void QKChatManagerReceive::didReceiveHasDeliveredResponse(const XMPPReceiptResp& response) {
    didReceiveAck(response, true);
}

void QKChatManagerReceive::didReceiveAck(const XMPPReceiptResp& response, bool delivered) {
    receiveRecords();  // in the order the stream delivered
    const auto& names = chatManager_->usernameConverter();
    QKReceipt receipt;
    receipt.to = response.isGroup ? names.key2GroupId(response.toJid) : names.key2Username(response.toJid);
    receipt.from = response.isAnonymous
                       ? QKAnonymousHelper::generateChatter(names.key2GroupId(response.fromJid), response.anonymousNick)
                       : names.key2Username(response.fromJid);
    receipt.chatId = response.chatId;
    receipt.isAnonymous = response.isAnonymous;
    receipt.isGroup = response.isGroup;
    receipt.type = delivered ? QKReceiptTypeDeliveredAnswer : QKReceiptTypeReadAnswer;

    auto conversation = conversationManager_->conversationInMemory(receipt.from);
    if (!conversation) return;
    // A peer answers only for messages of the conversation with that peer (a command is stored
    // nowhere: its answer marks nothing and is only passed on).
    auto stored = DXDBManager::sharedInstance().fetchMessageForID(receipt.chatId);
    if (stored && stored->conversationChatter != conversation->chatter()) return;
    if (delivered) {
        conversation->internal()->updateMessageWithIdDeliveredAcked(receipt.chatId, true);
    } else {
        conversation->internal()->updateMessageWithIdReadAcked(receipt.chatId, true);
    }
    receipt.conversationChatter = conversation->chatter();
    if (delivered) {
        chatManager_->delegates().invoke(&QKChatManagerChatDelegate::didReceiveHasDeliveredResponse, receipt);
    } else {
        chatManager_->delegates().invoke(&QKChatManagerChatDelegate::didReceiveHasReadResponse, receipt);
    }
}

// ---- Acknowledgements of received messages ----

void QKChatManagerReceive::sendReadAckForMessage(const QKMessagePtr& message) {
    if (!message || message->isReadAcked()) return;
    if (message->isGroup()) {
        // Nobody to acknowledge to: the read state stays on this side.
        message->setIsReadAcked(true);
        DXDBManager::sharedInstance().updateMessageForIDToReadAcked(message->messageId(), true);
        return;
    }
    auto receipt = QKReceipt::createFromMessage(message, QKReceiptTypeReadAnswer);
    if (transportConnected()) {
        sendReadAck(*receipt);
        message->setIsReadAcked(true);
        DXDBManager::sharedInstance().updateMessageForIDToReadAcked(message->messageId(), true);
    } else {
        DXDBManager::sharedInstance().insertReceipt(receipt->toRecord());
    }
}

void QKChatManagerReceive::sendHasDeliveredResponseForMessage(const QKMessagePtr& message) {
    if (!message || message->isGroup()) return;
    auto receipt = QKReceipt::createFromMessage(message, QKReceiptTypeDeliveredAnswer);
    if (transportConnected()) {
        sendDeliveredAck(*receipt);
        message->setIsDeliveredAcked(true);
        DXDBManager::sharedInstance().updateMessageForIDToDelivered(message->messageId(), true);
    } else {
        DXDBManager::sharedInstance().insertReceipt(receipt->toRecord());
    }
}

void QKChatManagerReceive::sendReadAck(const QKReceipt& receipt) {
    auto current = transport();
    auto stanza = QKReceiptStanzas::toXMPPReceipt(receipt);
    if (current && stanza) current->sendAck(*stanza);
}

void QKChatManagerReceive::sendDeliveredAck(const QKReceipt& receipt) {
    auto current = transport();
    auto stanza = QKReceiptStanzas::toXMPPReceipt(receipt);
    if (current && stanza) current->sendDelivered(*stanza);
}

// ---- Reconnect pass ----

void QKChatManagerReceive::resendStoredReceipts(std::int64_t type) {
    auto stored = loadAllReceiptsForType(type);
    if (stored.empty()) return;
    // Only what went out leaves the table: should the stream drop again during the pass, the
    // rest waits for the next reconnect instead of being lost; so does a receipt stored by
    // another thread while the pass runs.
    std::vector<QKReceipt> sent;
    for (auto& receipt : stored) {
        if (!transportConnected()) break;
        receipt.type = type;
        if (type == QKReceiptTypeDeliveredAnswer) {
            sendDeliveredAck(receipt);
        } else {
            sendReadAck(receipt);
        }
        sent.push_back(receipt);
    }
    if (!sent.empty()) removeReceipts(sent);
}

void QKChatManagerReceive::reconnectPass(const std::function<void()>& resendMessagesIfNecessary) {
    QK_ASSERT_ON_QUEUE(chatManager_->chatQueue());
    receiveRecords();
    resendStoredReceipts(QKReceiptTypeReadAnswer);
    resendStoredReceipts(QKReceiptTypeDeliveredAnswer);
    if (resendMessagesIfNecessary) resendMessagesIfNecessary();
    if (auto leave = leavePendingChatrooms_.get()) leave();
}

// ---- Receipt table ----

bool QKChatManagerReceive::saveReceipt(const QKReceipt& receipt) {
    return DXDBManager::sharedInstance().replaceReceipt(receipt.toRecord());
}

bool QKChatManagerReceive::saveReceipts(const std::vector<QKReceipt>& receipts) {
    return DXDBManager::sharedInstance().replaceReceipts(toRecords(receipts));
}

bool QKChatManagerReceive::removeReceipt(const QKReceipt& receipt) {
    return DXDBManager::sharedInstance().deleteReceipt(receipt.toRecord());
}

bool QKChatManagerReceive::removeReceipts(const std::vector<QKReceipt>& receipts) {
    return DXDBManager::sharedInstance().deleteReceipts(toRecords(receipts));
}

bool QKChatManagerReceive::removeAllReceiptsForType(std::int64_t type) {
    return DXDBManager::sharedInstance().deleteAllReceiptsForType(type, loginAccount());
}

std::optional<QKReceipt> QKChatManagerReceive::loadReceipt(const std::string& chatId, std::int64_t type) {
    auto record = DXDBManager::sharedInstance().fetchReceiptForID(chatId, type);
    if (!record) return std::nullopt;
    return QKReceipt::fromRecord(*record);
}

std::vector<QKReceipt> QKChatManagerReceive::loadReceipts(const std::vector<std::string>& chatIds, std::int64_t type) {
    return fromRecords(DXDBManager::sharedInstance().fetchReceiptsForIDs(chatIds, type));
}

std::vector<QKReceipt> QKChatManagerReceive::loadAllReceiptsForType(std::int64_t type) {
    return fromRecords(DXDBManager::sharedInstance().fetchReceiptsForType(type, loginAccount()));
}
