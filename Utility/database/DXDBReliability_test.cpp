// What the file survives: a writer killed in the middle of its transactions, and a disk whose
// writes or syncs fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>

#include <sqlite3.h>

#include "Utility/database/DXDBTestSupport.h"

// POSIX leaves this declaration to the program. The crash test copies these variables into the
// environment of the process it starts.
extern char** environ;

using namespace dxdbtest;
namespace fs = std::filesystem;

namespace {

// Has to stay at or below 100, because the times of a batch start at its number times 100 and
// would otherwise run into those of the next batch.
constexpr int kBatchSize = 50;

// SQLite answers the single row "ok" when it finds no damage and a description of the problem
// otherwise. The connection names no VFS, so it reads through the default one.
std::string integrityOf(const std::string& path) {
    SQLite::Database connection(path, SQLite::OPEN_READONLY);
    return connection.execAndGet("PRAGMA integrity_check").getString();
}

// Each batch has a chatter of its own, so counting that chatter's messages tells whether the batch
// is there whole. Batch 2 gives chatter b2, ids b2-0 to b2-49 and times 200 to 249. The
// 200-character texts make a batch large enough to need several writes.
std::vector<DXMessageRecord> batchMessages(long batch) {
    std::vector<DXMessageRecord> messages;
    std::string chatter = "b" + std::to_string(batch);
    for (int i = 0; i < kBatchSize; ++i) {
        messages.push_back(makeMessage(chatter + "-" + std::to_string(i), chatter, batch * 100 + i,
                                       textBodies(std::string(200, 'x'))));
    }
    return messages;
}

// --- A disk that fails --------------------------------------------------------------------

// A VFS over the default one that fails the Nth write or sync (and, when sticky, every one
// after it).
struct FaultPlan {
    // Both counters run over all files opened through the VFS together, so a number can fall on
    // the database or on its journal. They are atomic because the database work runs on the
    // manager's queue while the test resets and reads them.
    std::atomic<int> writes{0};
    std::atomic<int> syncs{0};
    // Numbers start at 1, and 0 means no fault.
    int failWrite = 0;
    int failSync = 0;
    bool sticky = false;
    // The writer process dies at this write, as if killed in the middle of its work.
    int killAtWrite = 0;

    // With `at` 3, only the third call fails, or the third and all after it when sticky. With `at`
    // 0 nothing does, whatever sticky says.
    bool hits(int count, int at) const { return at > 0 && (sticky ? count >= at : count == at); }
};
// Global because the file methods are plain C functions that get no pointer to the test. Set it
// before the file is opened, and clear it only once the file is closed.
FaultPlan plan;
sqlite3_vfs* baseVfs = nullptr;

// SQLite allocates this object and the default VFS's file object as one block, the latter directly
// behind this one. `base` must stay the first member, since SQLite knows the block only by a
// pointer to it.
struct FaultyFile {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<FaultyFile*>(file)->real();
}

// The wrapper holds nothing of its own to release, and the memory belongs to SQLite.
int faultyClose(sqlite3_file* f) {
    return realOf(f)->pMethods->xClose(realOf(f));
}
int faultyRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
// Counts first, then dies or fails, so the write with the chosen number never reaches the file.
// SIGKILL cannot be caught: no destructor, rollback or close runs in the process.
int faultyWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    int count = ++plan.writes;
    if (plan.killAtWrite > 0 && count == plan.killAtWrite) ::raise(SIGKILL);
    if (plan.hits(count, plan.failWrite)) return SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int faultyTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
// A failing sync leaves earlier writes where they are, merely without the promise that they are
// durable. That is why a transaction reported as failed can still turn up whole later.
int faultySync(sqlite3_file* f, int flags) {
    if (plan.hits(++plan.syncs, plan.failSync)) return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int faultyFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int faultyLock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int faultyUnlock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int faultyCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
// Passed on with its answer unchanged, including the one by which the default VFS says that it
// does not know an operation.
int faultyFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int faultySectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int faultyDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
// The shared memory used in WAL mode is changed directly by SQLite and not through xWrite, so such
// changes do not count as writes.
int faultyShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int faultyShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void faultyShmBarrier(sqlite3_file* f) {
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int faultyShmUnmap(sqlite3_file* f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int faultyFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int faultyUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* pointer) {
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, pointer);
}

// The 3 is the version of the method table, the one that includes xFetch and xUnfetch. The entries
// are positional and must follow the order of the struct. As each one calls straight through, the
// default VFS has to provide the same methods.
const sqlite3_io_methods faultyMethods = {
    3,
    faultyClose,
    faultyRead,
    faultyWrite,
    faultyTruncate,
    faultySync,
    faultyFileSize,
    faultyLock,
    faultyUnlock,
    faultyCheckReservedLock,
    faultyFileControl,
    faultySectorSize,
    faultyDeviceCharacteristics,
    faultyShmMap,
    faultyShmLock,
    faultyShmBarrier,
    faultyShmUnmap,
    faultyFetch,
    faultyUnfetch,
};

int faultyOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* faulty = reinterpret_cast<FaultyFile*>(file);
    // SQLite calls xClose after a failed open too if pMethods is set. Both start as null so that,
    // after a failure, each tells truthfully whether there is something to close.
    faulty->base.pMethods = nullptr;
    faulty->real()->pMethods = nullptr;
    // The default VFS gets its own object, not the wrapper, along with the inner file.
    int result = baseVfs->xOpen(baseVfs, name, faulty->real(), flags, outFlags);
    if (result != SQLITE_OK) {
        // SQLite does not know of the inner file and will not close it, because the outer pMethods
        // is still null at this point.
        if (faulty->real()->pMethods != nullptr) faulty->real()->pMethods->xClose(faulty->real());
        return result;
    }
    faulty->base.pMethods = &faultyMethods;
    return SQLITE_OK;
}

// Registers a copy of the default VFS once, on the first call. Everything except opening, such as
// deleting files or resolving paths, still goes to the copied functions. The object is static
// because SQLite keeps a pointer to it after registration.
const char* faultyVfsName() {
    static sqlite3_vfs vfs = [] {
        baseVfs = sqlite3_vfs_find(nullptr);
        sqlite3_vfs copy = *baseVfs;
        copy.zName = "dxdb_faulty";
        // SQLite reserves this many bytes for each file, so it has to cover the wrapper and the
        // default file object behind it.
        copy.szOsFile = static_cast<int>(sizeof(FaultyFile)) + baseVfs->szOsFile;
        copy.xOpen = faultyOpen;
        copy.pNext = nullptr;
        return copy;
    }();
    // The 0 keeps the old default, so connections that name no VFS still go to the real disk.
    static bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registered ? vfs.zName : nullptr;
}

// --- A writer killed mid-transaction -----------------------------------------------------

// The child's side: writes batches forever, telling the parent on a pipe when each batch
// starts ("B n") and when its commit has returned ("C n"), until SIGKILL ends it at the chosen
// write to the file. Runs only when the parent starts it.
TEST(DatabaseCrashChild, DISABLED_WriteUntilKilled) {
    const char* library = std::getenv("DXDB_CRASH_LIBRARY");
    const char* first = std::getenv("DXDB_CRASH_FIRST_BATCH");
    const char* killAt = std::getenv("DXDB_CRASH_KILL_AT_WRITE");
    if (library == nullptr || first == nullptr || killAt == nullptr)
        GTEST_SKIP() << "started by DatabaseCrashTest only";
    DXDBManager db;
    DXDBOpenOptions options;
    options.libraryDirectory = library;
    options.payloadKey = kTestKey;
    options.vfsName = faultyVfsName();
    // Counting starts with the process, so the writes made while opening the file are included in
    // the number.
    plan.killAtWrite = std::atoi(killAt);
    ASSERT_TRUE(db.openDatabaseForAccount(kAccount, options));
    auto report = [](char what, long batch) {
        std::string line = what + std::string(" ") + std::to_string(batch) + "\n";
        // Written directly and unbuffered, as text waiting in a buffer would be lost with the
        // kill. Descriptor 3 is the pipe that the parent put there.
        if (::write(3, line.data(), line.size()) < 0) std::_Exit(3);
    };
    for (long batch = std::atol(first);; ++batch) {
        auto messages = batchMessages(batch);
        // Has to precede the insert: a batch that the kill interrupts must be known to the parent
        // as begun.
        report('B', batch);
        if (db.insertMessages(messages, kAccount)) report('C', batch);
    }
}

// Run 0 dies at write 30, run 1 at 53 and run 11, the last, at 283.
int killAtWrite(int run) {
    return 30 + run * 23;
}

TEST(DatabaseCrashTest, KilledWriterLosesNoCommittedBatchAndNoBatchHalfWay) {
    auto directory = makeTempDirectory();
    const std::string library = (directory / "Library").string();
    const std::string path = DXDBManager::databasePathForAccount(library, kAccount);
    // The writer is this same test program, started again with a filter that selects only the
    // child test.
    std::string exe = fs::read_symlink("/proc/self/exe").string();

    constexpr int kRuns = 12;
    // Both sets live through all the runs, and every run continues on the same file. Batches
    // committed early are therefore checked again after each later crash.
    std::set<long> committed;
    std::set<long> begun;
    for (int run = 0; run < kRuns; ++run) {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end goes first: it may itself be descriptor 3.
        posix_spawn_file_actions_addclose(&actions, channel[0]);
        posix_spawn_file_actions_adddup2(&actions, channel[1], 3);
        // The child's own test output is discarded; its reports come through the pipe alone.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

        std::vector<std::string> variables;
        for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
        variables.push_back("DXDB_CRASH_LIBRARY=" + library);
        // Run 2 starts at batch 200000, which keeps the ids of different runs apart.
        variables.push_back("DXDB_CRASH_FIRST_BATCH=" + std::to_string(run * 100000L));
        // Spread over the first batches: inside statements, at commits, between them.
        variables.push_back("DXDB_CRASH_KILL_AT_WRITE=" + std::to_string(killAtWrite(run)));
        // Pointers into `variables` are taken only once it is complete, because a further
        // push_back could move the strings. The array must end with a null pointer.
        std::vector<char*> envp;
        for (auto& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=DatabaseCrashChild.DISABLED_WriteUntilKilled";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};

        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(channel[1]);

        std::string pending;
        bool stalled = false;
        // Ends at end of file, which comes when the child is dead. That needs the parent's own
        // copy of the write end to be closed already, or the read would go on waiting.
        while (true) {
            pollfd ready{channel[0], POLLIN, 0};
            // Generous: only a writer that hangs ever waits this long.
            if (::poll(&ready, 1, 60000) <= 0) {
                stalled = true;
                ::kill(child, SIGKILL);
                break;
            }
            char buffer[512];
            ssize_t got = ::read(channel[0], buffer, sizeof buffer);
            if (got <= 0) break;
            // One read can bring several reports or only part of one, so the unfinished end stays
            // in `pending` until its newline arrives.
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::istringstream line(pending.substr(0, end));
                pending.erase(0, end + 1);
                char what = 0;
                long batch = 0;
                line >> what >> batch;
                (what == 'B' ? begun : committed).insert(batch);
            }
        }
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Asserted only after waitpid, so that a stalled child has been collected as well.
        ASSERT_FALSE(stalled) << "the writer stopped reporting (run " << run << ")";
        // A child that could not open the file would exit normally, and the run would then prove
        // nothing about a crash.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended before it was killed (run " << run << ")";

        ASSERT_EQ(integrityOf(path), "ok") << "run " << run;
        DXDBManager db;
        DXDBOpenOptions options;
        options.libraryDirectory = library;
        options.payloadKey = kTestKey;
        ASSERT_TRUE(db.openDatabaseForAccount(kAccount, options));
        for (long b : begun) {
            // A reported commit must be there in full. A batch merely begun may be absent or
            // complete, since the kill can fall between the commit and its report, but any count
            // between 0 and 50 is a torn transaction.
            auto count = db.allMessagesCountForChatter("b" + std::to_string(b));
            if (committed.count(b)) {
                EXPECT_EQ(count, kBatchSize) << "committed batch " << b << " lost";
            } else {
                EXPECT_TRUE(count == 0 || count == kBatchSize) << "batch " << b << " half-way";
            }
        }
    }
    EXPECT_GT(committed.size(), 0u);
    // Guards against a test that passes without testing: at least one batch has to have been begun
    // and never reported as committed.
    EXPECT_GT(begun.size(), committed.size());
    fs::remove_all(directory);
}

// The write and sync totals of a run without faults tell the sweep how many places there are at
// which to fail.
struct Outcome {
    bool opened = false;
    bool inserted = false;
    bool laterInserted = false;
    int writes = 0;
    int syncs = 0;
};

class DiskFaultTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(faultyVfsName(), nullptr); }

    // Opens a new file through the faulty disk, writes one batch in a transaction (and, after
    // a failure, another one), closes it, then checks it through the real disk.
    Outcome runScenario(int failWrite, int failSync, bool sticky) {
        auto directory = makeTempDirectory();
        DXDBOpenOptions options;
        options.libraryDirectory = (directory / "Library").string();
        options.payloadKey = kTestKey;
        options.vfsName = faultyVfsName();
        // Every scenario uses a new directory and starts counting at zero, so a given number falls
        // at about the same step of the work each time.
        plan.writes = 0;
        plan.syncs = 0;
        plan.failWrite = failWrite;
        plan.failSync = failSync;
        plan.sticky = sticky;

        Outcome outcome;
        {
            DXDBManager db;
            outcome.opened = db.openDatabaseForAccount(kAccount, options);
            if (outcome.opened) {
                auto messages = batchMessages(1);
                outcome.inserted = db.insertMessages(messages, kAccount);
                auto later = batchMessages(2);
                outcome.laterInserted = db.insertMessages(later, kAccount);
            }
            // Closed while the plan is still active, so writes and syncs made on closing are
            // counted and can fail too.
            db.closeDatabase();
        }
        outcome.writes = plan.writes;
        outcome.syncs = plan.syncs;
        // `sticky` may stay set, since without a number nothing is hit.
        plan.failWrite = 0;
        plan.failSync = 0;

        options.vfsName.clear();
        const std::string where = " (write " + std::to_string(failWrite) + ", sync " +
                                  std::to_string(failSync) + (sticky ? ", sticky)" : ")");
        DXDBManager db;
        // The file must open on the real disk even when the faulty run could not open it at all.
        EXPECT_TRUE(db.openDatabaseForAccount(kAccount, options)) << where;
        EXPECT_EQ(integrityOf(db.databasePathForAccount(options.libraryDirectory, kAccount)), "ok")
            << where;
        auto first = db.allMessagesCountForChatter("b1");
        auto second = db.allMessagesCountForChatter("b2");
        // Only a true answer is a promise, and it must hold on the real disk as well.
        if (outcome.inserted) {
            EXPECT_EQ(first, kBatchSize) << where;
        }
        if (outcome.laterInserted) {
            EXPECT_EQ(second, kBatchSize) << where;
        }
        // A failed transaction may or may not have reached the disk, but never in part.
        EXPECT_TRUE(first == 0 || first == kBatchSize) << where;
        EXPECT_TRUE(second == 0 || second == kBatchSize) << where;
        db.closeDatabase();
        fs::remove_all(directory);
        return outcome;
    }
};

TEST_F(DiskFaultTest, FailedWritesAndSyncsAreReportedAndLeaveTheFileWhole) {
    Outcome clean = runScenario(0, 0, false);
    ASSERT_TRUE(clean.opened && clean.inserted && clean.laterInserted);
    ASSERT_GT(clean.writes, 0);
    ASSERT_GT(clean.syncs, 0);

    int reportedFailures = 0;
    int recoveredAfterFailure = 0;
    for (bool sticky : {false, true}) {
        // Tries about forty places spread over the whole run: 200 writes give a step of 5, while
        // fewer than 80 give a step of 1 and so try each one.
        for (int n = 1; n <= clean.writes; n += std::max(1, clean.writes / 40)) {
            Outcome faulty = runScenario(n, 0, sticky);
            // Not every fault has to surface here, as one that falls during closing comes after
            // all three answers.
            if (!faulty.opened || !faulty.inserted || !faulty.laterInserted) ++reportedFailures;
            // Counts the runs in which the first batch failed and the next, on the same open
            // connection, was stored.
            if (faulty.opened && !faulty.inserted && faulty.laterInserted) ++recoveredAfterFailure;
            // A dead disk cannot take the later batch either.
            if (sticky && faulty.opened && !faulty.inserted) {
                EXPECT_FALSE(faulty.laterInserted);
            }
        }
        // Syncs are tried one by one, without a step.
        for (int n = 1; n <= clean.syncs; ++n) {
            Outcome faulty = runScenario(0, n, sticky);
            if (!faulty.opened || !faulty.inserted || !faulty.laterInserted) ++reportedFailures;
        }
    }
    // Shows that the injected faults really reached the manager and were answered with false.
    EXPECT_GT(reportedFailures, 0);
    // After a single failed write the manager goes on working.
    EXPECT_GT(recoveredAfterFailure, 0);
}

}  // namespace
