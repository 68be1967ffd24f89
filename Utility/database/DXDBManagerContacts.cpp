// The Receipt, Buddy, Robot and Profile operations of DXDBManager.
#include <nlohmann/json.hpp>

#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXDBManagerState.h"

using dxdb::StatementUse;

namespace {

// Booleans are stored as the integers 1 and 0. The 64-bit return type makes bind choose its 64-bit
// integer overload, and the readers turn the column back into a bool by comparing it with 0.
std::int64_t flag(bool value) {
    return value ? 1 : 0;
}

// --- Receipts ---------------------------------------------------------------------------

constexpr const char* kSelectReceipts =
    "SELECT receiptId, mfrom, mto, isGroup, isAnonymous, timestamp, type FROM Receipt ";
// Shared by the plain and the replacing insert in writeReceipt, so one set of bind calls serves
// both. The column order here fixes what parameters ?1 to ?7 mean; a new column needs a new
// placeholder and a matching bind.
constexpr const char* kReceiptValues =
    "(receiptId, mfrom, mto, isGroup, isAnonymous, timestamp, type) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// Reads columns by position, so it works only with a statement built from kSelectReceipts. Column
// indexes start at 0, while bind parameters start at 1. The receiptId column is what the record
// calls chatId.
DXReceiptRecord readReceipt(const SQLite::Statement& statement) {
    DXReceiptRecord receipt;
    receipt.chatId = statement.getColumn(0).getString();
    receipt.from = statement.getColumn(1).getString();
    receipt.to = statement.getColumn(2).getString();
    receipt.isGroup = statement.getColumn(3).getInt64() != 0;
    receipt.isAnonymous = statement.getColumn(4).getInt64() != 0;
    receipt.timestamp = statement.getColumn(5).getInt64();
    receipt.type = statement.getColumn(6).getInt64();
    return receipt;
}

// Steps the statement to its end, so its parameters must already be bound. When no row matches,
// the result is an empty vector, which callers return as a successful fetch.
std::vector<DXReceiptRecord> readReceipts(SQLite::Statement& statement) {
    std::vector<DXReceiptRecord> receipts;
    while (statement.executeStep()) receipts.push_back(readReceipt(statement));
    return receipts;
}

// Stores one receipt, keyed by chatId together with type. The same chatId may therefore have
// several rows, one for each type. With replace false an existing row wins; with replace true the
// new values overwrite it.
bool writeReceipt(DXDBManager::State& state, const DXReceiptRecord& receipt, bool replace) {
    // An empty id is refused before any SQL runs, so both the insert and the replace path report
    // false for it.
    if (receipt.chatId.empty()) return false;
    // The conflict target needs a unique index on exactly (receiptId, type), or SQLite will not
    // prepare the statement. DO UPDATE changes the row in place and keeps its rowid, so a replaced
    // receipt holds its position in the fetches that order by rowid. INSERT OR REPLACE would
    // delete the row and add it again at a new position.
    StatementUse write(
        state, replace ? std::string("INSERT INTO Receipt ") + kReceiptValues +
                             " ON CONFLICT (receiptId, type) DO UPDATE SET mfrom = excluded.mfrom, "
                             "mto = excluded.mto, isGroup = excluded.isGroup, "
                             "isAnonymous = excluded.isAnonymous, timestamp = excluded.timestamp"
                       : std::string("INSERT OR IGNORE INTO Receipt ") + kReceiptValues);
    // bindNoCopy hands SQLite a pointer to the string's own buffer. The record must stay alive and
    // unchanged until the statement has run, which holds here because exec is called before the
    // function returns.
    write->bindNoCopy(1, receipt.chatId);
    write->bindNoCopy(2, receipt.from);
    write->bindNoCopy(3, receipt.to);
    write->bind(4, flag(receipt.isGroup));
    write->bind(5, flag(receipt.isAnonymous));
    write->bind(6, static_cast<std::int64_t>(receipt.timestamp));
    write->bind(7, static_cast<std::int64_t>(receipt.type));
    // exec gives the number of changed rows. A new row or an update counts 1 and yields true, even
    // if the update wrote identical values. An ignored duplicate counts 0 and yields false:
    // inserting ("c1", type 2) twice without replace returns true, then false.
    return write->exec() == 1;
}

// Matches on the same id and type pair that writeReceipt uses as its key; the other fields of the
// record play no part. The number of deleted rows is dropped, so a missing receipt passes
// silently.
void deleteOneReceipt(DXDBManager::State& state, const DXReceiptRecord& receipt) {
    StatementUse remove(state, "DELETE FROM Receipt WHERE receiptId = ?1 AND type = ?2");
    remove->bindNoCopy(1, receipt.chatId);
    remove->bind(2, static_cast<std::int64_t>(receipt.type));
    remove->exec();
}

// --- Buddies ----------------------------------------------------------------------------

bool writeBuddy(DXDBManager::State& state, const DXBuddyRecord& buddy, bool replace) {
    // The username is the row's key, so a buddy without one is turned away before the statement is
    // made.
    if (buddy.username.empty()) return false;
    // Both variants number their parameters alike, which lets the binds below serve either. The
    // updating one relies on a unique username and keeps the row's rowid, so the order seen by
    // fetchBuddiesForLoginAccount does not shift when a buddy changes.
    StatementUse write(state, replace ? "INSERT INTO Buddy (username, followState, "
                                        "isPendingApproval) VALUES (?1, ?2, ?3) "
                                        "ON CONFLICT (username) DO UPDATE SET "
                                        "followState = excluded.followState, "
                                        "isPendingApproval = excluded.isPendingApproval"
                                      : "INSERT OR IGNORE INTO Buddy (username, followState, "
                                        "isPendingApproval) VALUES (?1, ?2, ?3)");
    write->bindNoCopy(1, buddy.username);
    write->bind(2, static_cast<std::int64_t>(buddy.followState));
    write->bind(3, flag(buddy.isPendingApproval));
    // False here means that the plain insert met an existing username and left that row as it was.
    return write->exec() == 1;
}

// Takes just the username, since followState and isPendingApproval are not part of the key.
// Deleting an unknown username changes nothing and is not reported.
void deleteOneBuddy(DXDBManager::State& state, const std::string& username) {
    StatementUse remove(state, "DELETE FROM Buddy WHERE username = ?1");
    remove->bindNoCopy(1, username);
    remove->exec();
}

// --- Robots -----------------------------------------------------------------------------

bool writeRobot(DXDBManager::State& state, const DXRobotRecord& robot, bool replace) {
    // Same rule as for buddies: no key, no row.
    if (robot.username.empty()) return false;
    // On conflict the nickname and activated flag are overwritten and the username stays. Without
    // replace, the stored nickname and flag survive a second insert of the same username.
    StatementUse write(state, replace ? "INSERT INTO Robot (username, nickname, activated) "
                                        "VALUES (?1, ?2, ?3) ON CONFLICT (username) DO UPDATE "
                                        "SET nickname = excluded.nickname, "
                                        "activated = excluded.activated"
                                      : "INSERT OR IGNORE INTO Robot (username, nickname, "
                                        "activated) VALUES (?1, ?2, ?3)");
    write->bindNoCopy(1, robot.username);
    write->bindNoCopy(2, robot.nickname);
    write->bind(3, flag(robot.activated));
    return write->exec() == 1;
}

// --- Profiles ---------------------------------------------------------------------------

DXProfileRecord readProfile(const SQLite::Statement& statement) {
    // The braces fill the record by position, so a query used with this reader must select
    // username, nickname and imageUrl in that order. getString returns an owned copy, so the
    // record stays valid after the statement moves on.
    return {statement.getColumn(0).getString(), statement.getColumn(1).getString(),
            statement.getColumn(2).getString()};
}

}  // namespace

// Gives code that already holds a State the insert-if-absent form without going through dxdb::run
// again. insertReceipt uses it from inside its own run callback.
bool dxdb::insertReceiptRow(DXDBManager::State& state, const DXReceiptRecord& receipt) {
    return writeReceipt(state, receipt, false);
}

// --- Receipts -----------------------------------------------------------------------------

bool DXDBManager::deleteAllReceiptsForType(std::int64_t type, const std::string& account) {
    return dxdb::run(*queue_, *state_, "deleteAllReceiptsForType", false,
                     [&](State& state) -> bool {
                         // The delete below filters by type alone and has no account column to go
                         // by, so the account has to be matched against the state first.
                         if (!state.isAccount(account)) return false;
                         StatementUse remove(state, "DELETE FROM Receipt WHERE type = ?1");
                         remove->bind(1, static_cast<std::int64_t>(type));
                         remove->exec();
                         // True means that the delete ran, not that it found something; having no
                         // receipts of this type also gives true.
                         return true;
                     });
}

bool DXDBManager::deleteReceipt(const DXReceiptRecord& receipt) {
    return dxdb::run(*queue_, *state_, "deleteReceipt", false, [&](State& state) -> bool {
        // deleteOneReceipt does not check the id itself, so the single-record call rejects an
        // empty one here.
        if (receipt.chatId.empty()) return false;
        deleteOneReceipt(state, receipt);
        return true;
    });
}

bool DXDBManager::deleteReceipts(const std::vector<DXReceiptRecord>& receipts) {
    return dxdb::run(*queue_, *state_, "deleteReceipts", false, [&](State& state) -> bool {
        // The deletes share one transaction, which spares SQLite a separate commit for each
        // receipt.
        dxdb::inTransaction(state, [&] {
            for (const auto& receipt : receipts) deleteOneReceipt(state, receipt);
        });
        // An empty list also ends here with true, unlike deleteBuddies, which answers false to
        // one.
        return true;
    });
}

std::optional<DXReceiptRecord> DXDBManager::fetchReceiptForID(const std::string& chatId,
                                                              std::int64_t type) {
    return dxdb::run(*queue_, *state_, "fetchReceiptForID", std::optional<DXReceiptRecord>(),
                     [&](State& state) -> std::optional<DXReceiptRecord> {
                         // An empty id gives nullopt, the same answer as a receipt that does not
                         // exist.
                         if (chatId.empty()) return std::nullopt;
                         StatementUse select(state, std::string(kSelectReceipts) +
                                                        "WHERE receiptId = ?1 AND type = ?2");
                         select->bindNoCopy(1, chatId);
                         select->bind(2, static_cast<std::int64_t>(type));
                         // One step is enough, because id and type together are the key that
                         // writeReceipt resolves conflicts on, so at most one row can match.
                         if (!select->executeStep()) return std::nullopt;
                         return readReceipt(*select);
                     });
}

std::optional<std::vector<DXReceiptRecord>> DXDBManager::fetchReceiptsForIDs(
    const std::vector<std::string>& chatIds, std::int64_t type) {
    using Receipts = std::vector<DXReceiptRecord>;
    return dxdb::run(*queue_, *state_, "fetchReceiptsForIDs", std::optional<Receipts>(),
                     [&](State& state) -> std::optional<Receipts> {
                         // Asking for no ids is a valid request with an empty answer, so it
                         // returns an empty vector instead of nullopt.
                         if (chatIds.empty()) return Receipts();
                         // Any number of ids as one bound JSON array.
                         std::string ids = platform::Json(chatIds).dump();
                         // json_each turns the bound array into rows for the IN test. For ids "a"
                         // and "b" the parameter is ["a","b"], so the SQL text stays the same
                         // whatever the number of ids. An id listed twice still yields its row
                         // once, and results follow rowid, not the order of the list.
                         StatementUse select(state, std::string(kSelectReceipts) +
                                                        "WHERE type = ?1 AND receiptId IN "
                                                        "(SELECT value FROM json_each(?2)) "
                                                        "ORDER BY rowid");
                         select->bind(1, static_cast<std::int64_t>(type));
                         // The array text is bound without a copy. ids is declared before select,
                         // so it is destroyed after it and outlives the reading of the rows.
                         select->bindNoCopy(2, ids);
                         return readReceipts(*select);
                     });
}

std::optional<std::vector<DXReceiptRecord>> DXDBManager::fetchReceiptsForType(
    std::int64_t type, const std::string& account) {
    using Receipts = std::vector<DXReceiptRecord>;
    return dxdb::run(*queue_, *state_, "fetchReceiptsForType", std::optional<Receipts>(),
                     [&](State& state) -> std::optional<Receipts> {
                         // nullopt marks an account mismatch, so a caller can tell it from an
                         // account that has no receipts of this type, which gives an empty vector.
                         if (!state.isAccount(account)) return std::nullopt;
                         StatementUse select(state, std::string(kSelectReceipts) +
                                                        "WHERE type = ?1 ORDER BY rowid");
                         select->bind(1, static_cast<std::int64_t>(type));
                         return readReceipts(*select);
                     });
}

bool DXDBManager::insertReceipt(const DXReceiptRecord& receipt) {
    // Returns false both for an empty chatId and for a receipt already stored under the same id
    // and type.
    return dxdb::run(*queue_, *state_, "insertReceipt", false,
                     [&](State& state) { return dxdb::insertReceiptRow(state, receipt); });
}

bool DXDBManager::replaceReceipt(const DXReceiptRecord& receipt) {
    // Unlike insertReceipt, this reports true when the receipt already exists, since the update
    // counts as one changed row.
    return dxdb::run(*queue_, *state_, "replaceReceipt", false,
                     [&](State& state) { return writeReceipt(state, receipt, true); });
}

bool DXDBManager::replaceReceipts(const std::vector<DXReceiptRecord>& receipts) {
    return dxdb::run(*queue_, *state_, "replaceReceipts", false, [&](State& state) -> bool {
        dxdb::inTransaction(state, [&] {
            // The result of each write is dropped. A receipt with an empty chatId is skipped, the
            // others are still stored, and the call returns true.
            for (const auto& receipt : receipts) writeReceipt(state, receipt, true);
        });
        return true;
    });
}

// --- Buddies ------------------------------------------------------------------------------

bool DXDBManager::deleteAllBuddiesForAccount(const std::string& account) {
    return dxdb::run(*queue_, *state_, "deleteAllBuddiesForAccount", false,
                     [&](State& state) -> bool {
                         // The delete that follows empties the whole table, so this check is what
                         // ties the call to the given account.
                         if (!state.isAccount(account)) return false;
                         // With no values to bind, the SQL runs directly on the connection and
                         // needs no StatementUse.
                         state.db->exec("DELETE FROM Buddy");
                         return true;
                     });
}

bool DXDBManager::deleteBuddies(const std::vector<DXBuddyRecord>& buddies) {
    return dxdb::run(*queue_, *state_, "deleteBuddies", false, [&](State& state) -> bool {
        // An empty list counts as a failed call here and returns before a transaction is opened.
        if (buddies.empty()) return false;
        dxdb::inTransaction(state, [&] {
            for (const auto& buddy : buddies) deleteOneBuddy(state, buddy.username);
        });
        return true;
    });
}

bool DXDBManager::deleteBuddy(const DXBuddyRecord& buddy) {
    return dxdb::run(*queue_, *state_, "deleteBuddy", false, [&](State& state) -> bool {
        // Checked here because deleteOneBuddy accepts the name as it comes. Past this point the
        // result is true whether or not the buddy was stored.
        if (buddy.username.empty()) return false;
        deleteOneBuddy(state, buddy.username);
        return true;
    });
}

std::optional<std::vector<DXBuddyRecord>> DXDBManager::fetchBuddiesForLoginAccount(
    const std::string& account) {
    using Buddies = std::vector<DXBuddyRecord>;
    return dxdb::run(*queue_, *state_, "fetchBuddiesForLoginAccount", std::optional<Buddies>(),
                     [&](State& state) -> std::optional<Buddies> {
                         if (!state.isAccount(account)) return std::nullopt;
                         StatementUse select(state,
                                             "SELECT username, followState, isPendingApproval "
                                             "FROM Buddy ORDER BY rowid");
                         Buddies buddies;
                         while (select->executeStep()) {
                             // The record is filled by position, so the order of the selected
                             // columns must match the order of its fields.
                             buddies.push_back({select->getColumn(0).getString(),
                                                select->getColumn(1).getInt64(),
                                                select->getColumn(2).getInt64() != 0});
                         }
                         return buddies;
                     });
}

bool DXDBManager::insertBuddies(const std::vector<DXBuddyRecord>& buddies) {
    return dxdb::run(*queue_, *state_, "insertBuddies", false, [&](State& state) -> bool {
        if (buddies.empty()) return false;
        dxdb::inTransaction(state, [&] {
            // Buddies already stored keep their old state, and entries without a username are
            // passed over. Neither case changes the result, so true does not mean that each buddy
            // was added.
            for (const auto& buddy : buddies) writeBuddy(state, buddy, false);
        });
        return true;
    });
}

bool DXDBManager::insertBuddy(const DXBuddyRecord& buddy) {
    // Here the result of the write does reach the caller: a username that is already stored gives
    // false.
    return dxdb::run(*queue_, *state_, "insertBuddy", false,
                     [&](State& state) { return writeBuddy(state, buddy, false); });
}

bool DXDBManager::replaceBuddy(const DXBuddyRecord& buddy) {
    // Adds the buddy or updates the stored one, so false from the write itself is left for an
    // empty username.
    return dxdb::run(*queue_, *state_, "replaceBuddy", false,
                     [&](State& state) { return writeBuddy(state, buddy, true); });
}

// --- Robots -------------------------------------------------------------------------------

bool DXDBManager::deleteRobots(const std::vector<DXRobotRecord>& robots) {
    return dxdb::run(*queue_, *state_, "deleteRobots", false, [&](State& state) -> bool {
        // An empty list runs through with no deletes and still returns true, whereas insertRobots
        // turns one down.
        dxdb::inTransaction(state, [&] {
            for (const auto& robot : robots) {
                // The statement's scope is one pass of the loop, so its use ends before the next
                // robot is handled and no bound pointer is carried over.
                StatementUse remove(state, "DELETE FROM Robot WHERE username = ?1");
                remove->bindNoCopy(1, robot.username);
                remove->exec();
            }
        });
        return true;
    });
}

std::optional<std::vector<DXRobotRecord>> DXDBManager::fetchRobotsForLoginAccount(
    const std::string& account) {
    using Robots = std::vector<DXRobotRecord>;
    return dxdb::run(*queue_, *state_, "fetchRobotsForLoginAccount", std::optional<Robots>(),
                     [&](State& state) -> std::optional<Robots> {
                         if (!state.isAccount(account)) return std::nullopt;
                         StatementUse select(state,
                                             "SELECT username, nickname, activated FROM Robot "
                                             "ORDER BY rowid");
                         Robots robots;
                         while (select->executeStep()) {
                             // Any nonzero activated value reads as true, the reverse of what flag
                             // stores.
                             robots.push_back({select->getColumn(0).getString(),
                                               select->getColumn(1).getString(),
                                               select->getColumn(2).getInt64() != 0});
                         }
                         return robots;
                     });
}

bool DXDBManager::insertRobots(const std::vector<DXRobotRecord>& robots) {
    return dxdb::run(*queue_, *state_, "insertRobots", false, [&](State& state) -> bool {
        if (robots.empty()) return false;
        dxdb::inTransaction(state, [&] {
            // Duplicates are left untouched and robots without a username are skipped, both
            // without affecting the result.
            for (const auto& robot : robots) writeRobot(state, robot, false);
        });
        return true;
    });
}

bool DXDBManager::replaceRobot(const DXRobotRecord& robot) {
    // The way to change a stored nickname or activated flag, as insertRobots never overwrites a
    // row.
    return dxdb::run(*queue_, *state_, "replaceRobot", false,
                     [&](State& state) { return writeRobot(state, robot, true); });
}

// --- Profiles -----------------------------------------------------------------------------

bool DXDBManager::replaceProfile(const DXProfileRecord& profile) {
    return dxdb::run(*queue_, *state_, "replaceProfile", false, [&](State& state) -> bool {
        if (profile.username.empty()) return false;
        // Profiles have just this replacing form. A second write for the same username updates
        // nickname and imageUrl in place, and empty values overwrite the stored ones too.
        StatementUse write(state,
                           "INSERT INTO Profile (username, nickname, imageUrl) "
                           "VALUES (?1, ?2, ?3) ON CONFLICT (username) DO UPDATE SET "
                           "nickname = excluded.nickname, imageUrl = excluded.imageUrl");
        write->bindNoCopy(1, profile.username);
        write->bindNoCopy(2, profile.nickname);
        write->bindNoCopy(3, profile.imageUrl);
        return write->exec() == 1;
    });
}

std::optional<DXProfileRecord> DXDBManager::fetchProfileForUsername(const std::string& username) {
    return dxdb::run(*queue_, *state_, "fetchProfileForUsername", std::optional<DXProfileRecord>(),
                     [&](State& state) -> std::optional<DXProfileRecord> {
                         if (username.empty()) return std::nullopt;
                         StatementUse select(state,
                                             "SELECT username, nickname, imageUrl FROM Profile "
                                             "WHERE username = ?1");
                         select->bindNoCopy(1, username);
                         // No row means an unknown username, which is reported as nullopt and not
                         // as a profile with blank fields.
                         if (!select->executeStep()) return std::nullopt;
                         return readProfile(*select);
                     });
}

std::optional<std::vector<DXProfileRecord>> DXDBManager::fetchAllProfilesForAccount(
    const std::string& account) {
    using Profiles = std::vector<DXProfileRecord>;
    return dxdb::run(*queue_, *state_, "fetchAllProfilesForAccount", std::optional<Profiles>(),
                     [&](State& state) -> std::optional<Profiles> {
                         // As in the other whole-table fetches, a mismatch gives nullopt and an
                         // empty table gives an empty vector.
                         if (!state.isAccount(account)) return std::nullopt;
                         StatementUse select(state,
                                             "SELECT username, nickname, imageUrl FROM Profile "
                                             "ORDER BY rowid");
                         Profiles profiles;
                         while (select->executeStep()) profiles.push_back(readProfile(*select));
                         return profiles;
                     });
}
