/*
 * Covers the two ways rows enter an account's file from outside: merging a restored backup file,
 * and the one-time import of an old store. The backup tests build a second real database through
 * another manager and check that rows already on the device win over the backup's. The old-store
 * tests use an in-memory fake that counts reads and removals, which shows when the importer
 * touched the store and when the marker in the file kept it away. Both fixtures build on the
 * shared one and import into its `db`.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "Utility/database/DXDBTestSupport.h"
#include "Utility/database/DXLegacyStore.h"

using namespace dxdbtest;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// The ext text serves as a mark of origin, so a test can tell which copy of a conversation
// survived.
DXConversationRecord conversation(const std::string& chatter, const std::string& ext = "") {
    DXConversationRecord record;
    record.chatter = chatter;
    record.ext = ext;
    return record;
}

class BackupImportTest : public DatabaseTest {
protected:
    // A restored backup: another file of the same account, written by its own manager.
    std::string makeBackup() {
        // A manager of its own, because opening a second file through `db` would close the one
        // under test.
        DXDBManager other;
        auto backupOptions = options();
        // The account is the same, so only a different library folder gives the backup a path of
        // its own.
        backupOptions.libraryDirectory = (directory_ / "restore").string();
        EXPECT_TRUE(other.openDatabaseForAccount(kAccount, backupOptions));
        // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(
            other.insertConversation(conversation("alice", R"({"from":"backup"})"), kAccount));
        EXPECT_TRUE(other.insertConversation(conversation("carol"), kAccount));
        // The id "shared" also exists on the device with another text, while c1 and c2 are new
        // there. One import thus meets both cases.
        std::vector<DXMessageRecord> messages = {
            makeMessage("shared", "alice", 5, textBodies("backup copy")),
            makeMessage("c1", "carol", 6), makeMessage("c2", "carol", 7)};
        EXPECT_TRUE(other.insertMessages(messages, kAccount));
        // Closes the last connection before the path is handed out; SQLite then normally folds the
        // write-ahead log into the file.
        other.closeDatabase();
        return DXDBManager::databasePathForAccount(backupOptions.libraryDirectory, kAccount);
    }
};

TEST_F(BackupImportTest, AddsConversationsThenMessagesKeepingExistingRows) {
    std::string backup = makeBackup();
    // Collides with the backup's "alice" on purpose; only the ext differs.
    ASSERT_TRUE(db.insertConversation(conversation("alice", R"({"from":"device"})"), kAccount));
    insert({makeMessage("shared", "alice", 5, textBodies("device copy")),
            makeMessage("a1", "alice", 1)});

    ASSERT_TRUE(db.importBackupDatabase(backup));
    EXPECT_EQ(db.fetchConversationForChatter("alice", kAccount)->ext, R"({"from":"device"})");
    EXPECT_TRUE(db.fetchConversationForChatter("carol", kAccount));
    EXPECT_EQ(db.fetchMessageForID("shared")->messageBodies, textBodies("device copy"));
    EXPECT_THAT(idsOf(*db.fetchAllMessagesForChatter("carol", kAccount)), ElementsAre("c1", "c2"));

    // A second import changes nothing.
    ASSERT_TRUE(db.importBackupDatabase(backup));
    // Still 2 and not 4, since messages whose ids are already stored are skipped.
    EXPECT_EQ(db.allMessagesCountForChatter("carol"), 2);
}

TEST_F(BackupImportTest, RefusesWhatIsNotAnAccountDatabase) {
    fs::path text = directory_ / "not-a-database.db";
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the import reads it.
    std::ofstream(text) << "this is no database file at all, just some text";
    EXPECT_FALSE(db.importBackupDatabase(text.string()));
    EXPECT_FALSE(db.importBackupDatabase((directory_ / "missing.db").string()));
    EXPECT_FALSE(db.importBackupDatabase(""));

    std::string backup = makeBackup();
    // The same file becomes unacceptable just by its version number. Carol's conversation is then
    // looked up to show that nothing was copied before the refusal.
    SQLite::Database(backup, SQLite::OPEN_READWRITE).exec("PRAGMA user_version = 7");
    EXPECT_FALSE(db.importBackupDatabase(backup));
    EXPECT_FALSE(db.fetchConversationForChatter("carol", kAccount));

    db.closeDatabase();
    EXPECT_FALSE(db.importBackupDatabase(backup));
}

// An old store held in memory, recording what was asked of it.
class FakeLegacyStore : public DXLegacyStoreReader {
public:
    bool exists = true;
    bool readable = true;
    DXLegacyStoreContents contents;
    int reads = 0;
    int removals = 0;

    bool hasStore(const std::string& account) override { return exists && account == kAccount; }
    // No value stands for a store that exists but cannot be read. The attempt is counted either
    // way.
    std::optional<DXLegacyStoreContents> readStore(const std::string&) override {
        ++reads;
        if (!readable) return std::nullopt;
        return contents;
    }
    // Only counts. The fake goes on reporting a store after its removal, so a later
    // alreadyImported must come from the marker in the file.
    void removeStore(const std::string&) override { ++removals; }
};

class LegacyImportTest : public DatabaseTest {
protected:
    // gtest calls only the most derived SetUp, so the base one has to be called here.
    void SetUp() override {
        DatabaseTest::SetUp();
        legacy.contents.conversations = {conversation("alice"), conversation("group1")};
        legacy.contents.messages = {makeMessage("old1", "alice", 1),
                                    makeMessage("old2", "group1", 2)};
        DXGroupRecord group;
        group.groupId = "group1";
        group.groupSubject = "Class 1";
        group.owner = "teacher";
        legacy.contents.groups = {group};
        // The import test looks up old1 under type 0 and old2 under type 1, so a lost or mixed-up
        // type would be noticed.
        legacy.contents.receipts = {{"old1", "velto_1001", "alice", false, false, 0, 0},
                                    {"old2", "velto_1001", "alice", false, false, 0, 1}};
    }
    FakeLegacyStore legacy;
};

TEST_F(LegacyImportTest, ImportsEverythingOnceThenRemovesTheOldStore) {
    EXPECT_EQ(db.importDataToNewDatabase(kAccount, legacy, DXLegacyGroups::import),
              DXLegacyImportResult::imported);
    EXPECT_EQ(legacy.removals, 1);
    EXPECT_EQ(db.fetchAllConversationsForAccount(kAccount)->size(), 2u);
    EXPECT_TRUE(db.fetchMessageForID("old2"));
    EXPECT_EQ(db.fetchAllGroupsForAccount(kAccount)->at(0).owner, "teacher");
    EXPECT_TRUE(db.fetchReceiptForID("old1", 0));
    EXPECT_TRUE(db.fetchReceiptForID("old2", 1));

    // The marker lives in the file: a later login does not read the old store again.
    db.closeDatabase();
    ASSERT_TRUE(db.openDatabaseForAccount(kAccount, options()));
    EXPECT_EQ(db.importDataToNewDatabase(kAccount, legacy, DXLegacyGroups::import),
              DXLegacyImportResult::alreadyImported);
    // One read in total, although the fake still offers its store at the second login.
    EXPECT_EQ(legacy.reads, 1);
}

TEST_F(LegacyImportTest, GroupsCanBeLeftOut) {
    // Leaving the groups out is still a full import: the result is the same and the messages
    // arrive.
    EXPECT_EQ(db.importDataToNewDatabase(kAccount, legacy, DXLegacyGroups::discard),
              DXLegacyImportResult::imported);
    EXPECT_TRUE(db.fetchAllGroupsForAccount(kAccount)->empty());
    EXPECT_TRUE(db.fetchMessageForID("old1"));
}

TEST_F(LegacyImportTest, UnreadableStoreIsKeptForALaterAttempt) {
    legacy.readable = false;
    EXPECT_EQ(db.importDataToNewDatabase(kAccount, legacy, DXLegacyGroups::import),
              DXLegacyImportResult::failed);
    // The old store is the only copy of the data at this point, so a failed read must not remove
    // it.
    EXPECT_EQ(legacy.removals, 0);
    legacy.readable = true;
    // Works only because the failed attempt left no marker; with one, the answer would be
    // alreadyImported.
    EXPECT_EQ(db.importDataToNewDatabase(kAccount, legacy, DXLegacyGroups::import),
              DXLegacyImportResult::imported);
}

TEST_F(LegacyImportTest, NoOldStoreAndOtherAccounts) {
    // A file is open here, but for another account, which gives the same answer as no file.
    EXPECT_EQ(db.importDataToNewDatabase(kOtherAccount, legacy, DXLegacyGroups::import),
              DXLegacyImportResult::notOpen);
    DXNoLegacyStore none;
    EXPECT_EQ(db.importDataToNewDatabase(kAccount, none, DXLegacyGroups::import),
              DXLegacyImportResult::nothingToImport);
    // The earlier finding of no store was recorded in the file, so even a store that turns up
    // later is not read.
    EXPECT_EQ(db.importDataToNewDatabase(kAccount, legacy, DXLegacyGroups::import),
              DXLegacyImportResult::alreadyImported);
    EXPECT_EQ(legacy.reads, 0);
    db.closeDatabase();
    EXPECT_EQ(db.importDataToNewDatabase(kAccount, legacy, DXLegacyGroups::import),
              DXLegacyImportResult::notOpen);
}

}  // namespace
