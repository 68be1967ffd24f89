#pragma once

// The rows of the account database as plain values. The message, conversation, group and
// contact layers convert their own objects to and from these; the database knows nothing of
// them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One MessageV1 row.
struct DXMessageRecord {
    std::string messageId;
    std::string conversationChatter;
    std::string from;            // column mfrom
    std::string to;              // column mto
    std::int64_t timestamp = 0;  // milliseconds since 1970
    // The stored bodies: a compact JSON array of stored body dictionaries, or "" for none
    // (DXDBColumnText.h builds and reads it).
    std::string messageBodies;
    // The extension dictionary as compact JSON object text, or "".
    std::string ext;
    bool isRead = false;
    bool isReadAcked = false;
    bool isDeliveredAcked = false;
    std::int64_t deliveryState = 0;  // 0 pending, 1 delivering, 2 delivered, 3 failed
    std::int64_t messageType = 0;    // 0 chat, 1 group, 2 chatroom; column isGroup
    std::string groupSenderName;
    bool requireEncryption = false;
    bool isEncryptedOnServer = false;
    bool isAnonymous = false;
    bool isOfflineMessage = false;

    bool operator==(const DXMessageRecord&) const = default;
};

// One Conversation row, and what the fetches compute for it from the stored messages.
struct DXConversationRecord {
    std::string chatter;
    std::int64_t conversationType = 0;  // 0 chat, 1 group, 2 chatroom; column type
    bool enableUnreadMessagesCountEvent = true;
    std::string ext;  // compact JSON object text or ""; column extention

    // Filled by fetchConversationForChatter and fetchAllConversationsForAccount only;
    // ignored when a row is written.
    std::optional<DXMessageRecord> latestMessage;
    std::int64_t unreadMessagesCount = 0;

    bool operator==(const DXConversationRecord&) const = default;
};

// One Receipt row: a read or delivered acknowledgement waiting for the stream.
struct DXReceiptRecord {
    std::string chatId;  // the acknowledged message's id; column receiptId
    std::string from;
    std::string to;
    bool isGroup = false;
    bool isAnonymous = false;
    std::int64_t timestamp = 0;
    std::int64_t type = 0;  // 0 request, 1 answer

    bool operator==(const DXReceiptRecord&) const = default;
};

// One Group or Chatroom row: the fields of a group driver that are kept.
struct DXGroupRecord {
    std::string groupId;
    std::string groupSubject;
    std::string groupDescription;
    std::int64_t groupStyle = 0;  // 4 is the anonymous style
    std::int64_t maxUsersCount = 200;
    std::string owner;  // "" when there is none
    std::vector<std::string> admins;
    std::vector<std::string> members;
    std::vector<std::string> outcasts;
    // The occupant map's compact JSON text form; kept for the anonymous style only, "" for
    // every other style.
    std::string occupantsMap;

    bool operator==(const DXGroupRecord&) const = default;
};

// One Buddy row.
struct DXBuddyRecord {
    std::string username;
    std::int64_t followState = 0;  // 0 none, 1 to, 2 from, 3 both
    bool isPendingApproval = false;

    bool operator==(const DXBuddyRecord&) const = default;
};

// One Robot row.
struct DXRobotRecord {
    std::string username;
    std::string nickname;
    bool activated = false;

    bool operator==(const DXRobotRecord&) const = default;
};

// One Profile row: the local copy of a chat user's profile.
struct DXProfileRecord {
    std::string username;
    std::string nickname;
    std::string imageUrl;

    bool operator==(const DXProfileRecord&) const = default;
};
