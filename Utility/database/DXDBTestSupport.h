/*
 * Gives each database test its own temporary directory with an open DXDBManager in it, plus
 * builders for sample messages and readable output for failed comparisons. SetUp creates the
 * directory and opens the file for kAccount; TearDown closes the manager and deletes the
 * directory. A test can write through db and then look at the stored rows through a second
 * connection, which works because options() and path() derive from the same library folder and
 * account.
 */
#pragma once

// Shared fixture of the database tests: a fresh Library folder with the account's file open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include "Utility/database/DXDBColumnText.h"
#include "Utility/database/DXDBManager.h"

// Readable failures.
inline void PrintTo(const DXMessageRecord& m, std::ostream* out) {
    *out << "{id " << m.messageId << ", chatter " << m.conversationChatter << ", from " << m.from
         << ", to " << m.to << ", time " << m.timestamp << ", bodies " << m.messageBodies
         << ", ext " << m.ext << ", state " << m.deliveryState << ", type " << m.messageType << "}";
}
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads stay
// outside dxdbtest, next to the global record types.
inline void PrintTo(const DXGroupRecord& g, std::ostream* out) {
    *out << "{id " << g.groupId << ", subject " << g.groupSubject << ", style " << g.groupStyle
         << ", owner " << g.owner << ", members " << g.members.size() << ", map " << g.occupantsMap
         << "}";
}

namespace dxdbtest {

inline const std::string kAccount = "velto_1001";
inline const std::string kOtherAccount = "velto_2002";
// A test key; deployments configure their own.
inline const std::string kTestKey = "test-payload-key-0123456789abcdef";

inline std::filesystem::path makeTempDirectory() {
    // mkdtemp needs the six X characters at the very end and overwrites them in place, so the
    // pattern is a writable string; made points into it and is copied into the returned path.
    std::string pattern = (std::filesystem::temp_directory_path() / "dxdb_test_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    return made;
}

inline std::string textBodies(const std::string& text) {
    // The stored form is an array even for a single body: one object inside one array.
    return DXDBColumnText::bodiesText(
        platform::Json::array({{{"text", text}, {"messageBodyType", 1}}}));
}

inline std::string locationBodies(const std::string& address) {
    return DXDBColumnText::bodiesText(platform::Json::array(
        {{{"address", address}, {"latitude", 1.5}, {"longitude", 2.5}, {"messageBodyType", 4}}}));
}

inline std::string imageBodies() {
    return DXDBColumnText::bodiesText(
        platform::Json::array({{{"url", "http://h/chatfiles/a"},
                                {"size", {{"width", 1.0}, {"height", 2.0}}},
                                {"messageBodyType", 2}}}));
}

inline DXMessageRecord makeMessage(const std::string& id, const std::string& chatter,
                                   std::int64_t timestamp, std::string bodies = {}) {
    // The message looks received: it comes from the chatter and goes to kAccount. Fields not set
    // here keep the record's defaults.
    DXMessageRecord message;
    message.messageId = id;
    message.conversationChatter = chatter;
    message.from = chatter;
    message.to = kAccount;
    message.timestamp = timestamp;
    // Empty bodies mean "use the default text", so a test that needs a message with no bodies must
    // clear the field afterwards.
    message.messageBodies = bodies.empty() ? textBodies("hello " + id) : std::move(bodies);
    return message;
}

// One text field of each record, in order.
template <class Record>
std::vector<std::string> fieldOf(const std::vector<Record>& records, std::string Record::*field) {
    std::vector<std::string> values;
    for (const auto& record : records) values.push_back(record.*field);
    return values;
}

inline std::vector<std::string> idsOf(const std::vector<DXMessageRecord>& messages) {
    return fieldOf(messages, &DXMessageRecord::messageId);
}

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory must be set first, since options() builds the library path from it. A
        // failed assertion here makes GoogleTest skip the test body but still run TearDown.
        directory_ = makeTempDirectory();
        std::string error;
        ASSERT_TRUE(db.openDatabaseForAccount(kAccount, options(), &error)) << error;
    }
    void TearDown() override {
        // Closed before the directory is removed, so the manager does not hold a file that is
        // being deleted.
        db.closeDatabase();
        std::filesystem::remove_all(directory_);
    }

    DXDBOpenOptions options() const {
        DXDBOpenOptions options;
        options.libraryDirectory = library();
        options.payloadKey = kTestKey;
        return options;
    }
    std::string library() const { return (directory_ / "Library").string(); }
    std::string path() const { return DXDBManager::databasePathForAccount(library(), kAccount); }
    // A second connection to the account's file, for looking at what was really stored.
    SQLite::Database raw() const { return SQLite::Database(path(), SQLite::OPEN_READWRITE); }
    std::string rawText(const std::string& sql) const {
        auto connection = raw();
        // Returns the first column of the first row as text; a query that yields no row throws.
        // The connection lasts only for this call.
        return connection.execAndGet(sql).getString();
    }

    void insert(std::vector<DXMessageRecord> messages) {
        // A failed assertion leaves only this helper; the calling test is marked as failed but
        // continues with its next line.
        ASSERT_TRUE(db.insertMessages(messages, kAccount));
    }

    std::filesystem::path directory_;
    DXDBManager db;
};

}  // namespace dxdbtest
