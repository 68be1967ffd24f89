#pragma once

// The message payload: the JSON object {"from", "to", "bodies", "ext"} that travels as the text
// of a chat stanza, AES-256 encrypted and Base64-encoded when the sender asks for encryption.
// These are the chat manager's payload operations (its Chat category); they run on the
// caller's thread: the send queue serialises, "chat_queue" deserialises.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/XMPPChatdata.h"

class QKMessagePayload {
public:
    // The nickname of a user in one of the joined groups, nothing when the group or the user is
    // unknown there. Installed by the group part; without one no nickname is known.
    using GroupNicknameLookup =
        std::function<std::optional<std::string>(const std::string& username, const std::string& groupId)>;
    static void setGroupNicknameLookup(GroupNicknameLookup lookup);

    // The stanza record of a message, ready to send; null for a null message. Its payload is
    // empty when it could not be written or encrypted.
    static XMPPChatdataPtr serializeChat(const QKMessagePtr& message);
    // The payload JSON text; nothing when it cannot be written.
    static std::optional<std::string> messageToRawString(const QKMessagePtr& message);
    // The payload's "from": the sender's nickname in group messages (and the anonymous chatter
    // in anonymous chats) when one is known, else the user name.
    static std::string fromInMessage(const QKMessagePtr& message);
    // "" for an empty group id.
    static std::optional<std::string> nickForAccount(const std::string& account, const std::string& groupId);

    // The message of a received record (decrypted first when marked encrypted); null when the
    // payload is not a JSON object. One-to-one senders come from the stanza's address.
    static QKMessagePtr chatdataToMessage(XMPPChatdata& record);
    // The same completed with the record's id, time and flags: the received message.
    static QKMessagePtr deserializeChat(XMPPChatdata& record);
};
