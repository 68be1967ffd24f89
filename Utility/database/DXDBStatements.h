#pragma once

// SQL texts of the message table that more than one file uses (the manager, the backup import
// and the benchmark, which runs the same statements without the manager).

#define DXDB_MESSAGE_COLUMNS                                                              \
    "messageId, conversationChatter, mfrom, mto, timestamp, messageBodies, ext, isRead, " \
    "isReadAcked, isDeliveredAcked, deliveryState, isGroup, groupSenderName, "            \
    "requireEncryption, isEncryptedOnServer, isAnonymous, isOfflineMessage"
#define DXDB_MESSAGE_VALUES \
    "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17"

namespace dxdb::sql {

inline constexpr const char* kInsertMessage =
    "INSERT OR IGNORE INTO MessageV1 (" DXDB_MESSAGE_COLUMNS ") VALUES (" DXDB_MESSAGE_VALUES ")";

// Replaces a row in place, so it keeps its insertion position.
inline constexpr const char* kReplaceMessage =
    "INSERT INTO MessageV1 (" DXDB_MESSAGE_COLUMNS ") VALUES (" DXDB_MESSAGE_VALUES
    ") "
    "ON CONFLICT (messageId) DO UPDATE SET conversationChatter = excluded.conversationChatter, "
    "mfrom = excluded.mfrom, mto = excluded.mto, timestamp = excluded.timestamp, "
    "messageBodies = excluded.messageBodies, ext = excluded.ext, isRead = excluded.isRead, "
    "isReadAcked = excluded.isReadAcked, isDeliveredAcked = excluded.isDeliveredAcked, "
    "deliveryState = excluded.deliveryState, isGroup = excluded.isGroup, "
    "groupSenderName = excluded.groupSenderName, requireEncryption = excluded.requireEncryption, "
    "isEncryptedOnServer = excluded.isEncryptedOnServer, isAnonymous = excluded.isAnonymous, "
    "isOfflineMessage = excluded.isOfflineMessage";

inline constexpr const char* kLatestMessage = "SELECT " DXDB_MESSAGE_COLUMNS
                                              " FROM MessageV1 WHERE conversationChatter = ?1 "
                                              "ORDER BY timestamp DESC, rowid DESC LIMIT 1";

// ?1 chatter, ?2 the time all rows must be below, ?3 the limit.
inline constexpr const char* kMessagePage = "SELECT " DXDB_MESSAGE_COLUMNS
                                            " FROM MessageV1 "
                                            "WHERE conversationChatter = ?1 AND timestamp < ?2 "
                                            "ORDER BY timestamp DESC, rowid DESC LIMIT ?3";

// The same for one body kind; ?4 and ?5 are the kind's marker followed by "," and by "}".
inline constexpr const char* kMessagePageOfBodyType =
    "SELECT " DXDB_MESSAGE_COLUMNS
    " FROM MessageV1 "
    "WHERE conversationChatter = ?1 AND timestamp < ?2 "
    "AND (instr(messageBodies, ?4) > 0 OR instr(messageBodies, ?5) > 0) "
    "ORDER BY timestamp DESC, rowid DESC LIMIT ?3";

}  // namespace dxdb::sql
