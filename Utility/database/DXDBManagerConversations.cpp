// The Conversation operations of DXDBManager.
#include <nlohmann/json.hpp>

#include "Utility/database/DXDBColumnText.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXDBManagerState.h"
#include "Utility/database/DXDBRows.h"
#include "Utility/database/DXDBStatements.h"

using dxdb::StatementUse;
using Conversations = std::vector<DXConversationRecord>;

namespace {

// Ends with a space so that a WHERE or ORDER BY clause can be appended directly. The column order
// is the one readConversation expects.
constexpr const char* kSelectConversations =
    "SELECT chatter, type, enableUnreadMessagesCountEvent, extention FROM Conversation ";

// Fills just the fields held in the Conversation table. latestMessage and unreadMessagesCount come
// from the message table and stay at their defaults until fillFromMessages runs.
DXConversationRecord readConversation(const SQLite::Statement& statement) {
    DXConversationRecord conversation;
    conversation.chatter = statement.getColumn(0).getString();
    conversation.conversationType = statement.getColumn(1).getInt64();
    conversation.enableUnreadMessagesCountEvent = statement.getColumn(2).getInt64() != 0;
    conversation.ext = statement.getColumn(3).getString();
    return conversation;
}

// The latest message and the unread count, from the stored messages.
void fillFromMessages(DXDBManager::State& state, DXConversationRecord& conversation) {
    {
        // The inner block ends this statement's use before the unread query starts. If the
        // conversation has no messages, latestMessage is left unset, which
        // fetchAllConversationsForAccount uses to order its result.
        StatementUse latest(state, dxdb::sql::kLatestMessage);
        latest->bindNoCopy(1, conversation.chatter);
        if (latest->executeStep()) conversation.latestMessage = dxdb::readMessage(*latest);
    }
    StatementUse unread(state,
                        "SELECT count(*) FROM MessageV1 "
                        "WHERE conversationChatter = ?1 AND isRead = 0");
    unread->bindNoCopy(1, conversation.chatter);
    // An aggregate without GROUP BY gives exactly one row, even when nothing matches, so the step
    // needs no check and the count is then 0.
    unread->executeStep();
    conversation.unreadMessagesCount = unread->getColumn(0).getInt64();
}

// Removes the rows for one chatter and leaves transaction and attachment folder to the caller. The
// two deletes belong together, so callers wrap them in a transaction.
void deleteConversationRows(DXDBManager::State& state, const std::string& chatter,
                            bool deleteMessages) {
    StatementUse remove(state, "DELETE FROM Conversation WHERE chatter = ?1");
    remove->bindNoCopy(1, chatter);
    remove->exec();
    // Without deleteMessages the conversation row goes but its messages stay in MessageV1. A
    // conversation later inserted for the same chatter would pick up their latest message and
    // unread count again.
    if (!deleteMessages) return;
    StatementUse messages(state, "DELETE FROM MessageV1 WHERE conversationChatter = ?1");
    messages->bindNoCopy(1, chatter);
    messages->exec();
}

// The SQL passed in must take the new text as ?1 and the chatter as ?2. The result is true even
// when no conversation has that chatter, because the number of changed rows is not looked at.
bool writeConversationColumn(DXDBManager::State& state, const char* sql, const std::string& chatter,
                             const std::string& text) {
    StatementUse update(state, sql);
    update->bindNoCopy(1, text);
    update->bindNoCopy(2, chatter);
    update->exec();
    return true;
}

}  // namespace

bool DXDBManager::deleteAllConversationsForAccount(const std::string& account,
                                                   bool deleteMessages) {
    return dxdb::run(*queue_, *state_, "deleteAllConversationsForAccount", false,
                     [&](State& state) -> bool {
                         // Neither delete below has a WHERE clause, so the account must be
                         // confirmed before they run.
                         if (!state.isAccount(account)) return false;
                         // One transaction covers both tables, so conversations and messages are
                         // cleared together.
                         dxdb::inTransaction(state, [&] {
                             state.db->exec("DELETE FROM Conversation");
                             if (deleteMessages) state.db->exec("DELETE FROM MessageV1");
                         });
                         return true;
                     });
}

bool DXDBManager::deleteConversationForChatter(const std::string& chatter, bool deleteMessages,
                                               const std::string& account) {
    return dxdb::run(
        *queue_, *state_, "deleteConversationForChatter", false, [&](State& state) -> bool {
            if (!state.isAccount(account) || chatter.empty()) return false;
            dxdb::inTransaction(state,
                                [&] { deleteConversationRows(state, chatter, deleteMessages); });
            // Comes after the transaction because removing files cannot be rolled back. It is
            // skipped when the messages are kept, since they may still refer to their attachments.
            if (deleteMessages) dxdb::removeAttachmentFolder(state, chatter);
            return true;
        });
}

bool DXDBManager::deleteConversationForChatters(const std::vector<std::string>& chatters,
                                                bool deleteMessages, const std::string& account) {
    return dxdb::run(*queue_, *state_, "deleteConversationForChatters", false,
                     [&](State& state) -> bool {
                         // An empty list is rejected with false; an empty name inside the list is
                         // not looked for.
                         if (!state.isAccount(account) || chatters.empty()) return false;
                         dxdb::inTransaction(state, [&] {
                             for (const auto& chatter : chatters)
                                 deleteConversationRows(state, chatter, deleteMessages);
                         });
                         if (deleteMessages) {
                             // A second pass over the list, so that no folder is touched until the
                             // rows of all the chatters have been deleted.
                             for (const auto& chatter : chatters)
                                 dxdb::removeAttachmentFolder(state, chatter);
                         }
                         return true;
                     });
}

std::optional<Conversations> DXDBManager::fetchAllConversationsForAccount(
    const std::string& account) {
    return dxdb::run(
        *queue_, *state_, "fetchAllConversationsForAccount", std::optional<Conversations>(),
        [&](State& state) -> std::optional<Conversations> {
            if (!state.isAccount(account)) return std::nullopt;
            // The rows are read completely and the select is closed before fillFromMessages runs
            // its own two queries for each conversation. The cost is therefore one query plus two
            // for each row.
            Conversations all;
            {
                StatementUse select(state, std::string(kSelectConversations) + "ORDER BY rowid");
                while (select->executeStep()) all.push_back(readConversation(*select));
            }
            // Two lists split the conversations without disturbing rowid order within each. For
            // rows A, B, C, D where just B and D have messages, the result is B, D, A, C. It is
            // not sorted by message time.
            Conversations withMessages;
            Conversations withoutMessages;
            for (auto& conversation : all) {
                fillFromMessages(state, conversation);
                (conversation.latestMessage ? withMessages : withoutMessages)
                    .push_back(std::move(conversation));
            }
            // Appending after the split puts conversations without a message last. The records are
            // moved, so withoutMessages holds emptied ones afterwards and must not be read again.
            for (auto& conversation : withoutMessages)
                withMessages.push_back(std::move(conversation));
            return withMessages;
        });
}

std::optional<DXConversationRecord> DXDBManager::fetchConversationForChatter(
    const std::string& chatter, const std::string& account) {
    return dxdb::run(*queue_, *state_, "fetchConversationForChatter",
                     std::optional<DXConversationRecord>(),
                     [&](State& state) -> std::optional<DXConversationRecord> {
                         if (!state.isAccount(account) || chatter.empty()) return std::nullopt;
                         // Declared outside the block so that it outlives the select, whose use
                         // ends before the message queries begin.
                         DXConversationRecord conversation;
                         {
                             StatementUse select(
                                 state, std::string(kSelectConversations) + "WHERE chatter = ?1");
                             select->bindNoCopy(1, chatter);
                             // An unknown chatter returns here, so messages stored without a
                             // conversation row do not produce a conversation.
                             if (!select->executeStep()) return std::nullopt;
                             conversation = readConversation(*select);
                         }
                         fillFromMessages(state, conversation);
                         return conversation;
                     });
}

// Works on a State directly and checks no account; insertConversation does that before calling it.
// Only the table's own columns are written, so latestMessage and unreadMessagesCount in the record
// are ignored.
bool dxdb::insertConversationRow(DXDBManager::State& state,
                                 const DXConversationRecord& conversation) {
    if (conversation.chatter.empty()) return false;
    StatementUse insert(state,
                        "INSERT OR IGNORE INTO Conversation "
                        "(chatter, type, enableUnreadMessagesCountEvent, extention) "
                        "VALUES (?1, ?2, ?3, ?4)");
    insert->bindNoCopy(1, conversation.chatter);
    insert->bind(2, static_cast<std::int64_t>(conversation.conversationType));
    insert->bind(3, static_cast<std::int64_t>(conversation.enableUnreadMessagesCountEvent));
    insert->bindNoCopy(4, conversation.ext);
    // A chatter that is already stored is left as it was and gives 0 changed rows, hence false.
    return insert->exec() == 1;
}

bool DXDBManager::insertConversation(const DXConversationRecord& conversation,
                                     const std::string& account) {
    return dxdb::run(*queue_, *state_, "insertConversation", false, [&](State& state) -> bool {
        if (!state.isAccount(account)) return false;
        // Passes the row result on, so false can mean an account mismatch, an empty chatter or an
        // existing conversation.
        return dxdb::insertConversationRow(state, conversation);
    });
}

bool DXDBManager::updateConversationForChatterToExt(const std::string& chatter,
                                                    const platform::Json& ext,
                                                    const std::string& account) {
    return dxdb::run(
        *queue_, *state_, "updateConversationForChatterToExt", false, [&](State& state) -> bool {
            if (!state.isAccount(account) || chatter.empty()) return false;
            std::string text;
            // Only an object with at least one member is turned into text. For {}, null or an
            // array, text stays empty and the update clears the column.
            if (ext.is_object() && !ext.empty()) {
                auto written = DXDBColumnText::compactText(ext);
                // If no text could be made, the call stops before the update and the stored
                // extention is kept.
                if (!written) return false;
                text = std::move(*written);
            }
            // text is bound without a copy, and it lives in this callback until
            // writeConversationColumn has run the update.
            return writeConversationColumn(
                state, "UPDATE Conversation SET extention = ?1 WHERE chatter = ?2", chatter, text);
        });
}

bool DXDBManager::updateConversationForChatterToUnreadCountEvent(const std::string& chatter,
                                                                 bool enable,
                                                                 const std::string& account) {
    return dxdb::run(*queue_, *state_, "updateConversationForChatterToUnreadCountEvent", false,
                     [&](State& state) -> bool {
                         if (!state.isAccount(account) || chatter.empty()) return false;
                         StatementUse update(state,
                                             "UPDATE Conversation SET "
                                             "enableUnreadMessagesCountEvent = ?1 "
                                             "WHERE chatter = ?2");
                         // Stored as 1 or 0, matching the test against 0 in readConversation.
                         update->bind(1, static_cast<std::int64_t>(enable ? 1 : 0));
                         update->bindNoCopy(2, chatter);
                         update->exec();
                         // Reports that the update ran. An unknown chatter changes no row, creates
                         // none and still gives true.
                         return true;
                     });
}
