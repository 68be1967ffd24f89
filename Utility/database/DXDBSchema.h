#pragma once

// The account database's tables and how a file is brought to the newest version: ordered
// steps, each run in one transaction that also records its number in PRAGMA user_version.
#include <functional>
#include <vector>

namespace SQLite {
class Database;
}

namespace DXDBSchema {

struct Step {
    int version;  // the user_version the file has once the step is done
    std::function<void(SQLite::Database&)> apply;
};

// The steps of this build, in order; the last one's version is the newest.
const std::vector<Step>& steps();
int newestVersion();

enum class MigrationResult {
    upToDate,
    migrated,
    // The file was written by a newer build; it is left alone.
    tooNew,
};

// Runs every step whose version is above the file's. A step that throws is rolled back (its
// tables and the version stay as they were) and the exception reaches the caller.
MigrationResult migrate(SQLite::Database& db, const std::vector<Step>& steps);

}  // namespace DXDBSchema
