/*
 * Makes the receipt that answers a received message, copies receipts to and from database records,
 * and builds the acknowledgement stanza. A stored receipt takes the path toRecord, fromRecord,
 * ackStanza, where its type decides between read and delivered.
 */
#include "ChatService/Stanzas/QKReceipt.h"
#include "ChatService/Stanzas/QKReceiptStanzas.h"

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"

// A missing sender or receiver becomes an empty string. The timestamp stays 0 and isGroup stays
// false whatever the message is, so a caller that needs them must set them.
std::optional<QKReceipt> QKReceipt::createFromMessage(const std::shared_ptr<QKMessage>& message,
                                                      std::int64_t type) {
    if (!message) return std::nullopt;
    QKReceipt r;
    r.from = message->to().value_or("");
    r.to = message->from().value_or("");
    r.chatId = message->messageId();
    r.conversationChatter = message->conversationChatter();
    r.isAnonymous = message->isAnonymous();
    r.type = type;
    return r;
}

// conversationChatter has no place in the record, so a receipt read back with fromRecord has it
// empty.
DXReceiptRecord QKReceipt::toRecord() const {
    DXReceiptRecord record;
    record.chatId = chatId;
    record.from = from;
    record.to = to;
    record.isGroup = isGroup;
    record.isAnonymous = isAnonymous;
    record.timestamp = timestamp;
    record.type = type;
    return record;
}

QKReceipt QKReceipt::fromRecord(const DXReceiptRecord& record) {
    QKReceipt r;
    r.chatId = record.chatId;
    r.from = record.from;
    r.to = record.to;
    r.isGroup = record.isGroup;
    r.isAnonymous = record.isAnonymous;
    r.timestamp = record.timestamp;
    r.type = record.type;
    return r;
}

std::optional<XMPPReceiptResp> QKReceiptStanzas::toXMPPReceipt(const QKReceipt& receipt) {
    if (receipt.isGroup) return std::nullopt;
    QKUsernameConverter converter;
    XMPPReceiptResp r;
    if (receipt.isAnonymous) {
        // The chatter g1__Nick is split into group g1 and nick Nick, which together give the room
        // occupant's address. Without a group the address stays empty.
        std::string groupId, nick;
        QKAnonymousHelper::parseChatter(receipt.to, &groupId, &nick);
        r.toJid = groupId.empty() ? std::string{} : converter.groupId2Key(groupId, nick);
    } else if (!receipt.to.empty()) {
        r.toJid = converter.username2Key(receipt.to);
    }
    if (!receipt.from.empty()) r.fromJid = converter.username2Key(receipt.from);
    r.chatId = receipt.chatId;
    r.isAnonymous = receipt.isAnonymous;
    return r;
}

XMPPElement::Ptr QKReceiptStanzas::ackStanza(const QKReceipt& receipt) {
    auto r = toXMPPReceipt(receipt);
    if (!r) return nullptr;
    // Any type other than delivered, a request row included, goes out as read.
    const auto kind = receipt.type == QKReceiptTypeDeliveredAnswer ? XMPPAckKind::Delivered : XMPPAckKind::Read;
    return XMPPMessageStanzas::ackStanza(*r, kind);
}
