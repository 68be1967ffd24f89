/*
 * Checks the database file itself: which account names and keys may open it, where it lies, its
 * schema version, and what happens to newer or damaged files. The migration test drives DXDBSchema
 * directly on a connection of its own, with made-up steps. The last tests cover the manager's
 * queue, from inside it and from several threads, and the shared instance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Utility/database/DXDBSchema.h"
#include "Utility/database/DXDBTestSupport.h"

using namespace dxdbtest;
namespace fs = std::filesystem;

namespace {

using FileTest = DatabaseTest;

TEST_F(FileTest, AccountMustNameAPlainFile) {
    // The last name needs its explicit length: built from the literal alone it would end at the
    // NUL and become "a", a plain file name.
    const std::string names[] = {"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)};
    for (const auto& name : names) {
        std::string error;
        EXPECT_FALSE(db.openDatabaseForAccount(name, options(), &error)) << name;
        EXPECT_FALSE(error.empty());
        // The fixture had an account open, so a refused name also closes what was open before.
        EXPECT_EQ(db.openAccount(), "");
    }
}

TEST_F(FileTest, PayloadKeyMustBeUsable) {
    auto shortKey = options();
    shortKey.payloadKey = "too-short";
    std::string error;
    EXPECT_FALSE(db.openDatabaseForAccount(kAccount, shortKey, &error));
    EXPECT_THAT(error, testing::HasSubstr("payload key"));

    // With no key in the options, the key comes from the "chat.payloadKey" setting and must pass
    // the same check, as the short one below shows.
    auto fromSettings = options();
    fromSettings.payloadKey.clear();
    {
        platform::ScopedSetting setting("chat.payloadKey", platform::Json(kTestKey));
        EXPECT_TRUE(db.openDatabaseForAccount(kAccount, fromSettings));
    }
    platform::ScopedSetting setting("chat.payloadKey", platform::Json("short"));
    EXPECT_FALSE(db.openDatabaseForAccount(kAccount, fromSettings));
}

TEST_F(FileTest, DefaultLibraryIsTheAppsLibraryFolder) {
    platform::ScopedAppRoot root;
    auto defaults = options();
    defaults.libraryDirectory.clear();
    ASSERT_TRUE(db.openDatabaseForAccount(kAccount, defaults));
    EXPECT_TRUE(
        fs::exists(fs::path(platform::AppFolders::library()) / "quorvixDB" / (kAccount + ".db")));
    // db belongs to the fixture and outlives root, so the file is closed while root still exists.
    db.closeDatabase();
}

TEST_F(FileTest, NewFileHasTheSchemaVersionAndWriteAheadLog) {
    EXPECT_EQ(path(), (fs::path(library()) / "quorvixDB" / "velto_1001.db").string());
    EXPECT_EQ(rawText("PRAGMA user_version"), std::to_string(DXDBSchema::newestVersion()));
    // SQLite records write-ahead logging in the file, so it holds for later connections too.
    EXPECT_EQ(rawText("PRAGMA journal_mode"), "wal");
    for (const char* table : {"Conversation", "MessageV1", "Group", "Chatroom", "Receipt",
                              "Profile", "Buddy", "Robot"}) {
        EXPECT_TRUE(raw().tableExists(table)) << table;
    }
}

TEST_F(FileTest, EachAccountHasItsOwnFile) {
    insert({makeMessage("m1", "alice", 1)});
    ASSERT_TRUE(db.openDatabaseForAccount(kOtherAccount, options()));
    EXPECT_EQ(db.openAccount(), kOtherAccount);
    // Opening the second account replaced the first, so its message cannot be found, and naming
    // kAccount does not reach back to its file.
    EXPECT_FALSE(db.fetchMessageForID("m1"));
    EXPECT_FALSE(db.fetchAllMessagesForChatter("alice", kAccount));
    ASSERT_TRUE(db.openDatabaseForAccount(kAccount, options()));
    EXPECT_TRUE(db.fetchMessageForID("m1"));
}

TEST_F(FileTest, FileOfANewerVersionIsLeftAlone) {
    db.closeDatabase();
    // 99 lies above the newest known version, so opening must fail and leave the number as it is.
    raw().exec("PRAGMA user_version = 99");
    std::string error;
    EXPECT_FALSE(db.openDatabaseForAccount(kAccount, options(), &error));
    EXPECT_THAT(error, testing::HasSubstr("newer"));
    EXPECT_EQ(rawText("PRAGMA user_version"), "99");
}

TEST_F(FileTest, DamagedFileIsReportedNotOverwritten) {
    db.closeDatabase();
    // The log files go first, or SQLite could apply pages from a leftover log to the garbage
    // written below.
    fs::remove(path() + "-wal");
    fs::remove(path() + "-shm");
    const std::string garbage(8192, 'g');
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << garbage;
    std::string error;
    EXPECT_FALSE(db.openDatabaseForAccount(kAccount, options(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(db.openAccount(), "");
    // The whole file is compared, so a single changed byte would fail the test.
    std::ifstream file(path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), garbage);
}

TEST(SchemaMigrationTest, StepsRunOnceEachInItsOwnTransaction) {
    auto directory = makeTempDirectory();
    SQLite::Database connection((directory / "m.db").string(),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    int applied = 0;
    // The returned step outlives this call, so it copies the pointer sql, while applied is shared
    // by reference to count the runs.
    auto createTable = [&](const char* sql) {
        return [&applied, sql](SQLite::Database& db) {
            ++applied;
            db.exec(sql);
        };
    };
    std::vector<DXDBSchema::Step> steps = {
        {1, createTable("CREATE TABLE t1 (a)")},
        {2, createTable("CREATE TABLE t2 (a)")},
        {3,
         [&](SQLite::Database& db) {
             db.exec("CREATE TABLE t3 (a)");
             throw std::runtime_error("step 3 fails half-way");
         }},
    };
    // Steps 1 and 2 stay committed, so the version is 2. Step 3 had created t3 before it threw,
    // and its absence shows that its transaction was rolled back.
    EXPECT_THROW(DXDBSchema::migrate(connection, steps), std::runtime_error);
    EXPECT_EQ(connection.execAndGet("PRAGMA user_version").getInt(), 2);
    EXPECT_TRUE(connection.tableExists("t2"));
    EXPECT_FALSE(connection.tableExists("t3"));

    steps[2].apply = createTable("CREATE TABLE t3 (a)");
    // Starting from version 2, only the repaired step 3 runs, hence a count of 1, and a further
    // call runs nothing.
    applied = 0;
    EXPECT_EQ(DXDBSchema::migrate(connection, steps), DXDBSchema::MigrationResult::migrated);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(DXDBSchema::migrate(connection, steps), DXDBSchema::MigrationResult::upToDate);
    EXPECT_EQ(applied, 1);
    // Without step 3 the list ends at version 2 while the file is at 3, which counts as too new.
    steps.pop_back();
    EXPECT_EQ(DXDBSchema::migrate(connection, steps), DXDBSchema::MigrationResult::tooNew);
    fs::remove_all(directory);
}

TEST_F(FileTest, CallsFromInsideTheQueueRunInPlace) {
    bool inserted = false;
    db.queue()->sync([&] {
        auto message = makeMessage("m", "alice", 1);
        // Each call must notice that it is already on the queue; waiting for the queue from within
        // would never return. The fetch expects nothing because inserting a message creates no
        // conversation row.
        inserted = db.insertMessage(message, "alice", kAccount) &&
                   db.fetchConversationForChatter("alice", kAccount) == std::nullopt;
    });
    EXPECT_TRUE(inserted);
}

TEST_F(FileTest, CallersOnManyThreadsAreServedOneAtATime) {
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                // Thread and loop numbers make ids such as "2-17" unique, so the 4 × 40 inserts
                // must leave 160 rows. The threads ignore the results, and a lost insert shows
                // only in the final count.
                auto message = makeMessage(std::to_string(t) + "-" + std::to_string(i), "alice", i);
                db.insertMessage(message, "alice", kAccount);
                db.unreadMessagesCountForChatter("alice");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(db.allMessagesCountForChatter("alice"), kThreads * kEach);
}

TEST(SharedDatabaseTest, OneManagerForTheProcess) {
    EXPECT_EQ(&DXDBManager::sharedInstance(), &DXDBManager::sharedInstance());
}

}  // namespace
