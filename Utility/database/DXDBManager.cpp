/*
 * Owns the life of the account's SQLite file: opening, migrating and closing it, counting its
 * commits, and keeping prepared statements for reuse. Work is passed to one serial queue, and the
 * shared state is used only there, which takes the place of a lock. Opening first closes whatever
 * was open and fills in the state only after each check and the migration have passed. The helpers
 * in `dxdb` serve the manager's operations with logging, cached statements and the removal of
 * attachment folders.
 */
#include "Utility/database/DXDBManager.h"

#include <filesystem>
#include <system_error>

#include <sqlite3.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Log.h"
#include "Utility/database/DXDBManagerState.h"
#include "Utility/database/DXDBSchema.h"

namespace fs = std::filesystem;

namespace dxdb {

namespace {

platform::log::Logger& databaseLog() {
    static const auto logger = platform::log::logger("DXDBManager");
    return *logger;
}

}  // namespace

void logFailure(const char* operation, const std::exception& failure) {
    databaseLog().warn("DXDBManager::{} -- error:{}", operation, failure.what());
}

void logWarning(const char* operation, const std::string& what) {
    databaseLog().warn("DXDBManager::{} -- {}", operation, what);
}

// Prepares the SQL on first use and afterwards hands out the cached statement, so a file must be
// open. If preparing throws, the slot stays empty and the next use tries again. The cache owns the
// statement: two live uses of the same SQL would share one cursor and its bindings, and no use may
// outlive the closing of the file.
StatementUse::StatementUse(DXDBManager::State& state, const char* sql) {
    auto& slot = state.constantStatements[sql];
    if (!slot) slot = std::make_unique<SQLite::Statement>(*state.db, sql);
    statement_ = slot.get();
}

// The same scheme for SQL held in a std::string, with a cache of its own.
StatementUse::StatementUse(DXDBManager::State& state, const std::string& sql) {
    auto& slot = state.statements[sql];
    if (!slot) slot = std::make_unique<SQLite::Statement>(*state.db, sql);
    statement_ = slot.get();
}

StatementUse::~StatementUse() {
    // Resetting ends a query that was not read to its last row, which would otherwise hold its
    // read lock. tryReset reports errors by its return value, as suits a destructor.
    statement_->tryReset();
    try {
        // SQLite keeps bound values across a reset, so without this the next user would inherit
        // any parameter it did not bind itself.
        statement_->clearBindings();
    } catch (const std::exception&) {
        // Clearing bindings cannot fail on a prepared statement.
    }
}

void removeAttachmentFolder(DXDBManager::State& state, const std::string& chatter) {
    // A chatter that is not a plain name would point outside the account's chat folder.
    if (!platform::files::isSafeFileName(chatter) || !platform::files::isSafeFileName(state.account)) return;
    // For account "u1" and chatter "alice" this is appdata/u1/chat/alice/messages under the
    // library folder; the "alice" folder itself stays.
    fs::path folder = fs::path(state.libraryDirectory) / "appdata" / state.account / "chat" /
                      chatter / "messages";
    std::error_code error;
    // A folder that does not exist is no error. Other failures are logged and not thrown, so they
    // do not fail the caller.
    fs::remove_all(folder, error);
    if (error) logWarning("removeAttachmentFolder", error.message());
}

}  // namespace dxdb

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Also works when nothing is open, as openDatabaseForAccount and the destructor rely on. The
// cached statements belong to the connection and must be finalized before it is closed, so both
// caches are emptied ahead of `db`.
void closeState(DXDBManager::State& state) {
    state.constantStatements.clear();
    state.statements.clear();
    state.db.reset();
    state.account.clear();
    state.libraryDirectory.clear();
    state.payloadKey.clear();
    state.transactionDepth = 0;
    state.commits = 0;
}

// SQLite calls this as a transaction is about to commit, with the pointer given at registration. A
// result other than 0 would turn the commit into a rollback.
int countCommit(void* commits) {
    ++*static_cast<std::uint64_t*>(commits);
    return 0;  // let it commit
}

}  // namespace

DXDBManager& DXDBManager::sharedInstance() {
    // Lives for the process: no queue or thread pool may be torn down under it at exit.
    static DXDBManager* instance = new DXDBManager;
    return *instance;
}

DXDBManager::DXDBManager()
    : queue_(platform::DispatchQueue::create("com.quorvix.dbqueue",
                                             platform::DispatchQueue::Kind::serial)),
      state_(std::make_unique<State>()) {}

// Nobody may call the manager any more, so its queue is idle.
DXDBManager::~DXDBManager() {
    closeState(*state_);
}

std::string DXDBManager::databasePathForAccount(const std::string& libraryDirectory,
                                                const std::string& account) {
    // Library "/lib" and account "u1" give "/lib/quorvixDB/u1.db". The account is not checked
    // here; openDatabaseForAccount does that before it builds the path.
    return (fs::path(libraryDirectory) / "quorvixDB" / (account + ".db")).string();
}

bool DXDBManager::openDatabaseForAccount(const std::string& account, const DXDBOpenOptions& options,
                                         std::string* error) {
    return queue_->syncResult([&]() -> bool {
        State& state = *state_;
        // Closing comes before any check, so each failure below leaves no file open, even if one
        // was open before the call.
        closeState(state);
        if (!platform::files::isSafeFileName(account)) {
            setError(error, "the account cannot name a database file");
            return false;
        }
        std::string library = options.libraryDirectory;
        if (library.empty()) library = platform::AppFolders::library();
        std::string key = options.payloadKey;
        if (key.empty()) {
            try {
                // A missing setting and a failing lookup both leave the key empty, and the length
                // check below turns either into a refusal.
                key = platform::DeploymentSettings::string("chat.payloadKey").value_or("");
            } catch (const std::exception& failure) {
                dxdb::logFailure("openDatabaseForAccount", failure);
            }
        }
        if (key.size() < platform::kAes256KeyLength) {
            setError(error, "no usable payload key (setting chat.payloadKey)");
            return false;
        }
        std::error_code folderError;
        // A folder that already exists is not an error.
        fs::create_directories(fs::path(library) / "quorvixDB", folderError);
        if (folderError) {
            setError(error, "cannot create the database folder: " + folderError.message());
            return false;
        }
        try {
            // Held in a local until everything has succeeded: an early return or an exception
            // closes the connection, and the state never shows a half-prepared file.
            auto db = std::make_unique<SQLite::Database>(
                databasePathForAccount(library, account),
                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, options.busyTimeoutMilliseconds,
                options.vfsName);
            // SQLite answers with the mode now in force and may keep the old one without raising
            // an error, so the answer has to be compared.
            std::string journal = db->execAndGet("PRAGMA journal_mode = WAL").getString();
            if (journal != "wal") {
                setError(error, "the file cannot use a write-ahead log");
                return false;
            }
            // With the write-ahead log a commit survives a crash of the process; a power cut
            // may lose the last commits but never leaves the file inconsistent.
            db->exec("PRAGMA synchronous = NORMAL");
            if (DXDBSchema::migrate(*db, DXDBSchema::steps()) ==
                DXDBSchema::MigrationResult::tooNew) {
                setError(error, "the file was written by a newer version");
                return false;
            }
            // Registered after the migration, so its commits are not counted and the count starts
            // at 0. SQLite keeps the address of `commits`, which stays valid because the state
            // lives on the heap as long as the manager.
            sqlite3_commit_hook(db->getHandle(), countCommit, &state.commits);
            state.db = std::move(db);
        } catch (const std::exception& failure) {
            dxdb::logFailure("openDatabaseForAccount", failure);
            setError(error, failure.what());
            return false;
        }
        // Set only after success, since operations compare their account with this one.
        state.account = account;
        state.libraryDirectory = library;
        state.payloadKey = key;
        return true;
    });
}

void DXDBManager::closeDatabase() {
    queue_->sync([this] { closeState(*state_); });
}

bool DXDBManager::checkpoint() {
    return dxdb::run(*queue_, *state_, "checkpoint", false, [](State& state) {
        // The TRUNCATE mode also cuts the log file to zero bytes once its content has been copied.
        state.db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        return true;
    });
}

bool DXDBManager::inTransaction(const std::function<bool()>& work) {
    // Capturing `work` by reference is sound because the caller waits until the queue has run it.
    return dxdb::run(*queue_, *state_, "inTransaction", false,
                     [&](State& state) { return dxdb::transactionIf(state, work); });
}

std::uint64_t DXDBManager::commitCount() const {
    // Read on the queue, where the commit hook also changes it. Closing sets it back to 0, so
    // counts from before and after a reopen cannot be compared.
    return queue_->syncResult([this] { return state_->commits; });
}

std::string DXDBManager::openAccount() const {
    // The lambda returns a copy, so the text stays valid when the file is closed afterwards.
    return queue_->syncResult([this] { return state_->account; });
}
