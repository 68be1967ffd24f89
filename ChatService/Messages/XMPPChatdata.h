#pragma once

// One chat stanza as the chat layer sees it: written by the payload writer for sending, read by
// the payload reader after it arrived.
#include <cstdint>
#include <memory>
#include <string>

struct XMPPChatdata {
    std::string fromJid;
    std::string toJid;
    // The sender's full room address in group records (room JID "/" nickname for received
    // ones; the sender's own JID for sent ones).
    std::string groupSenderJid;
    // The sender's nickname in the room (received group records and anonymous chats).
    std::string anonymousNick;
    std::string chatId;
    std::int64_t timestamp = 0;
    // The payload: JSON text, or its encrypted Base64 form when isEncrypted.
    std::string rawMessage;
    bool isEncrypted = false;
    bool isAnonymous = false;
    bool isGroup = false;
    bool isChatroom = false;
    bool isOfflineMessage = false;
};

using XMPPChatdataPtr = std::shared_ptr<XMPPChatdata>;
