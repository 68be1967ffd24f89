// The Group and Chatroom operations of DXDBManager. Both tables have the same row.
#include <stdexcept>

#include "Utility/database/DXDBCipher.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXDBManagerState.h"
#include "Utility/database/DXDBRows.h"

using dxdb::StatementUse;
using Groups = std::vector<DXGroupRecord>;

namespace {

// Quoted because GROUP is an SQL keyword; without the quotes the statements built from this name
// would not parse.
constexpr const char* kGroupTable = "\"Group\"";
constexpr const char* kChatroomTable = "Chatroom";
// The order is a contract: writeGroup binds parameters 1 to 10 and readGroup reads columns 0 to 9
// in this sequence, so groupId is parameter 1 but column 0. Moving or adding a name means changing
// both functions.
constexpr const char* kGroupColumns =
    "groupId, groupSubject, groupDescription, groupStyle, maxUsersCount, owner, admins, "
    "members, outcasts, occupantsMap";
// The groupStyle for which occupantsMap is stored and read back. memberColumns and readGroup have
// to test the same value, or a stored map would be ignored on reading.
constexpr std::int64_t kAnonymousStyle = 4;

// A table name cannot be bound as a parameter, so it is pasted in unescaped and has to come from
// the constants above. The spaces belong to the fragments: "DELETE FROM " and " WHERE groupId =
// ?1" around Chatroom give "DELETE FROM Chatroom WHERE groupId = ?1".
std::string sqlFor(const char* table, const char* before, const char* after) {
    return std::string(before) + table + after;
}

// Throws rather than returning a substitute, so neither plain nor blank text is stored in place of
// the enciphered one. Callers encipher before they prepare their statement, so the failure comes
// before that row's SQL.
std::string encipher(const DXDBManager::State& state, const std::string& plain) {
    auto text = DXDBCipher::encipher(plain, state.payloadKey);
    if (!text) throw std::runtime_error("the member columns cannot be enciphered");
    return *text;
}

// Unlike encipher, this does not throw: a text that does not decipher is logged and read as empty,
// so one damaged column leaves the rest of the row, and the other rows of fetchAll, readable.
std::string decipher(const DXDBManager::State& state, const std::string& text) {
    auto plain = DXDBCipher::decipher(text, state.payloadKey);
    if (!plain) {
        dxdb::logWarning("decipher", "a member column does not decipher under the payload key");
        return {};
    }
    return *plain;
}

// Owns the enciphered texts of one row. They are bound without a copy, so the object has to
// outlive the execution of the statement it feeds.
struct MemberColumns {
    std::string owner, admins, members, outcasts, occupantsMap;
};

// Each list is joined into one text and then enciphered; readGroup undoes the two steps in the
// opposite order.
MemberColumns memberColumns(const DXDBManager::State& state, const DXGroupRecord& group) {
    MemberColumns columns;
    columns.owner = encipher(state, group.owner);
    columns.admins = encipher(state, dxdb::joinList(group.admins));
    columns.members = encipher(state, dxdb::joinList(group.members));
    columns.outcasts = encipher(state, dxdb::joinList(group.outcasts));
    // For other styles the field stays empty and has not been through the cipher, so readGroup
    // must not try to decipher it either.
    if (group.groupStyle == kAnonymousStyle)
        columns.occupantsMap = encipher(state, group.occupantsMap);
    return columns;
}

// Needs a statement that stands on a row and selects kGroupColumns, because the columns are taken
// by position. groupStyle is read before the last column since it decides whether that column is
// deciphered.
DXGroupRecord readGroup(const DXDBManager::State& state, const SQLite::Statement& statement) {
    DXGroupRecord group;
    group.groupId = statement.getColumn(0).getString();
    group.groupSubject = statement.getColumn(1).getString();
    group.groupDescription = statement.getColumn(2).getString();
    group.groupStyle = statement.getColumn(3).getInt64();
    group.maxUsersCount = statement.getColumn(4).getInt64();
    group.owner = decipher(state, statement.getColumn(5).getString());
    group.admins = dxdb::splitList(decipher(state, statement.getColumn(6).getString()));
    group.members = dxdb::splitList(decipher(state, statement.getColumn(7).getString()));
    group.outcasts = dxdb::splitList(decipher(state, statement.getColumn(8).getString()));
    if (group.groupStyle == kAnonymousStyle)
        group.occupantsMap = decipher(state, statement.getColumn(9).getString());
    return group;
}

// Writes the whole row: `replace` overwrites a row of the same id in place, otherwise an
// existing row makes the write fail.
bool writeGroup(DXDBManager::State& state, const char* table, const DXGroupRecord& group,
                bool replace) {
    // An empty id is refused here, so insertGroups and the legacy import can pass records on
    // unchecked.
    if (group.groupId.empty()) return false;
    MemberColumns columns = memberColumns(state, group);
    // OR IGNORE turns a duplicate groupId into zero changed rows instead of an exception, so one
    // known group does not break off a batch.
    std::string sql = replace ? sqlFor(table, "INSERT INTO ", " (")
                              : sqlFor(table, "INSERT OR IGNORE INTO ", " (");
    sql += kGroupColumns;
    sql += ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
    if (replace) {
        // Updating in place keeps the rowid, and with it the group's position in fetchAll, which
        // sorts by rowid. INSERT OR REPLACE would delete the row and add a new one.
        sql +=
            " ON CONFLICT (groupId) DO UPDATE SET groupSubject = excluded.groupSubject, "
            "groupDescription = excluded.groupDescription, groupStyle = excluded.groupStyle, "
            "maxUsersCount = excluded.maxUsersCount, owner = excluded.owner, "
            "admins = excluded.admins, members = excluded.members, "
            "outcasts = excluded.outcasts, occupantsMap = excluded.occupantsMap";
    }
    StatementUse write(state, sql);
    // bindNoCopy stores only a pointer, so group and columns must stay unchanged until exec. Both
    // were there before the statement and outlive it.
    write->bindNoCopy(1, group.groupId);
    write->bindNoCopy(2, group.groupSubject);
    write->bindNoCopy(3, group.groupDescription);
    write->bind(4, static_cast<std::int64_t>(group.groupStyle));
    write->bind(5, static_cast<std::int64_t>(group.maxUsersCount));
    write->bindNoCopy(6, columns.owner);
    write->bindNoCopy(7, columns.admins);
    write->bindNoCopy(8, columns.members);
    write->bindNoCopy(9, columns.outcasts);
    write->bindNoCopy(10, columns.occupantsMap);
    // The count of changed rows is the result: 1 for a new or overwritten row, 0 when OR IGNORE
    // skipped an existing one.
    return write->exec() == 1;
}

// Leaves the owner and member columns as stored, so nothing is enciphered. The id is the last
// parameter here, not the first as in writeGroup.
void updateInfo(DXDBManager::State& state, const DXGroupRecord& group) {
    StatementUse update(state,
                        "UPDATE \"Group\" SET groupSubject = ?1, groupDescription = ?2, "
                        "groupStyle = ?3, maxUsersCount = ?4 WHERE groupId = ?5");
    update->bindNoCopy(1, group.groupSubject);
    update->bindNoCopy(2, group.groupDescription);
    update->bind(3, static_cast<std::int64_t>(group.groupStyle));
    update->bind(4, static_cast<std::int64_t>(group.maxUsersCount));
    update->bindNoCopy(5, group.groupId);
    update->exec();
}

// nullopt means that the account is not the open one; an open account without rows gives an empty
// vector. Callers have to keep the two apart.
std::optional<Groups> fetchAll(DXDBManager::State& state, const char* table,
                               const std::string& account) {
    if (!state.isAccount(account)) return std::nullopt;
    StatementUse select(
        state, std::string("SELECT ") + kGroupColumns + " FROM " + table + " ORDER BY rowid");
    Groups groups;
    while (select->executeStep()) groups.push_back(readGroup(state, *select));
    return groups;
}

// Runs up to two deletes, so callers wrap it in a transaction to make the row and its conversation
// go together. Deleting an id that has no row changes nothing and is no error.
void deleteRow(DXDBManager::State& state, const char* table, const std::string& groupId,
               bool withDeleteConversation) {
    {
        StatementUse remove(state, sqlFor(table, "DELETE FROM ", " WHERE groupId = ?1"));
        remove->bindNoCopy(1, groupId);
        remove->exec();
    }
    if (!withDeleteConversation) return;
    // A group's conversation is found by using the group id as its chatter.
    StatementUse conversation(state, "DELETE FROM Conversation WHERE chatter = ?1");
    conversation->bindNoCopy(1, groupId);
    conversation->exec();
}

}  // namespace

// Lets other sources add a group inside work already under way, as the legacy import does. It does
// not go through dxdb::run itself, so the caller has to.
bool dxdb::insertGroupRow(DXDBManager::State& state, const DXGroupRecord& group) {
    return writeGroup(state, kGroupTable, group, false);
}

// true says that the deletes ran, not that a row existed; only an empty id gives false from the
// work itself.
bool DXDBManager::deleteGroup(const std::string& groupId, bool withDeleteConversation) {
    return dxdb::run(*queue_, *state_, "deleteGroup", false, [&](State& state) -> bool {
        if (groupId.empty()) return false;
        dxdb::inTransaction(
            state, [&] { deleteRow(state, kGroupTable, groupId, withDeleteConversation); });
        return true;
    });
}

// One transaction spans the whole list. Empty ids are passed over, and a repeated id simply finds
// nothing the second time.
bool DXDBManager::deleteGroupIds(const std::vector<std::string>& groupIds,
                                 bool withDeleteConversation) {
    return dxdb::run(*queue_, *state_, "deleteGroupIds", false, [&](State& state) -> bool {
        dxdb::inTransaction(state, [&] {
            for (const auto& groupId : groupIds) {
                if (!groupId.empty())
                    deleteRow(state, kGroupTable, groupId, withDeleteConversation);
            }
        });
        return true;
    });
}

std::optional<Groups> DXDBManager::fetchAllGroupsForAccount(const std::string& account) {
    return dxdb::run(*queue_, *state_, "fetchAllGroupsForAccount", std::optional<Groups>(),
                     [&](State& state) { return fetchAll(state, kGroupTable, account); });
}

bool DXDBManager::insertGroup(const DXGroupRecord& group) {
    return dxdb::run(*queue_, *state_, "insertGroup", false,
                     [&](State& state) { return writeGroup(state, kGroupTable, group, false); });
}

// The result of each insert is dropped on purpose: groups with an empty or already stored id are
// skipped and the call still returns true. Of two records with the same new id, the first one
// stays.
bool DXDBManager::insertGroups(const std::vector<DXGroupRecord>& groups) {
    return dxdb::run(*queue_, *state_, "insertGroups", false, [&](State& state) -> bool {
        dxdb::inTransaction(state, [&] {
            for (const auto& group : groups) dxdb::insertGroupRow(state, group);
        });
        return true;
    });
}

bool DXDBManager::replaceGroup(const DXGroupRecord& group) {
    return replaceGroupInternal(group);
}

// Also creates the group when no row has its id, so it serves as insert or overwrite.
bool DXDBManager::replaceGroupInternal(const DXGroupRecord& group) {
    return dxdb::run(*queue_, *state_, "replaceGroupInternal", false,
                     [&](State& state) { return writeGroup(state, kGroupTable, group, true); });
}

// Writes the outcasts column alone, so the other fields of the passed record may be stale or
// unset. An unknown id still returns true.
bool DXDBManager::updateGroupBans(const DXGroupRecord& group) {
    return dxdb::run(*queue_, *state_, "updateGroupBans", false, [&](State& state) -> bool {
        if (group.groupId.empty()) return false;
        std::string outcasts = encipher(state, dxdb::joinList(group.outcasts));
        StatementUse update(state, "UPDATE \"Group\" SET outcasts = ?1 WHERE groupId = ?2");
        update->bindNoCopy(1, outcasts);
        update->bindNoCopy(2, group.groupId);
        update->exec();
        return true;
    });
}

bool DXDBManager::updateGroupInternalInfo(const DXGroupRecord& group) {
    return dxdb::run(*queue_, *state_, "updateGroupInternalInfo", false, [&](State& state) {
        if (group.groupId.empty()) return false;
        updateInfo(state, group);
        return true;
    });
}

// Stores the owner and the three lists together; the info columns and occupantsMap keep their
// stored values. Passing a record with an empty list therefore clears that list in the row.
bool DXDBManager::updateGroupOccupants(const DXGroupRecord& group) {
    return dxdb::run(*queue_, *state_, "updateGroupOccupants", false, [&](State& state) -> bool {
        if (group.groupId.empty()) return false;
        MemberColumns columns = memberColumns(state, group);
        StatementUse update(state,
                            "UPDATE \"Group\" SET owner = ?1, admins = ?2, members = ?3, "
                            "outcasts = ?4 WHERE groupId = ?5");
        update->bindNoCopy(1, columns.owner);
        update->bindNoCopy(2, columns.admins);
        update->bindNoCopy(3, columns.members);
        update->bindNoCopy(4, columns.outcasts);
        update->bindNoCopy(5, group.groupId);
        update->exec();
        return true;
    });
}

// Records without an id are skipped, and ids without a row change nothing, so groups are not
// created here.
bool DXDBManager::updateGroupsInfo(const std::vector<DXGroupRecord>& groups) {
    return dxdb::run(*queue_, *state_, "updateGroupsInfo", false, [&](State& state) -> bool {
        dxdb::inTransaction(state, [&] {
            for (const auto& group : groups) {
                if (!group.groupId.empty()) updateInfo(state, group);
            }
        });
        return true;
    });
}

// The delete has no WHERE because rows carry no account; the check against the open account is
// what ties the call to the right database. Conversation rows are not deleted by this statement.
bool DXDBManager::deleteAllChatroomsForLoginAccount(const std::string& account) {
    return dxdb::run(*queue_, *state_, "deleteAllChatroomsForLoginAccount", false,
                     [&](State& state) -> bool {
                         if (!state.isAccount(account)) return false;
                         state.db->exec("DELETE FROM Chatroom");
                         return true;
                     });
}

// Same path as deleteGroup with the other table: the chatroom id doubles as the chatter of its
// conversation.
bool DXDBManager::deleteChatroom(const std::string& chatroomId, bool withDeleteConversation) {
    return dxdb::run(*queue_, *state_, "deleteChatroom", false, [&](State& state) -> bool {
        if (chatroomId.empty()) return false;
        dxdb::inTransaction(
            state, [&] { deleteRow(state, kChatroomTable, chatroomId, withDeleteConversation); });
        return true;
    });
}

std::optional<Groups> DXDBManager::fetchAllChatroomsForAccount(const std::string& account) {
    return dxdb::run(*queue_, *state_, "fetchAllChatroomsForAccount", std::optional<Groups>(),
                     [&](State& state) { return fetchAll(state, kChatroomTable, account); });
}

bool DXDBManager::insertChatroom(const DXGroupRecord& chatroom) {
    return dxdb::run(*queue_, *state_, "insertChatroom", false, [&](State& state) {
        return writeGroup(state, kChatroomTable, chatroom, false);
    });
}
