#pragma once

// Read and delivered acknowledgements as the chat manager keeps them. Receipts of anonymous
// chats are addressed by the anonymous chatter (QKAnonymousHelper).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ChatService/Messages/QKAnonymousHelper.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "Utility/database/DXDBRecords.h"

class QKMessage;

// Receipt rows: 0 request (only the legacy import writes them), 1 read answer, 2 delivered
// answer. Delivered answers have their own type so that a stored one is resent as delivered,
// never as read.
enum QKReceiptType : std::int64_t {
    QKReceiptTypeRequest = 0,
    QKReceiptTypeReadAnswer = 1,
    QKReceiptTypeDeliveredAnswer = 2,
};

struct QKReceipt {
    std::string from;
    std::string to;
    std::string chatId;
    std::string conversationChatter;
    std::int64_t timestamp = 0;
    std::int64_t type = QKReceiptTypeReadAnswer;
    bool isGroup = false;
    bool isAnonymous = false;

    // The receipt that answers a received message: roles swap, the id and chatter are kept.
    static std::optional<QKReceipt> createFromMessage(const std::shared_ptr<QKMessage>& message,
                                                      std::int64_t type);
    DXReceiptRecord toRecord() const;
    static QKReceipt fromRecord(const DXReceiptRecord& record);

    XMPPAckKind ackKind() const {
        return type == QKReceiptTypeDeliveredAnswer ? XMPPAckKind::Delivered : XMPPAckKind::Read;
    }
};

class QKReceiptStanzas {
public:
    // The stream record of an acknowledgement; nothing for a group or chatroom receipt (their
    // read state is local: a room address is not a user to acknowledge to).
    static std::optional<XMPPReceiptResp> toXMPPReceipt(const QKReceipt& receipt);
    // The acknowledgement stanza itself (read or delivered by the receipt's type).
    static XMPPElement::Ptr ackStanza(const QKReceipt& receipt);
};
