// What a chat user waits for in the account database: storing a burst of messages (one
// transaction, or one at a time) and loading a page of a long conversation. Each figure comes
// with the same statements run through sqlite3 directly on the same schema, so the ratio is the
// manager's own cost (queue hop, records, statement cache).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXDBStatements.h"

namespace fs = std::filesystem;

namespace {

const std::string kAccount = "velto_1001";
const std::string kChatter = "class_group_1";
const std::string kKey = "bench-payload-key-0123456789abcdef";

// A temporary folder that lives as long as the object. The benchmarks create it before the
// connections that use it, so those are gone before the destructor removes the files.
struct Scratch {
    fs::path root;
    Scratch() {
        // mkdtemp fills in the six X characters in place, so it needs a writable buffer, and root
        // can be taken from pattern only after the call.
        std::string pattern = (fs::temp_directory_path() / "dxdb_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root = pattern;
    }
    ~Scratch() { fs::remove_all(root); }
    DXDBOpenOptions options() const {
        DXDBOpenOptions options;
        options.libraryDirectory = (root / "Library").string();
        options.payloadKey = kKey;
        return options;
    }
    std::string path() const {
        return DXDBManager::databasePathForAccount(options().libraryDirectory, kAccount);
    }
};

// A text message the size of a typical chat line in its stored form.
DXMessageRecord message(std::int64_t n) {
    // Id and timestamp both follow from n: n = 5 gives "18c1000000005" and 1700000000005. No two
    // records of one list share either, and the offset in the timestamp is also the position in
    // the conversation, which pageTime relies on.
    DXMessageRecord m;
    m.messageId = "18c" + std::to_string(1000000000 + n);
    m.conversationChatter = kChatter;
    m.from = "velto_2002";
    m.to = kChatter;
    m.timestamp = 1700000000000 + n;
    m.messageBodies =
        R"([{"text":"See you at the gate at half past four, bring the drawings","messageBodyType":1}])";
    m.messageType = 1;
    m.groupSenderName = "velto_2002";
    m.deliveryState = 2;
    return m;
}

std::vector<DXMessageRecord> messages(std::int64_t count) {
    std::vector<DXMessageRecord> all;
    all.reserve(static_cast<std::size_t>(count));
    for (std::int64_t n = 0; n < count; ++n) all.push_back(message(n));
    return all;
}

// A raw connection set up as the manager sets up its own.
sqlite3* openRaw(const std::string& path) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, so a manager must have created the
    // database, with its tables, beforehand.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("open");
    sqlite3_busy_timeout(db, 5000);
    // WAL mode is kept in the file, but synchronous belongs to the connection and has to be set
    // anew. With NORMAL in WAL mode a commit does not wait for a disk sync, which counts most when
    // messages are stored one by one.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr,
                 nullptr);
    return db;
}

// The numbers must match the parameter order of kInsertMessage. SQLITE_STATIC makes SQLite keep
// the pointers without copying, so the record must stay alive and unchanged while the statement
// runs. An empty string is bound as empty text, not as NULL, because its data() is not null.
void bindRaw(sqlite3_stmt* s, const DXMessageRecord& m) {
    auto text = [s](int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    };
    text(1, m.messageId);
    text(2, m.conversationChatter);
    text(3, m.from);
    text(4, m.to);
    sqlite3_bind_int64(s, 5, m.timestamp);
    text(6, m.messageBodies);
    text(7, m.ext);
    sqlite3_bind_int64(s, 8, m.isRead);
    sqlite3_bind_int64(s, 9, m.isReadAcked);
    sqlite3_bind_int64(s, 10, m.isDeliveredAcked);
    sqlite3_bind_int64(s, 11, m.deliveryState);
    sqlite3_bind_int64(s, 12, m.messageType);
    text(13, m.groupSenderName);
    sqlite3_bind_int64(s, 14, m.requireEncryption);
    sqlite3_bind_int64(s, 15, m.isEncryptedOnServer);
    sqlite3_bind_int64(s, 16, m.isAnonymous);
    sqlite3_bind_int64(s, 17, m.isOfflineMessage);
}

// Prepares the insert once and runs it for each record. Without oneTransaction no BEGIN is sent,
// so SQLite commits on each step: 10,000 records mean 10,000 commits instead of one.
void insertRaw(sqlite3* db, const std::vector<DXMessageRecord>& all, bool oneTransaction) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, dxdb::sql::kInsertMessage, -1, &insert, nullptr);
    if (oneTransaction) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& m : all) {
        bindRaw(insert, m);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert");
        // A stepped statement must be reset before it can be bound again. Old bindings survive the
        // reset, but bindRaw overwrites all 17.
        sqlite3_reset(insert);
    }
    if (oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // A statement left unfinalized would make the later sqlite3_close fail with SQLITE_BUSY.
    sqlite3_finalize(insert);
}

constexpr std::int64_t kBurst = 10000;

// A burst stored through the manager, in one transaction or one message at a time.
void insertBurstManager(benchmark::State& state, bool oneTransaction) {
    auto all = messages(kBurst);
    for (auto _ : state) {
        // The same records go in on each iteration, so each one gets a new folder and starts from
        // an empty table. Making the folder and opening the database stay outside the clock.
        state.PauseTiming();
        Scratch scratch;
        DXDBManager db;
        db.openDatabaseForAccount(kAccount, scratch.options());
        state.ResumeTiming();
        if (oneTransaction) {
            if (!db.insertMessages(all, kAccount)) state.SkipWithError("insert failed");
        } else {
            for (auto& m : all) {
                if (!db.insertMessage(m, kChatter, kAccount)) state.SkipWithError("insert failed");
            }
        }
        state.PauseTiming();
        db.closeDatabase();
        state.ResumeTiming();
    }
}

// The same burst through sqlite3 directly, on a file the manager created.
void insertBurstSqlite(benchmark::State& state, bool oneTransaction) {
    auto all = messages(kBurst);
    for (auto _ : state) {
        state.PauseTiming();
        Scratch scratch;
        {
            // The inner scope ends this manager's life before the raw connection opens; only the
            // file with its schema is needed.
            DXDBManager schema;
            schema.openDatabaseForAccount(kAccount, scratch.options());
        }
        sqlite3* db = openRaw(scratch.path());
        state.ResumeTiming();
        insertRaw(db, all, oneTransaction);
        // SQLite checkpoints a WAL database when its last connection closes. The pause keeps that
        // out of the figure, just as closeDatabase is kept out in the manager's variant.
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

void BM_Insert10000InOneTransaction_Manager(benchmark::State& state) { insertBurstManager(state, true); }
// Real time also counts work done on another thread while the caller waits, which the CPU time of
// the benchmark thread would miss.
BENCHMARK(BM_Insert10000InOneTransaction_Manager)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

void BM_Insert10000InOneTransaction_Sqlite(benchmark::State& state) { insertBurstSqlite(state, true); }
BENCHMARK(BM_Insert10000InOneTransaction_Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

void BM_Insert10000OneByOne_Manager(benchmark::State& state) { insertBurstManager(state, false); }
BENCHMARK(BM_Insert10000OneByOne_Manager)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_Insert10000OneByOne_Sqlite(benchmark::State& state) { insertBurstSqlite(state, false); }
BENCHMARK(BM_Insert10000OneByOne_Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// One conversation of 100,000 messages, shared by the page benchmarks.
constexpr std::int64_t kConversation = 100000;
constexpr std::int64_t kPage = 20;

// Fills the conversation on the first call only; later calls reuse the static folder. scratch must
// be declared before filled, whose initializer uses it. The filling manager is closed again, so
// each benchmark opens its own connection. If the insert fails, filled stays false and each call
// throws.
Scratch& pageScratch() {
    static Scratch scratch;
    static bool filled = [] {
        DXDBManager db;
        db.openDatabaseForAccount(kAccount, scratch.options());
        bool inserted = db.insertMessages(messages(kConversation), kAccount);
        db.closeDatabase();
        return inserted;
    }();
    if (!filled) throw std::runtime_error("cannot fill the conversation");
    return scratch;
}

// Pages at different depths of the history, as scrolling back visits them.
std::int64_t pageTime(std::int64_t step) {
    // Offsets run from 1000 to 99999, so at least 1000 older messages exist and a page of 20 can
    // be full. Step 0 gives 1000, step 1 gives 8919, and step 13 gives 102947 % 99000 + 1000 =
    // 4947. As 7919 and 99000 share no factor, an offset comes back only after 99,000 steps.
    return 1700000000000 + 1000 + (step * 7919) % (kConversation - 1000);
}

void BM_Page20Of100000_Manager(benchmark::State& state) {
    Scratch& scratch = pageScratch();
    DXDBManager db;
    db.openDatabaseForAccount(kAccount, scratch.options());
    std::int64_t step = 0;
    for (auto _ : state) {
        auto page = db.fetchMessagesForChatter(kChatter, pageTime(step++), kPage, kAccount);
        if (!page || page->size() != kPage) state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_Page20Of100000_Manager)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Page20Of100000_Sqlite(benchmark::State& state) {
    Scratch& scratch = pageScratch();
    sqlite3* db = openRaw(scratch.path());
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(db, dxdb::sql::kMessagePage, -1, &page, nullptr);
    std::int64_t step = 0;
    for (auto _ : state) {
        sqlite3_bind_text(page, 1, kChatter.data(), static_cast<int>(kChatter.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(page, 2, pageTime(step++));
        sqlite3_bind_int64(page, 3, kPage);
        // The same work of reading every column into a record.
        std::vector<DXMessageRecord> rows;
        while (sqlite3_step(page) == SQLITE_ROW) {
            DXMessageRecord m;
            auto text = [page](int i) {
                // Columns count from 0 while bound parameters count from 1. The returned pointer
                // is valid only until the next step, so the text is copied. sqlite3_column_bytes
                // is called after sqlite3_column_text so that it gives the length of that same
                // text; NULL becomes an empty string.
                const auto* value = sqlite3_column_text(page, i);
                return value ? std::string(reinterpret_cast<const char*>(value),
                                           static_cast<std::size_t>(sqlite3_column_bytes(page, i)))
                             : std::string();
            };
            m.messageId = text(0);
            m.conversationChatter = text(1);
            m.from = text(2);
            m.to = text(3);
            m.timestamp = sqlite3_column_int64(page, 4);
            m.messageBodies = text(5);
            m.ext = text(6);
            m.isRead = sqlite3_column_int64(page, 7) != 0;
            m.isReadAcked = sqlite3_column_int64(page, 8) != 0;
            m.isDeliveredAcked = sqlite3_column_int64(page, 9) != 0;
            m.deliveryState = sqlite3_column_int64(page, 10);
            m.messageType = sqlite3_column_int64(page, 11);
            m.groupSenderName = text(12);
            m.requireEncryption = sqlite3_column_int64(page, 13) != 0;
            m.isEncryptedOnServer = sqlite3_column_int64(page, 14) != 0;
            m.isAnonymous = sqlite3_column_int64(page, 15) != 0;
            m.isOfflineMessage = sqlite3_column_int64(page, 16) != 0;
            rows.push_back(std::move(m));
        }
        sqlite3_reset(page);
        std::reverse(rows.begin(), rows.end());
        if (rows.size() != kPage) state.SkipWithError("short page");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(page);
    sqlite3_close(db);
}
BENCHMARK(BM_Page20Of100000_Sqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
