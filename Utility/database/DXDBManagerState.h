#pragma once

// Internals shared by the DXDBManager source files. Everything here runs on the manager's
// queue.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "Platform/Core/DispatchQueue.h"
#include "Utility/database/DXDBManager.h"

struct DXDBManager::State {
    std::unique_ptr<SQLite::Database> db;
    std::string account;
    std::string libraryDirectory;
    std::string payloadKey;
    // Prepared statements, dropped before the connection: those of constant SQL texts by the
    // text's address (no hashing on the hot paths), built texts by their content.
    std::unordered_map<const char*, std::unique_ptr<SQLite::Statement>> constantStatements;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements;
    // Transactions open on the connection: an inner one is a savepoint of the outer.
    int transactionDepth = 0;
    // Commits since the file was opened (a statement outside a transaction is one too).
    std::uint64_t commits = 0;

    bool isOpen() const { return db != nullptr; }
    bool isAccount(const std::string& other) const {
        return db != nullptr && !other.empty() && other == account;
    }
};

namespace dxdb {

// Logs a failed operation without any of the data it carried.
void logFailure(const char* operation, const std::exception& failure);
void logWarning(const char* operation, const std::string& what);

// A cached prepared statement, reset and unbound when the use ends so that no read snapshot
// or bound text outlives the call.
class StatementUse {
public:
    // `sql` must be a string literal or another text that lives as long as the program.
    StatementUse(DXDBManager::State& state, const char* sql);
    StatementUse(DXDBManager::State& state, const std::string& sql);
    ~StatementUse();
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    SQLite::Statement& operator*() { return *statement_; }
    SQLite::Statement* operator->() { return statement_; }

private:
    SQLite::Statement* statement_;
};

// Runs `body` on the queue with the open file; `fallback` when no file is open or the body
// throws (the transaction it was in is rolled back by its guard).
template <class R, class F>
R run(platform::DispatchQueue& queue, DXDBManager::State& state, const char* operation, R fallback,
      F&& body) {
    return queue.syncResult([&]() -> R {
        if (!state.isOpen()) return fallback;
        try {
            return body(state);
        } catch (const std::exception& failure) {
            logFailure(operation, failure);
            return fallback;
        }
    });
}

// Runs `body` inside one write transaction (IMMEDIATE, so a second connection waits for the
// lock at the start rather than failing at the first write) and keeps its writes when it
// answers true; a throw or false undoes them. Inside another transaction it is a savepoint of
// that one, so its writes go or stay as a whole there too. Answers whether they were kept.
template <class F>
bool transactionIf(DXDBManager::State& state, F&& body) {
    struct Depth {
        explicit Depth(int& depth) : depth(++depth) {}
        ~Depth() { --depth; }
        int& depth;
    };
    if (state.transactionDepth > 0) {
        struct Savepoint {
            explicit Savepoint(SQLite::Database& db) : db(db) { db.exec("SAVEPOINT dxdb_nested"); }
            ~Savepoint() {
                if (kept) return;
                try {
                    db.exec("ROLLBACK TO dxdb_nested");
                    db.exec("RELEASE dxdb_nested");
                } catch (const std::exception& failure) {
                    logFailure("savepoint", failure);
                }
            }
            void keep() {
                db.exec("RELEASE dxdb_nested");
                kept = true;
            }
            SQLite::Database& db;
            bool kept = false;
        } savepoint(*state.db);
        Depth depth(state.transactionDepth);
        if (!body()) return false;  // undone by the guard
        savepoint.keep();
        return true;
    }
    SQLite::Transaction transaction(*state.db, SQLite::TransactionBehavior::IMMEDIATE);
    Depth depth(state.transactionDepth);
    if (!body()) return false;  // rolled back by the guard
    transaction.commit();
    return true;
}

template <class F>
void inTransaction(DXDBManager::State& state, F&& body) {
    transactionIf(state, [&] {
        body();
        return true;
    });
}

// Single-row writers shared by the operations and the imports; each answers whether a row
// was written (false for an empty key or an existing row).
bool insertMessageRow(DXDBManager::State& state, const DXMessageRecord& message);
bool insertConversationRow(DXDBManager::State& state, const DXConversationRecord& conversation);
bool insertGroupRow(DXDBManager::State& state, const DXGroupRecord& group);
bool insertReceiptRow(DXDBManager::State& state, const DXReceiptRecord& receipt);

// The attachment folder of a chatter, which goes with its messages.
void removeAttachmentFolder(DXDBManager::State& state, const std::string& chatter);

}  // namespace dxdb
