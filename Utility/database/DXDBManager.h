#pragma once

// The database of the logged-in chat account: one SQLite file, Library/"quorvixDB"/
// "<account>.db", open from login to log-off.
//
// Every operation runs on the manager's one serial queue and the caller waits for its result;
// a call made from inside that queue runs in place. Operations that take an account do nothing
// and answer false, 0 or nothing unless it equals the account of the open file; every other
// operation answers the same while no file is open. Updates and deletions answer whether
// their statements ran: a row that is not there is not an error.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Core/JsonFwd.h"

#include "Utility/database/DXDBRecords.h"

namespace platform {
class DispatchQueue;
}

class DXLegacyStoreReader;

struct DXDBOpenOptions {
    // The application's Library folder; the file lives in its "quorvixDB" folder and the
    // chat attachments in "appdata/<account>/chat". Empty: the app's Library folder.
    std::string libraryDirectory;
    // The chat payload key (at least 32 bytes), which enciphers the member columns of groups.
    // Empty: the deployment setting "chat.payloadKey".
    std::string payloadKey;
    // How long a statement waits for another connection's lock.
    int busyTimeoutMilliseconds = 5000;
    // A registered SQLite VFS to open the file through; empty for the default one.
    std::string vfsName;
};

enum class DXLegacyGroups { import, discard };

enum class DXLegacyImportResult {
    imported,
    // The account's file already records an import (or a finding that there was none).
    alreadyImported,
    // No old store exists; the file records that, so it is not looked for again.
    nothingToImport,
    // The old store could not be read, or its rows could not be written; the file is as it
    // was and the old store is kept for a later attempt.
    failed,
    // No file is open, or it belongs to another account.
    notOpen,
};

class DXDBManager {
public:
    static DXDBManager& sharedInstance();

    DXDBManager();
    ~DXDBManager();
    DXDBManager(const DXDBManager&) = delete;
    DXDBManager& operator=(const DXDBManager&) = delete;

    // --- The file -------------------------------------------------------------------------

    // Closes any open file, then opens (creating and migrating) the account's file. False,
    // with a reason in `error`, for an account that cannot name a file, a missing Library
    // folder or payload key, a file of a newer schema, or a file SQLite cannot open.
    bool openDatabaseForAccount(const std::string& account, const DXDBOpenOptions& options,
                                std::string* error = nullptr);
    void closeDatabase();
    // Moves the write-ahead log into the file (a copy of the file then holds every commit).
    bool checkpoint();
    // The account of the open file, "" when none is open.
    std::string openAccount() const;
    // Library/"quorvixDB"/"<account>.db".
    static std::string databasePathForAccount(const std::string& libraryDirectory,
                                              const std::string& account);
    // Runs `work` on the manager's queue inside one write transaction, which every operation
    // it calls joins (they run in place there): its writes are kept when it answers true, and
    // undone when it answers false or throws. False when nothing was kept (no file open, a
    // failed commit, or `work` declined). Inside another transaction it is a part of that one.
    bool inTransaction(const std::function<bool()>& work);
    // Commits since the file was opened; a write outside a transaction is one of its own.
    std::uint64_t commitCount() const;
    // The queue every operation runs on.
    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

    // --- Messages (MessageV1) -------------------------------------------------------------

    std::int64_t allMessagesCountForChatter(const std::string& chatter);
    // Deletes the chatter's rows, then its attachment folder.
    bool deleteAllMessagesForChatter(const std::string& chatter, const std::string& account);
    bool deleteMessageForID(const std::string& messageId);
    // In row order.
    std::optional<std::vector<DXMessageRecord>> fetchAllMessagesForChatter(
        const std::string& chatter, const std::string& account);
    // Newest by timestamp, then by insertion.
    std::optional<DXMessageRecord> fetchLatestMessageForChatter(const std::string& chatter,
                                                                const std::string& account);
    // The newest message whose sender is the chatter.
    std::optional<DXMessageRecord> fetchLatestReceiveMessageForChatter(const std::string& chatter,
                                                                       const std::string& account);
    std::optional<DXMessageRecord> fetchMessageForID(const std::string& messageId);
    // Which of the ids have a row, in one call.
    std::unordered_set<std::string> storedMessageIDs(const std::vector<std::string>& messageIds);
    // Up to `limit` messages of the chatter older than `fromTimestamp`, chosen newest first
    // (equal times: newest insertion first) and returned oldest first; nothing for a negative
    // limit.
    std::optional<std::vector<DXMessageRecord>> fetchMessagesForChatter(const std::string& chatter,
                                                                        std::int64_t fromTimestamp,
                                                                        std::int64_t limit,
                                                                        const std::string& account);
    // The same, only messages with a body of the kind (the stored text's
    // "messageBodyType":N, quotes included).
    std::optional<std::vector<DXMessageRecord>> fetchMessagesForChatter(
        const std::string& chatter, std::int64_t fromTimestamp, std::int64_t limit,
        std::int64_t messageBodyType, const std::string& account);
    // Sets the message's conversationChatter to the chatter and inserts its row; false for an
    // empty id or chatter and when a row of that id exists.
    bool insertMessage(DXMessageRecord& message, const std::string& chatter,
                       const std::string& account);
    // One transaction; messages without a conversationChatter get the chatter. True unless
    // the transaction was rolled back (a single row that cannot be inserted is skipped).
    bool insertMessages(std::vector<DXMessageRecord>& messages, const std::string& chatter,
                        const std::string& account);
    // The same for messages that carry their conversationChatter.
    bool insertMessages(const std::vector<DXMessageRecord>& messages, const std::string& account);
    // Writes the row, replacing the row of the same id in its place; a non-empty chatter
    // becomes the message's conversationChatter.
    bool replaceMessage(DXMessageRecord& message, const std::string& chatter);
    // The chatter's messages whose text body contains the criteria (location bodies: the
    // address), newest first; nothing when either is empty. Letters compare without ASCII
    // case; "%" and "_" are plain characters.
    std::optional<std::vector<DXMessageRecord>> searchMessagesWithCriteria(
        const std::string& criteria, const std::string& chatter);
    // Without a chatter there is no answer.
    std::optional<std::vector<DXMessageRecord>> searchMessagesWithCriteria(
        const std::string& criteria);
    std::int64_t unreadMessagesCount();
    std::int64_t unreadMessagesCountForChatter(const std::string& chatter);
    bool updateAllMessagesForChatter(const std::string& chatter, bool toRead,
                                     const std::string& account);
    // The stored body dictionaries (an array); false for an empty id or an empty list, and,
    // without writing, when the list cannot be written as JSON.
    bool updateMessageForIDToBodies(const std::string& messageId,
                                    const platform::Json& bodyDictionaries);
    bool updateMessageForIDToDelivered(const std::string& messageId, bool delivered);
    // The dictionary as compact JSON ("" for null or empty); false for an empty id and,
    // without writing, when it cannot be written as JSON.
    bool updateMessageForIDToExt(const std::string& messageId, const platform::Json& ext);
    bool updateMessageForIDToNewID(const std::string& messageId, const std::string& newId);
    bool updateMessageForIDToRead(const std::string& messageId, bool read);
    bool updateMessageForIDToReadAcked(const std::string& messageId, bool readAcked);
    bool updateMessageForIDToState(const std::string& messageId, std::int64_t deliveryState);

    // --- Conversations --------------------------------------------------------------------

    bool deleteAllConversationsForAccount(const std::string& account, bool deleteMessages);
    // With deleteMessages also its messages, then its attachment folder.
    bool deleteConversationForChatter(const std::string& chatter, bool deleteMessages,
                                      const std::string& account);
    // One transaction; false for an empty list.
    bool deleteConversationForChatters(const std::vector<std::string>& chatters,
                                       bool deleteMessages, const std::string& account);
    // Those with stored messages (with latest message and unread count), then those without,
    // each group in table order.
    std::optional<std::vector<DXConversationRecord>> fetchAllConversationsForAccount(
        const std::string& account);
    std::optional<DXConversationRecord> fetchConversationForChatter(const std::string& chatter,
                                                                    const std::string& account);
    // False when a row of that chatter exists.
    bool insertConversation(const DXConversationRecord& conversation, const std::string& account);
    bool updateConversationForChatterToExt(const std::string& chatter, const platform::Json& ext,
                                           const std::string& account);
    bool updateConversationForChatterToUnreadCountEvent(const std::string& chatter, bool enable,
                                                        const std::string& account);

    // --- Receipts -------------------------------------------------------------------------

    bool deleteAllReceiptsForType(std::int64_t type, const std::string& account);
    bool deleteReceipt(const DXReceiptRecord& receipt);
    bool deleteReceipts(const std::vector<DXReceiptRecord>& receipts);
    std::optional<DXReceiptRecord> fetchReceiptForID(const std::string& chatId, std::int64_t type);
    std::optional<std::vector<DXReceiptRecord>> fetchReceiptsForIDs(
        const std::vector<std::string>& chatIds, std::int64_t type);
    // In table order.
    std::optional<std::vector<DXReceiptRecord>> fetchReceiptsForType(std::int64_t type,
                                                                     const std::string& account);
    bool insertReceipt(const DXReceiptRecord& receipt);
    bool replaceReceipt(const DXReceiptRecord& receipt);
    bool replaceReceipts(const std::vector<DXReceiptRecord>& receipts);

    // --- Groups ---------------------------------------------------------------------------
    // A record with an empty groupId stands for no group. Owner, admins, members and outcasts
    // are stored enciphered; the occupant map only for the anonymous style (4).

    bool deleteGroup(const std::string& groupId, bool withDeleteConversation);
    bool deleteGroupIds(const std::vector<std::string>& groupIds, bool withDeleteConversation);
    // In table order.
    std::optional<std::vector<DXGroupRecord>> fetchAllGroupsForAccount(const std::string& account);
    // False when a row of that id exists.
    bool insertGroup(const DXGroupRecord& group);
    bool insertGroups(const std::vector<DXGroupRecord>& groups);
    bool replaceGroup(const DXGroupRecord& group);
    bool replaceGroupInternal(const DXGroupRecord& group);
    bool updateGroupBans(const DXGroupRecord& group);
    // Subject, description, style and maximum of an existing row.
    bool updateGroupInternalInfo(const DXGroupRecord& group);
    bool updateGroupOccupants(const DXGroupRecord& group);
    bool updateGroupsInfo(const std::vector<DXGroupRecord>& groups);

    // --- Chatrooms (the same row as a group) ----------------------------------------------

    bool deleteAllChatroomsForLoginAccount(const std::string& account);
    bool deleteChatroom(const std::string& chatroomId, bool withDeleteConversation);
    std::optional<std::vector<DXGroupRecord>> fetchAllChatroomsForAccount(
        const std::string& account);
    // False when a row of that id exists.
    bool insertChatroom(const DXGroupRecord& chatroom);

    // --- Buddies --------------------------------------------------------------------------

    bool deleteAllBuddiesForAccount(const std::string& account);
    bool deleteBuddies(const std::vector<DXBuddyRecord>& buddies);
    bool deleteBuddy(const DXBuddyRecord& buddy);
    std::optional<std::vector<DXBuddyRecord>> fetchBuddiesForLoginAccount(
        const std::string& account);
    // One transaction; true whatever the single inserts gave, false for an empty list.
    bool insertBuddies(const std::vector<DXBuddyRecord>& buddies);
    bool insertBuddy(const DXBuddyRecord& buddy);
    bool replaceBuddy(const DXBuddyRecord& buddy);

    // --- Robots ---------------------------------------------------------------------------

    bool deleteRobots(const std::vector<DXRobotRecord>& robots);
    std::optional<std::vector<DXRobotRecord>> fetchRobotsForLoginAccount(
        const std::string& account);
    // One transaction; false for an empty list.
    bool insertRobots(const std::vector<DXRobotRecord>& robots);
    bool replaceRobot(const DXRobotRecord& robot);

    // --- Profiles -------------------------------------------------------------------------

    bool replaceProfile(const DXProfileRecord& profile);
    std::optional<DXProfileRecord> fetchProfileForUsername(const std::string& username);
    std::optional<std::vector<DXProfileRecord>> fetchAllProfilesForAccount(
        const std::string& account);

    // --- Imports --------------------------------------------------------------------------

    // Adds the Conversation rows, then the MessageV1 rows, of another account file (a restored
    // backup); existing chatters and message ids stay as they are. False when the file cannot
    // be read as an account database of this or an older version, or nothing is open.
    bool importBackupDatabase(const std::string& path);
    // The one-time import of the old store of the open account, in one transaction that also
    // marks the file; the old store is removed after the commit.
    DXLegacyImportResult importDataToNewDatabase(const std::string& account,
                                                 DXLegacyStoreReader& reader,
                                                 DXLegacyGroups groups);

    struct State;

private:
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::unique_ptr<State> state_;  // touched only on queue_
};
