#pragma once

// Read and delivered acknowledgements as the chat manager keeps them (and its listeners get
// them). Receipts of anonymous chats are addressed by the anonymous chatter (QKAnonymousHelper).
// Their stanzas are in QKReceiptStanzas.h, so this header names nothing of the XMPP layer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ChatService/Messages/QKAnonymousHelper.h"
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
};
