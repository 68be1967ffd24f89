// The MessageV1 operations of DXDBManager.
#include <algorithm>
#include <optional>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Utility/database/DXDBColumnText.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXDBManagerState.h"
#include "Utility/database/DXDBRows.h"
#include "Utility/database/DXDBStatements.h"

using dxdb::StatementUse;
using Messages = std::vector<DXMessageRecord>;

namespace {

// A macro rather than a constant, so that the compiler can join it with the literal that follows.
// The space at the end separates the table name from that clause.
#define DXDB_SELECT_MESSAGES "SELECT " DXDB_MESSAGE_COLUMNS " FROM MessageV1 "

// Text bodies by their text, location bodies by their address; the stored text is read as
// JSON, so the criteria cannot match keys or another kind's fields.
constexpr const char* kSearchMessages =
    "SELECT " DXDB_MESSAGE_COLUMNS
    " FROM MessageV1 AS m WHERE m.conversationChatter = ?1 "
    "AND EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(m.messageBodies) "
    "THEN m.messageBodies ELSE '[]' END) AS b "
    "WHERE (CASE WHEN b.type = 'object' THEN "
    "CASE json_extract(b.value, '$.messageBodyType') "
    "WHEN 1 THEN json_extract(b.value, '$.text') "
    "WHEN 4 THEN json_extract(b.value, '$.address') END END) LIKE ?2 ESCAPE '\\') "
    "ORDER BY m.timestamp DESC, m.rowid DESC";

// "%" and "_" (and the escape character itself) match only themselves.
std::string containsPattern(const std::string& criteria) {
    // The outer percent signs are the only wildcards, so the criteria may stand anywhere in the
    // text: 50% becomes %50\%%, which finds "50% off" but not "500". Working byte by byte is fine
    // for UTF-8, since the three escaped characters are ASCII and do not occur inside a longer
    // sequence.
    std::string pattern = "%";
    for (char c : criteria) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// Shared by the updates of a single number column. The statement has to take the value as ?1 and
// the message id as ?2. It returns true even if no row has the id, so callers learn that the
// update ran, not that it found a message.
bool setColumn(DXDBManager::State& state, const char* sql, const std::string& messageId,
               std::int64_t value) {
    StatementUse update(state, sql);
    update->bind(1, static_cast<std::int64_t>(value));
    update->bindNoCopy(2, messageId);
    update->exec();
    return true;
}

}  // namespace

// The common way in for single inserts, batches and both imports. A record without an id or a
// conversation is refused, and false also covers an insert that did not add exactly one row. It
// does not call dxdb::run, so the caller has to be inside it.
bool dxdb::insertMessageRow(DXDBManager::State& state, const DXMessageRecord& message) {
    if (message.messageId.empty() || message.conversationChatter.empty()) return false;
    StatementUse insert(state, dxdb::sql::kInsertMessage);
    dxdb::bindMessage(*insert, message);
    return insert->exec() == 1;
}

std::int64_t DXDBManager::allMessagesCountForChatter(const std::string& chatter) {
    return dxdb::run(*queue_, *state_, "allMessagesCountForChatter", std::int64_t{0},
                     [&](State& state) -> std::int64_t {
                         StatementUse count(state,
                                            "SELECT count(*) FROM MessageV1 "
                                            "WHERE conversationChatter = ?1");
                         count->bindNoCopy(1, chatter);
                         // count(*) without GROUP BY gives exactly one row, so the result of the
                         // step needs no test; an unknown chatter yields 0.
                         count->executeStep();
                         return count->getColumn(0).getInt64();
                     });
}

bool DXDBManager::deleteAllMessagesForChatter(const std::string& chatter,
                                              const std::string& account) {
    return dxdb::run(*queue_, *state_, "deleteAllMessagesForChatter", false,
                     [&](State& state) -> bool {
                         // Without this check the deletion could hit the same chatter in another
                         // account's database that happens to be open.
                         if (!state.isAccount(account) || chatter.empty()) return false;
                         {
                             StatementUse remove(state,
                                                 "DELETE FROM MessageV1 "
                                                 "WHERE conversationChatter = ?1");
                             remove->bindNoCopy(1, chatter);
                             remove->exec();
                         }
                         // Runs after the rows are gone: if the delete throws, the attachment
                         // files are still there for the messages that remain. The scope above
                         // ends the use of the statement first.
                         dxdb::removeAttachmentFolder(state, chatter);
                         return true;
                     });
}

// Returns true for an unknown id too, since the wanted state, no such message, holds either way.
bool DXDBManager::deleteMessageForID(const std::string& messageId) {
    return dxdb::run(*queue_, *state_, "deleteMessageForID", false, [&](State& state) -> bool {
        if (messageId.empty()) return false;
        StatementUse remove(state, "DELETE FROM MessageV1 WHERE messageId = ?1");
        remove->bindNoCopy(1, messageId);
        remove->exec();
        return true;
    });
}

// Rows come in rowid order, by insertion and not by timestamp, unlike the latest-message and
// search queries. nullopt means a wrong account or an empty chatter, while a conversation without
// messages gives an empty vector.
std::optional<Messages> DXDBManager::fetchAllMessagesForChatter(const std::string& chatter,
                                                                const std::string& account) {
    return dxdb::run(*queue_, *state_, "fetchAllMessagesForChatter", std::optional<Messages>(),
                     [&](State& state) -> std::optional<Messages> {
                         if (!state.isAccount(account) || chatter.empty()) return std::nullopt;
                         StatementUse select(state, DXDB_SELECT_MESSAGES
                                             "WHERE conversationChatter = ?1 "
                                             "ORDER BY rowid");
                         select->bindNoCopy(1, chatter);
                         return dxdb::readMessages(*select);
                     });
}

// Here nullopt has two meanings: the call was refused, or the conversation holds no message.
std::optional<DXMessageRecord> DXDBManager::fetchLatestMessageForChatter(
    const std::string& chatter, const std::string& account) {
    return dxdb::run(*queue_, *state_, "fetchLatestMessageForChatter",
                     std::optional<DXMessageRecord>(),
                     [&](State& state) -> std::optional<DXMessageRecord> {
                         if (!state.isAccount(account) || chatter.empty()) return std::nullopt;
                         StatementUse select(state, dxdb::sql::kLatestMessage);
                         select->bindNoCopy(1, chatter);
                         // Columns may be read only after a step that returned a row, so the empty
                         // result has to leave before readMessage.
                         if (!select->executeStep()) return std::nullopt;
                         return dxdb::readMessage(*select);
                     });
}

// Selects by sender, not by conversation: the newest message whose mfrom is the chatter counts,
// whichever conversation it lies in. For equal timestamps the higher rowid, the later insert,
// wins.
std::optional<DXMessageRecord> DXDBManager::fetchLatestReceiveMessageForChatter(
    const std::string& chatter, const std::string& account) {
    return dxdb::run(*queue_, *state_, "fetchLatestReceiveMessageForChatter",
                     std::optional<DXMessageRecord>(),
                     [&](State& state) -> std::optional<DXMessageRecord> {
                         if (!state.isAccount(account) || chatter.empty()) return std::nullopt;
                         StatementUse select(state, DXDB_SELECT_MESSAGES
                                             "WHERE mfrom = ?1 ORDER BY "
                                             "timestamp DESC, rowid DESC LIMIT 1");
                         select->bindNoCopy(1, chatter);
                         if (!select->executeStep()) return std::nullopt;
                         return dxdb::readMessage(*select);
                     });
}

// Takes no account, so the lookup goes to whichever account database is open.
std::optional<DXMessageRecord> DXDBManager::fetchMessageForID(const std::string& messageId) {
    return dxdb::run(*queue_, *state_, "fetchMessageForID", std::optional<DXMessageRecord>(),
                     [&](State& state) -> std::optional<DXMessageRecord> {
                         if (messageId.empty()) return std::nullopt;
                         StatementUse select(state, DXDB_SELECT_MESSAGES "WHERE messageId = ?1");
                         select->bindNoCopy(1, messageId);
                         if (!select->executeStep()) return std::nullopt;
                         return dxdb::readMessage(*select);
                     });
}

// Returns the subset of the given ids that have a row. Empty ids are skipped, and repeated ones
// collapse in the set.
std::unordered_set<std::string> DXDBManager::storedMessageIDs(const std::vector<std::string>& messageIds) {
    using Found = std::unordered_set<std::string>;
    return dxdb::run(*queue_, *state_, "storedMessageIDs", Found(), [&](State& state) {
        Found found;
        // One read transaction for the look-ups (each statement on its own would take and
        // release the database's locks); inside a caller's transaction, that one.
        std::optional<SQLite::Transaction> read;
        // SQLite does not nest BEGIN, so a transaction is opened only when none is running.
        // DEFERRED takes no lock until the first SELECT and does not ask for a write lock.
        if (state.transactionDepth == 0) read.emplace(*state.db, SQLite::TransactionBehavior::DEFERRED);
        // Prepared once and reused for each id. Being declared after the transaction, it is
        // destroyed before it, also when an exception leaves the function.
        StatementUse select(state, "SELECT 1 FROM MessageV1 WHERE messageId = ?1");
        for (const auto& id : messageIds) {
            if (id.empty()) continue;
            select->bindNoCopy(1, id);
            if (select->executeStep()) found.insert(id);
            // SQLite refuses a new binding on a statement that has been stepped and not reset, so
            // without this the second id would fail.
            select->reset();
        }
        // Ends the transaction only if it was opened here; a caller's transaction is left running.
        // If an exception skips this line, the destructor rolls back, which costs nothing after
        // mere reads.
        if (read) read->commit();
        return found;
    });
}

namespace {

// Serves both fetchMessagesForChatter overloads; bodyType decides which statement runs. The test
// is for presence, not for a nonzero number, so a body type of 0 still filters.
std::optional<Messages> fetchPage(DXDBManager::State& state, const std::string& chatter,
                                  std::int64_t fromTimestamp, std::int64_t limit,
                                  std::optional<std::int64_t> bodyType,
                                  const std::string& account) {
    // SQLite takes a negative LIMIT as no limit at all, so it is refused instead of returning the
    // whole conversation.
    if (!state.isAccount(account) || chatter.empty() || limit < 0) return std::nullopt;
    // An empty page is a valid answer and differs from the nullopt above; no query is needed for
    // it.
    if (limit == 0) return Messages();
    StatementUse select(state,
                        bodyType ? dxdb::sql::kMessagePageOfBodyType : dxdb::sql::kMessagePage);
    select->bindNoCopy(1, chatter);
    select->bind(2, static_cast<std::int64_t>(fromTimestamp));
    select->bind(3, static_cast<std::int64_t>(limit));
    if (bodyType) {
        // The compact stored text: the key in quotes, a colon and the number, then the next
        // key or the end of the dictionary. A typed text cannot hold the unescaped quotes.
        std::string marker = "\"messageBodyType\":" + std::to_string(*bodyType);
        // The character after the number keeps types apart: for type 1 the texts end in 1, and 1},
        // so a body of type 12 does not match. bind copies the text, which is needed because each
        // sum is a temporary that is gone after the call.
        select->bind(4, marker + ",");
        select->bind(5, marker + "}");
    }
    Messages page = dxdb::readMessages(*select);
    // Callers receive the page in the reverse of the order in which the statement delivers it, so
    // a change to the ORDER BY of either page statement has to be matched here.
    std::reverse(page.begin(), page.end());
    return page;
}

}  // namespace

// Passes nullopt as body type, which selects the statement without parameters 4 and 5.
std::optional<Messages> DXDBManager::fetchMessagesForChatter(const std::string& chatter,
                                                             std::int64_t fromTimestamp,
                                                             std::int64_t limit,
                                                             const std::string& account) {
    return dxdb::run(
        *queue_, *state_, "fetchMessagesForChatter", std::optional<Messages>(), [&](State& state) {
            return fetchPage(state, chatter, fromTimestamp, limit, std::nullopt, account);
        });
}

std::optional<Messages> DXDBManager::fetchMessagesForChatter(const std::string& chatter,
                                                             std::int64_t fromTimestamp,
                                                             std::int64_t limit,
                                                             std::int64_t messageBodyType,
                                                             const std::string& account) {
    return dxdb::run(
        *queue_, *state_, "fetchMessagesForChatter", std::optional<Messages>(), [&](State& state) {
            return fetchPage(state, chatter, fromTimestamp, limit, messageBodyType, account);
        });
}

// The chatter argument overrides the one in the record, and the caller's record is changed even if
// the insert then returns false.
bool DXDBManager::insertMessage(DXMessageRecord& message, const std::string& chatter,
                                const std::string& account) {
    return dxdb::run(*queue_, *state_, "insertMessage", false, [&](State& state) -> bool {
        if (!state.isAccount(account) || chatter.empty()) return false;
        message.conversationChatter = chatter;
        return dxdb::insertMessageRow(state, message);
    });
}

// Differs from insertMessage in that a record keeps its own conversation and takes chatter only if
// it has none. One batch may thus cover several conversations.
bool DXDBManager::insertMessages(Messages& messages, const std::string& chatter,
                                 const std::string& account) {
    return dxdb::run(*queue_, *state_, "insertMessages", false, [&](State& state) -> bool {
        if (!state.isAccount(account)) return false;
        dxdb::inTransaction(state, [&] {
            for (auto& message : messages) {
                if (message.conversationChatter.empty()) message.conversationChatter = chatter;
                // The result is ignored: a record that is refused or not stored does not stop the
                // batch, and the call still returns true.
                dxdb::insertMessageRow(state, message);
            }
        });
        return true;
    });
}

// The records are const here, so no conversation can be filled in; one without a conversation is
// skipped by insertMessageRow.
bool DXDBManager::insertMessages(const Messages& messages, const std::string& account) {
    return dxdb::run(*queue_, *state_, "insertMessages", false, [&](State& state) -> bool {
        if (!state.isAccount(account)) return false;
        dxdb::inTransaction(state, [&] {
            for (const auto& message : messages) dxdb::insertMessageRow(state, message);
        });
        return true;
    });
}

// An empty chatter means that the record's own conversation is kept. The changed record is visible
// to the caller, also when the call is refused.
bool DXDBManager::replaceMessage(DXMessageRecord& message, const std::string& chatter) {
    return dxdb::run(*queue_, *state_, "replaceMessage", false, [&](State& state) -> bool {
        if (!chatter.empty()) message.conversationChatter = chatter;
        // Repeats the test of insertMessageRow, which this path does not use, and has to come
        // after the chatter has been filled in.
        if (message.messageId.empty() || message.conversationChatter.empty()) return false;
        StatementUse replace(state, dxdb::sql::kReplaceMessage);
        dxdb::bindMessage(*replace, message);
        return replace->exec() == 1;
    });
}

// The newest match comes first, and EXISTS returns a message once even if several of its bodies
// match. Bodies that are not valid JSON count as an empty array, so one bad row does not fail the
// query. A body of another kind yields NULL, which LIKE does not accept as a match.
std::optional<Messages> DXDBManager::searchMessagesWithCriteria(const std::string& criteria,
                                                                const std::string& chatter) {
    return dxdb::run(*queue_, *state_, "searchMessagesWithCriteria", std::optional<Messages>(),
                     [&](State& state) -> std::optional<Messages> {
                         // An empty criteria would become the pattern %%, which fits any text, so
                         // it is refused rather than returning nearly the whole conversation.
                         if (criteria.empty() || chatter.empty()) return std::nullopt;
                         StatementUse select(state, kSearchMessages);
                         select->bindNoCopy(1, chatter);
                         // Bound with a copy, because the pattern is a temporary; the chatter
                         // above belongs to the caller and lives long enough.
                         select->bind(2, containsPattern(criteria));
                         return dxdb::readMessages(*select);
                     });
}

std::optional<Messages> DXDBManager::searchMessagesWithCriteria(const std::string&) {
    return std::nullopt;
}

// Counts over the conversations of the open database together; unreadMessagesCountForChatter is
// the same count for one of them.
std::int64_t DXDBManager::unreadMessagesCount() {
    return dxdb::run(*queue_, *state_, "unreadMessagesCount", std::int64_t{0},
                     [&](State& state) -> std::int64_t {
                         StatementUse count(state,
                                            "SELECT count(*) FROM MessageV1 WHERE isRead = 0");
                         count->executeStep();
                         return count->getColumn(0).getInt64();
                     });
}

// An empty or unknown chatter is not refused; it matches no such conversation and counts 0.
std::int64_t DXDBManager::unreadMessagesCountForChatter(const std::string& chatter) {
    return dxdb::run(*queue_, *state_, "unreadMessagesCountForChatter", std::int64_t{0},
                     [&](State& state) -> std::int64_t {
                         StatementUse count(state,
                                            "SELECT count(*) FROM MessageV1 "
                                            "WHERE conversationChatter = ?1 AND isRead = 0");
                         count->bindNoCopy(1, chatter);
                         count->executeStep();
                         return count->getColumn(0).getInt64();
                     });
}

// Works in both directions: toRead false marks the whole conversation unread again. Messages are
// changed whoever sent them, as the statement does not look at mfrom.
bool DXDBManager::updateAllMessagesForChatter(const std::string& chatter, bool toRead,
                                              const std::string& account) {
    return dxdb::run(*queue_, *state_, "updateAllMessagesForChatter", false,
                     [&](State& state) -> bool {
                         if (!state.isAccount(account) || chatter.empty()) return false;
                         StatementUse update(state,
                                             "UPDATE MessageV1 SET isRead = ?1 "
                                             "WHERE conversationChatter = ?2");
                         update->bind(1, static_cast<std::int64_t>(toRead ? 1 : 0));
                         update->bindNoCopy(2, chatter);
                         update->exec();
                         return true;
                     });
}

// Replaces the whole list of bodies; nothing is merged with the stored one.
bool DXDBManager::updateMessageForIDToBodies(const std::string& messageId,
                                             const platform::Json& bodyDictionaries) {
    return dxdb::run(
        *queue_, *state_, "updateMessageForIDToBodies", false, [&](State& state) -> bool {
            // An empty array is refused, so this call cannot leave a message without bodies.
            if (messageId.empty() || !bodyDictionaries.is_array() || bodyDictionaries.empty())
                return false;
            // The compact form matters beyond its size: fetchPage looks for the key, colon and
            // number without spaces, so text written with blanks would be missed when filtering by
            // body type.
            auto text = DXDBColumnText::compactText(bodyDictionaries);
            if (!text) return false;
            StatementUse update(state,
                                "UPDATE MessageV1 SET messageBodies = ?1 "
                                "WHERE messageId = ?2");
            // The text is bound by pointer and lives in the optional above, which must not be
            // changed before exec.
            update->bindNoCopy(1, *text);
            update->bindNoCopy(2, messageId);
            update->exec();
            return true;
        });
}

// The flag is stored as 1 or 0, like the other flags set through setColumn.
bool DXDBManager::updateMessageForIDToDelivered(const std::string& messageId, bool delivered) {
    return dxdb::run(*queue_, *state_, "updateMessageForIDToDelivered", false,
                     [&](State& state) -> bool {
                         if (messageId.empty()) return false;
                         return setColumn(state,
                                          "UPDATE MessageV1 SET isDeliveredAcked = ?1 "
                                          "WHERE messageId = ?2",
                                          messageId, delivered ? 1 : 0);
                     });
}

// Replaces the stored ext as a whole; keys that are missing from the new object are lost.
bool DXDBManager::updateMessageForIDToExt(const std::string& messageId, const platform::Json& ext) {
    return dxdb::run(*queue_, *state_, "updateMessageForIDToExt", false, [&](State& state) -> bool {
        if (messageId.empty()) return false;
        std::string text;
        // Anything but a filled object, such as null, an array or {}, leaves the text empty, so
        // the call clears the column instead of failing. false is kept for an empty id or an
        // object that cannot be written as text.
        if (ext.is_object() && !ext.empty()) {
            auto written = DXDBColumnText::compactText(ext);
            if (!written) return false;
            text = std::move(*written);
        }
        StatementUse update(state,
                            "UPDATE MessageV1 SET ext = ?1 "
                            "WHERE messageId = ?2");
        update->bindNoCopy(1, text);
        update->bindNoCopy(2, messageId);
        update->exec();
        return true;
    });
}

// Changes the id in place, so the row keeps its rowid and its position in the conversation. Later
// calls have to use the new id.
bool DXDBManager::updateMessageForIDToNewID(const std::string& messageId,
                                            const std::string& newId) {
    return dxdb::run(*queue_, *state_, "updateMessageForIDToNewID", false,
                     [&](State& state) -> bool {
                         if (messageId.empty() || newId.empty()) return false;
                         StatementUse update(state,
                                             "UPDATE MessageV1 SET messageId = ?1 "
                                             "WHERE messageId = ?2");
                         // The new id is ?1 and the old one ?2, the reverse of the argument order.
                         // Both are strings, so the compiler would not notice a swap.
                         update->bindNoCopy(1, newId);
                         update->bindNoCopy(2, messageId);
                         update->exec();
                         return true;
                     });
}

// Exactly 0 means unread to the two unread counts, so setting this flag changes their results at
// once.
bool DXDBManager::updateMessageForIDToRead(const std::string& messageId, bool read) {
    return dxdb::run(
        *queue_, *state_, "updateMessageForIDToRead", false, [&](State& state) -> bool {
            if (messageId.empty()) return false;
            return setColumn(state, "UPDATE MessageV1 SET isRead = ?1 WHERE messageId = ?2",
                             messageId, read ? 1 : 0);
        });
}

// Writes isReadAcked alone and leaves isRead as it is, so the unread counts do not move.
bool DXDBManager::updateMessageForIDToReadAcked(const std::string& messageId, bool readAcked) {
    return dxdb::run(*queue_, *state_, "updateMessageForIDToReadAcked", false,
                     [&](State& state) -> bool {
                         if (messageId.empty()) return false;
                         return setColumn(state,
                                          "UPDATE MessageV1 SET isReadAcked = ?1 "
                                          "WHERE messageId = ?2",
                                          messageId, readAcked ? 1 : 0);
                     });
}

// The number is stored as given, without a range check, so the caller answers for passing a valid
// state.
bool DXDBManager::updateMessageForIDToState(const std::string& messageId,
                                            std::int64_t deliveryState) {
    return dxdb::run(*queue_, *state_, "updateMessageForIDToState", false,
                     [&](State& state) -> bool {
                         if (messageId.empty()) return false;
                         return setColumn(state,
                                          "UPDATE MessageV1 SET deliveryState = ?1 "
                                          "WHERE messageId = ?2",
                                          messageId, deliveryState);
                     });
}
