/*
 * Creates the account database's tables and brings an open file up to the newest version. The SQL
 * text is wrapped in a numbered step, and migrate compares each step's number with the
 * user_version stored in the file, running those that are higher. Each step commits together with
 * its new number, so a file stands at one version or the next, not between them. The list of steps
 * is a parameter of migrate, which lets a caller run it with steps other than those of steps().
 */
#include "Utility/database/DXDBSchema.h"

#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

namespace DXDBSchema {
namespace {

// Version 1. Every table keeps SQLite's row id, which gives the insertion order that "table
// order" and the newest-insertion tie-break rely on; the text keys are UNIQUE constraints.
// Booleans are 0/1 integers, JSON texts are "" when empty.
constexpr const char* kVersion1 = R"SQL(
CREATE TABLE MessageV1 (
    messageId TEXT NOT NULL UNIQUE,
    conversationChatter TEXT NOT NULL,
    mfrom TEXT NOT NULL DEFAULT '',
    mto TEXT NOT NULL DEFAULT '',
    timestamp INTEGER NOT NULL DEFAULT 0,
    messageBodies TEXT NOT NULL DEFAULT '',
    ext TEXT NOT NULL DEFAULT '',
    isRead INTEGER NOT NULL DEFAULT 0,
    isReadAcked INTEGER NOT NULL DEFAULT 0,
    isDeliveredAcked INTEGER NOT NULL DEFAULT 0,
    deliveryState INTEGER NOT NULL DEFAULT 0,
    isGroup INTEGER NOT NULL DEFAULT 0,
    groupSenderName TEXT NOT NULL DEFAULT '',
    requireEncryption INTEGER NOT NULL DEFAULT 0,
    isEncryptedOnServer INTEGER NOT NULL DEFAULT 0,
    isAnonymous INTEGER NOT NULL DEFAULT 0,
    isOfflineMessage INTEGER NOT NULL DEFAULT 0
);
-- Pages of one chatter by time; the row id at the end of every entry orders equal times.
CREATE INDEX MessageV1_chatter_time ON MessageV1 (conversationChatter, timestamp);
-- The newest message received from a chatter.
CREATE INDEX MessageV1_sender_time ON MessageV1 (mfrom, timestamp);
-- Unread counts touch only unread rows.
CREATE INDEX MessageV1_unread ON MessageV1 (conversationChatter) WHERE isRead = 0;

CREATE TABLE Conversation (
    chatter TEXT NOT NULL UNIQUE,
    type INTEGER NOT NULL DEFAULT 0,
    enableUnreadMessagesCountEvent INTEGER NOT NULL DEFAULT 1,
    extention TEXT NOT NULL DEFAULT ''
);

CREATE TABLE Receipt (
    receiptId TEXT NOT NULL,
    type INTEGER NOT NULL DEFAULT 0,
    mfrom TEXT NOT NULL DEFAULT '',
    mto TEXT NOT NULL DEFAULT '',
    isGroup INTEGER NOT NULL DEFAULT 0,
    isAnonymous INTEGER NOT NULL DEFAULT 0,
    timestamp INTEGER NOT NULL DEFAULT 0,
    UNIQUE (receiptId, type)
);
CREATE INDEX Receipt_type ON Receipt (type);

CREATE TABLE "Group" (
    groupId TEXT NOT NULL UNIQUE,
    groupSubject TEXT NOT NULL DEFAULT '',
    groupDescription TEXT NOT NULL DEFAULT '',
    groupStyle INTEGER NOT NULL DEFAULT 0,
    maxUsersCount INTEGER NOT NULL DEFAULT 0,
    owner TEXT NOT NULL DEFAULT '',
    admins TEXT NOT NULL DEFAULT '',
    members TEXT NOT NULL DEFAULT '',
    outcasts TEXT NOT NULL DEFAULT '',
    occupantsMap TEXT NOT NULL DEFAULT ''
);

CREATE TABLE Chatroom (
    groupId TEXT NOT NULL UNIQUE,
    groupSubject TEXT NOT NULL DEFAULT '',
    groupDescription TEXT NOT NULL DEFAULT '',
    groupStyle INTEGER NOT NULL DEFAULT 0,
    maxUsersCount INTEGER NOT NULL DEFAULT 0,
    owner TEXT NOT NULL DEFAULT '',
    admins TEXT NOT NULL DEFAULT '',
    members TEXT NOT NULL DEFAULT '',
    outcasts TEXT NOT NULL DEFAULT '',
    occupantsMap TEXT NOT NULL DEFAULT ''
);

CREATE TABLE Buddy (
    username TEXT NOT NULL UNIQUE,
    followState INTEGER NOT NULL DEFAULT 0,
    isPendingApproval INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE Robot (
    username TEXT NOT NULL UNIQUE,
    nickname TEXT NOT NULL DEFAULT '',
    activated INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE Profile (
    username TEXT NOT NULL UNIQUE,
    nickname TEXT NOT NULL DEFAULT '',
    imageUrl TEXT NOT NULL DEFAULT ''
);

-- Facts about the file itself, such as whether the legacy store was imported.
CREATE TABLE StoreInfo (
    name TEXT NOT NULL PRIMARY KEY,
    value TEXT NOT NULL DEFAULT ''
);
)SQL";

// SQLite reports 0 for a file whose user_version was never set, so a new file lies below step 1.
int userVersion(SQLite::Database& db) {
    return db.execAndGet("PRAGMA user_version").getInt();
}

}  // namespace

const std::vector<Step>& steps() {
    // Versions must rise from entry to entry, because the last one is taken as the newest. A
    // change to the tables belongs in a further step at the end: a file already at version 1 skips
    // the first step and would not see an edit to it.
    static const std::vector<Step> all = {
        {1, [](SQLite::Database& db) { db.exec(kVersion1); }},
    };
    return all;
}

int newestVersion() {
    return steps().back().version;
}

MigrationResult migrate(SQLite::Database& db, const std::vector<Step>& steps) {
    int version = userVersion(db);
    // With no steps the newest version is 0, so a file at 0 is up to date and one at 1 is too new.
    int newest = steps.empty() ? 0 : steps.back().version;
    // Checked before any transaction starts, so nothing is written to such a file.
    if (version > newest) return MigrationResult::tooNew;
    bool changed = false;
    for (const auto& step : steps) {
        if (step.version <= version) continue;
        // IMMEDIATE takes the write lock here instead of at the first write, so the version read
        // next cannot change before the commit. Leaving the loop body without a commit, through
        // the continue or an exception, rolls back in the transaction's destructor.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Another connection may have run the step while this one waited for the lock.
        version = userVersion(db);
        // If two connections both read 0, the first runs step 1 and commits; the second then gets
        // the lock, reads 1 and skips the step, so it returns upToDate.
        if (version >= step.version) continue;
        step.apply(db);
        // PRAGMA takes no bound parameter; the number is ours, not input.
        db.exec("PRAGMA user_version = " + std::to_string(step.version));
        // The tables and the version number become visible to other connections together. Steps
        // committed earlier in the loop stay in place if a later one throws.
        transaction.commit();
        version = step.version;
        changed = true;
    }
    return changed ? MigrationResult::migrated : MigrationResult::upToDate;
}

}  // namespace DXDBSchema
