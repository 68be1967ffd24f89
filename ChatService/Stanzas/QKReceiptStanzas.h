#pragma once

// The stanzas of the kept acknowledgements.
#include <optional>

#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "ChatService/Stanzas/QKReceipt.h"

class QKReceiptStanzas {
public:
    // The stream record of an acknowledgement; nothing for a group or chatroom receipt (their
    // read state is local: a room address is not a user to acknowledge to).
    static std::optional<XMPPReceiptResp> toXMPPReceipt(const QKReceipt& receipt);
    // The acknowledgement stanza itself (read or delivered by the receipt's type).
    static XMPPElement::Ptr ackStanza(const QKReceipt& receipt);
};
