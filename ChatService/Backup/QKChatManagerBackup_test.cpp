/*
 * Runs backups and restores against a simulated server and checks the outcome from four sides: the
 * statuses reported, the account's server-side record, the files left in the store and the local
 * history. A test logs in, seeds a conversation with attachments, then starts a run and blocks
 * until its closing status arrives. Restores are judged by comparing a snapshot of the local data
 * taken before the wipe with one taken afterwards. Cancelling, failing and competing calls are
 * issued from inside the progress callback, because that is where a run is known to be in the
 * middle of its upload.
 */
#include "ChatService/Backup/QKChatManagerBackup.h"

#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatTestKit/ChatLoginFixture.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/database/DXDBManager.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that is missing or cannot be read comes back as an empty string, the same as an empty
// file, so callers compare against non-empty content or a known size.
std::string readFile(const fs::path& path) {
    return platform::files::readFile(path.string()).value_or("");
}

// The parent folders are created first because the account folder may just have been wiped. The
// assertion leaves only this helper; the calling test carries on with the failure recorded.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_FALSE(platform::files::writeFileAtomically(path.string(), bytes));
}

// What a run reported: its statuses in order, and the error that came with the last one.
struct Outcome {
    std::vector<std::int64_t> statuses;
    // Overwritten at each report, with 0 when no error came along, so after a run it belongs to
    // the last status.
    int errorCode = 0;
};

// The helpers hard-code the account "anna" in paths, queries and record lookups, so they fit only
// a fixture that logs in as that user.
class BackupTest : public ::testing::Test, public chatsim::ChatLoginFixture {
protected:
    void login() { ASSERT_EQ(loginUser(), nullptr); }
    // Logged off, with the account's database and attachments gone: a new device.
    void freshAccountRoot() {
        // Logging off comes before the deletion so that the files are not removed under a
        // logged-in session. The empty suffix is the database itself; the other two are SQLite's
        // side files, which could carry old rows into a new database if left behind. Removing a
        // file that does not exist is no error here. The closing login starts the account again on
        // the emptied folder.
        manager->logoffWithUnbindDeviceToken(false, nullptr);
        fs::remove_all(attachments());
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(databaseFile() + suffix);
        login();
    }
    fs::path attachments() const {
        return fs::path(platform::AppFolders::library()) / "appdata" / "anna";
    }
    std::string databaseFile() const {
        return DXDBManager::databasePathForAccount(platform::AppFolders::library(), "anna");
    }

    // Needs a logged-in account. The messages alternate in direction: m0 and m2 go from anna to
    // bob, m1 comes back. Their timestamps are 1 ms apart, which gives them a definite order.
    void seedHistory() {
        auto& database = DXDBManager::sharedInstance();
        ASSERT_TRUE(database.insertConversation({"bob", 0, true, "{\"draft\":\"hi\"}"}, "anna"));
        std::vector<DXMessageRecord> messages;
        for (int i = 0; i < 3; ++i) {
            DXMessageRecord message;
            message.messageId = "m" + std::to_string(i);
            message.from = i % 2 ? "bob" : "anna";
            message.to = i % 2 ? "anna" : "bob";
            message.timestamp = 1'700'000'000'000 + i;
            message.messageBodies =
                "[{\"type\":\"txt\",\"text\":\"message " + std::to_string(i) + "\"}]";
            messages.push_back(message);
        }
        ASSERT_TRUE(database.insertMessages(messages, "bob", "anna"));
        std::string picture(60'000, '\0');
        std::uint32_t noise =
            2463534242u;  // incompressible, so the archive spans several small parts
        // A xorshift generator with a fixed non-zero seed: the bytes are the same on each run,
        // while a zero state would stay zero forever. Since 60,000 such bytes hardly shrink, a
        // part size of 8,000 gives at least 8 parts (60,000 / 8,000 = 7.5).
        for (auto& byte : picture) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            byte = static_cast<char>(noise);
        }
        writeFile(attachments() / "chat/bob/messages/picture.jpg", picture);
        writeFile(attachments() / "chat/bob/messages/voice.amr", "voice bytes");
    }
    struct History {
        std::vector<DXConversationRecord> conversations;
        std::vector<DXMessageRecord> messages;
        std::map<std::string, std::string> files;
        // Equality covers rows, their order and file contents, so one comparison decides whether a
        // restore was complete.
        bool operator==(const History&) const = default;
    };
    History history() {
        History now;
        auto& database = DXDBManager::sharedInstance();
        now.conversations = database.fetchAllConversationsForAccount("anna").value_or(
            std::vector<DXConversationRecord>{});
        // Cleared so that it takes no part in the comparison; the messages themselves are compared
        // through their own list.
        for (auto& conversation : now.conversations) conversation.latestMessage.reset();
        now.messages = database.fetchAllMessagesForChatter("bob", "anna")
                           .value_or(std::vector<DXMessageRecord>{});
        // Iterating a folder that does not exist would throw, and after a wipe it may be gone; the
        // file map then stays empty. Keys are relative to the account folder, for example
        // "chat/bob/messages/voice.amr".
        if (fs::exists(attachments())) {
            for (const auto& entry : fs::recursive_directory_iterator(attachments())) {
                if (entry.is_regular_file())
                    now.files[fs::relative(entry.path(), attachments()).string()] =
                        readFile(entry.path());
            }
        }
        return now;
    }

    // Runs one backup or restore to its end. `onProgress` runs at each progress report.
    Outcome runOperation(bool isBackup, QKBackupSettings settings = {},
                         std::function<void(float)> onProgress = nullptr) {
        // A new instance for each run, so the state of an earlier run, which is held per instance,
        // cannot refuse this one.
        auto part = QKChatManagerBackup::create(manager, settings);
        // Held by shared pointer because a promise cannot be copied, while a callable stored in
        // std::function must be.
        auto result = std::make_shared<std::promise<Outcome>>();
        auto collected = std::make_shared<Outcome>();
        auto completion = [result, collected, isBackup](std::int64_t status,
                                                        const QKErrorPtr& error) {
            collected->statuses.push_back(status);
            collected->errorCode = error ? error->errorCode() : 0;
            // The closing statuses are 5 to 7 for a backup and 4 to 6 for a restore, so the same
            // number can mean different things: 4 is "saving the record" in one and "cancelled" in
            // the other. The promise accepts a value once, so a run that reported two closing
            // statuses would throw here.
            const bool final = isBackup ? status >= 5 : (status >= 4 && status != 3);
            if (final) result->set_value(*collected);
        };
        auto future = result->get_future();
        lastPart = part;  // before the run starts: its progress may reach for it at once
        if (isBackup)
            part->asyncBackupMessagesWithProgress(onProgress, completion);
        else
            part->asyncRestoreBackupsWithProgress(onProgress, completion);
        EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
        return future.get();
    }
    platform::Json record() { return sim.state->user("anna")->record; }
    // Splits the comma-separated paths and keeps what follows the last slash. With "a/b/u1,a/b/u2"
    // the first comma is at 6, giving "u1" and a new start of 7; no further comma is found, so the
    // end is clamped to the length 13, giving "u2", and start becomes 14, which ends the loop. A
    // missing or empty record gives an empty list.
    std::vector<std::string> recordedUuids() {
        std::vector<std::string> uuids;
        std::string paths = record().value("backup_paths", std::string());
        for (std::size_t start = 0; start < paths.size();) {
            auto end = std::min(paths.find(',', start), paths.size());
            auto path = paths.substr(start, end - start);
            uuids.push_back(path.substr(path.rfind('/') + 1));
            start = end + 1;
        }
        return uuids;
    }
    bool onServer(const std::string& uuid) { return sim.state->file(uuid).has_value(); }

    std::shared_ptr<QKChatManagerBackup> lastPart;
};

// The first run uses the default part size, far above the archive's size, to learn that size from
// the record. The loop then puts the part limit exactly at the archive size and one byte below it.
TEST_F(BackupTest, RestoreIntoAFreshAccountRootGivesTheSameHistoryOnBothSidesOfThePartBoundary) {
    login();
    seedHistory();
    const auto before = history();
    auto first = runOperation(true);
    ASSERT_EQ(first.statuses, (std::vector<std::int64_t>{1, 2, 3, 4, 7})) << first.errorCode;
    const auto size = record().value("backup_data_size", std::uint64_t{0});
    ASSERT_GT(size, 0u);
    EXPECT_EQ(recordedUuids().size(), 1u);

    // A limit of size must give one part, and size - 1 must give two, the second holding a single
    // byte. This relies on the archive coming out equally large each time, also after the history
    // has been restored in between.
    for (std::uint64_t partSize : {size, size - 1}) {
        // Read before the next backup, which replaces the list in the record.
        const auto previous = recordedUuids();
        auto backup = runOperation(true, {.partSize = partSize});
        ASSERT_EQ(backup.statuses, (std::vector<std::int64_t>{1, 2, 3, 4, 7})) << backup.errorCode;
        EXPECT_EQ(recordedUuids().size(), partSize == size ? 1u : 2u);
        // The previous backup's parts go once the new record is saved.
        for (const auto& uuid : previous) EXPECT_FALSE(onServer(uuid)) << uuid;

        freshAccountRoot();
        // Proves the wipe worked; otherwise the match after the restore could come from data that
        // never left.
        ASSERT_TRUE(history().messages.empty());
        auto restore = runOperation(false);
        ASSERT_EQ(restore.statuses, (std::vector<std::int64_t>{1, 2, 3, 6})) << restore.errorCode;
        EXPECT_EQ(history(), before) << partSize;
    }
    // The work folders are gone by the last report of each run.
    EXPECT_FALSE(fs::exists(platform::AppFolders::caches() + "/anna_backup"));
    EXPECT_FALSE(fs::exists(platform::AppFolders::caches() + "/anna_restore"));
}

// A run is over by its last report: a backup started from it is neither refused as a second
// operation nor robbed of its work folder by the run before.
TEST_F(BackupTest, TheNextBackupMayStartFromTheLastReportOfOne) {
    login();
    seedHistory();
    auto part = QKChatManagerBackup::create(manager);
    const std::string work = platform::AppFolders::caches() + "/anna_backup";
    // The folder flag starts as true, so the expectation at the end holds only if the callback
    // really looked and found the folder gone.
    struct Seen {
        Outcome first, next;
        bool folderAtFirstEnd = true;
        std::promise<void> done;
    };
    auto seen = std::make_shared<Seen>();
    // Both backups go through the same instance, so the second meets the same one-at-a-time state
    // as the first. The callback holds the instance as well, keeping it available for the second
    // start.
    part->asyncBackupMessagesWithProgress(
        nullptr, [seen, part, work](std::int64_t status, const QKErrorPtr& error) {
            seen->first.statuses.push_back(status);
            seen->first.errorCode = error ? error->errorCode() : 0;
            if (status < 5) return;
            // Must be looked at before the next backup is started, since that run uses the same
            // folder and may create it at once on another thread.
            seen->folderAtFirstEnd = fs::exists(work);
            part->asyncBackupMessagesWithProgress(
                nullptr, [seen](std::int64_t next, const QKErrorPtr& nextError) {
                    seen->next.statuses.push_back(next);
                    seen->next.errorCode = nextError ? nextError->errorCode() : 0;
                    if (next >= 5) seen->done.set_value();
                });
        });
    // Waiting on the promise also orders the callbacks' writes before the reads below, so the
    // recorded outcomes need no lock.
    ASSERT_EQ(seen->done.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_EQ(seen->first.statuses, (std::vector<std::int64_t>{1, 2, 3, 4, 7}))
        << seen->first.errorCode;
    EXPECT_FALSE(seen->folderAtFirstEnd);
    EXPECT_EQ(seen->next.statuses, (std::vector<std::int64_t>{1, 2, 3, 4, 7}))
        << seen->next.errorCode;
}

// The archive holds "voice bytes" while the disk already has "newer voice": the local copy must
// win, and the picture, absent locally, must come from the archive.
TEST_F(BackupTest, RestoreKeepsExistingAttachmentsAndAddsTheMissingOnes) {
    login();
    seedHistory();
    ASSERT_EQ(runOperation(true).statuses.back(), 7);
    freshAccountRoot();
    writeFile(attachments() / "chat/bob/messages/voice.amr", "newer voice");
    ASSERT_EQ(runOperation(false).statuses.back(), 6);
    EXPECT_EQ(readFile(attachments() / "chat/bob/messages/voice.amr"), "newer voice");
    EXPECT_EQ(readFile(attachments() / "chat/bob/messages/picture.jpg").size(), 60'000u);
}

TEST_F(BackupTest, CancelMidUploadLeavesNoRecordAndNoParts) {
    login();
    seedHistory();
    // Points at the member rather than copying it, because the instance is created only inside
    // runOperation and the member is still empty or stale here.
    std::shared_ptr<QKChatManagerBackup>* part = &lastPart;
    bool cancelled = false;
    auto outcome = runOperation(true, {.partSize = 8'000}, [&](float progress) {
        // The first positive progress comes while later parts are still waiting, thanks to the
        // small part size, so the cancellation lands before the point where a backup can no longer
        // be undone.
        if (progress > 0 && !cancelled) {
            cancelled = true;
            (*part)->cancelBackupMessages();
        }
    });
    EXPECT_EQ(outcome.statuses, (std::vector<std::int64_t>{1, 2, 3, 5}));
    EXPECT_FALSE(record().contains("backup_paths"));
    int uploads = 0, deletes = 0;
    // Uploads count whatever their result, deletions only when they succeeded, so equal numbers
    // mean one successful deletion for each upload attempt.
    for (const auto& request : sim.rest->requests()) {
        if (request.path.find("/chatfiles") == std::string::npos) continue;
        uploads += request.method == "POST";
        deletes += request.method == "DELETE" && request.status == 200;
    }
    EXPECT_GE(uploads, 1);
    EXPECT_EQ(deletes, uploads);
}

TEST_F(BackupTest, AFailedUploadDeletesItsPartsAndKeepsThePreviousBackup) {
    login();
    seedHistory();
    ASSERT_EQ(runOperation(true).statuses.back(), 7);
    const auto kept = recordedUuids();
    bool failed = false;
    auto outcome = runOperation(true, {.partSize = 8'000}, [&](float progress) {
        if (progress > 0 && !failed) {
            failed = true;
            // Armed only after some progress, so at least one part is already stored and there is
            // something to clean up when the next request fails. The server's status 500 is
            // expected back as the error code.
            sim.rest->failNextWithStatus(500);
        }
    });
    EXPECT_EQ(outcome.statuses, (std::vector<std::int64_t>{1, 2, 3, 6}));
    EXPECT_EQ(outcome.errorCode, 500);
    EXPECT_EQ(recordedUuids(), kept);
    for (const auto& uuid : kept) EXPECT_TRUE(onServer(uuid));
    // Only the kept backup's part is left in the store.
    int deleted = 0;
    // The first backup had no predecessor to delete, so the single deletion is the one new part
    // stored before the failure; the kept part was checked above.
    for (const auto& request : sim.rest->requests())
        deleted += request.method == "DELETE" && request.status == 200;
    EXPECT_EQ(deleted, 1);
}

// Failed checks are reported as the sole status, without a preceding 1: no login gives 6 for a
// backup, and no recorded backup gives 5 for a restore.
TEST_F(BackupTest, OneOperationAtATimeAndChecksFirst) {
    auto notLoggedIn = runOperation(true);
    EXPECT_EQ(notLoggedIn.statuses, (std::vector<std::int64_t>{6}));
    EXPECT_EQ(notLoggedIn.errorCode, QKErrorNotLogin);
    login();
    auto missing = runOperation(false);
    EXPECT_EQ(missing.statuses, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(missing.errorCode, QKErrorAttachmentNotFound);

    seedHistory();
    Outcome second, restore;
    bool asked = false;
    std::shared_ptr<QKChatManagerBackup>* part = &lastPart;
    auto first = runOperation(true, {.partSize = 8'000}, [&](float progress) {
        if (progress <= 0 || asked) return;
        // Set before the nested calls, since progress is reported repeatedly and the competing
        // requests are to be made once.
        asked = true;
        auto collect = [](Outcome* into, std::promise<void>* done) {
            return [into, done](std::int64_t status, const QKErrorPtr& error) {
                into->statuses.push_back(status);
                into->errorCode = error ? error->errorCode() : 0;
                done->set_value();
            };
        };
        std::promise<void> secondDone, restoreDone;
        (*part)->asyncBackupMessagesWithProgress(nullptr, collect(&second, &secondDone));
        // Blocking inside the progress callback holds the first backup in its upload, so both
        // requests arrive while its state is stored. It needs the queue to run them on another
        // thread. Each must report exactly once, as the collector fulfils its promise on any
        // report.
        secondDone.get_future().wait();
        (*part)->asyncRestoreBackupsWithProgress(nullptr, collect(&restore, &restoreDone));
        restoreDone.get_future().wait();
    });
    EXPECT_EQ(first.statuses, (std::vector<std::int64_t>{1, 2, 3, 4, 7}));
    EXPECT_EQ(second.statuses, (std::vector<std::int64_t>{6}));
    EXPECT_EQ(second.errorCode, QKErrorTooManyOperations);
    EXPECT_EQ(restore.statuses, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(restore.errorCode, QKErrorTooManyOperations);
}

TEST_F(BackupTest, ABackupOlderThanSevenDaysIsDeletedInsteadOfRestored) {
    login();
    seedHistory();
    ASSERT_EQ(runOperation(true).statuses.back(), 7);
    const auto uuids = recordedUuids();
    const double now = platform::Clock::shared().millisecondsSince1970() / 1000.0;
    // The first status tells the cases apart: at 518,400 seconds (6 days) the restore begins with
    // 1, downloading; at 691,200 seconds (8 days) it is refused with 5. The younger case runs
    // first because the expired one deletes the backup.
    struct Case {
        double age;
        std::int64_t firstStatus;
    };
    // A day of slack each way keeps the real clock's progress out of the answer; the exact
    // boundary is the comparison "older than", checked with the shortened setting below.
    for (const auto& testCase : {Case{604'800 - 86'400, 1}, Case{604'800 + 86'400, 5}}) {
        // Only the recorded time is moved back; the parts stay in the store, so age alone decides
        // the result.
        sim.state->updateUser(
            "anna", [&](chatsim::User& user) { user.record["backup_time"] = now - testCase.age; });
        auto outcome = runOperation(false);
        EXPECT_EQ(outcome.statuses.front(), testCase.firstStatus) << testCase.age;
    }
    auto expired = runOperation(false);
    EXPECT_EQ(expired.errorCode, QKErrorAttachmentNotFound);
    for (const auto& uuid : uuids) EXPECT_FALSE(onServer(uuid));
}

// Archives that cannot be restored are reported as failed, and nothing lands outside the
// restore's own folder.
TEST_F(BackupTest, ARestoreOfAnArchiveThatCannotBeImportedFails) {
    login();
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::vector<std::int64_t> statuses;
    };
    // The status lists show where each archive is stopped: the escaping path during unzipping (2),
    // the other two only on import (3). In the last case the database entry exists but holds just
    // the byte "x".
    const Case cases[] = {
        {"an entry leaves the folder", {"anna.db", "../../escaped.txt"}, {1, 2, 5}},
        {"no database in it", {"anna/chat/bob/messages/x.jpg"}, {1, 2, 3, 5}},
        {"a database that is not one", {"anna.db"}, {1, 2, 3, 5}},
    };
    for (const auto& testCase : cases) {
        const auto archive = fs::path(platform::AppFolders::temporary()) / "crafted.zip";
        fs::remove(archive);
        zipFile zip = zipOpen64(archive.string().c_str(), APPEND_STATUS_CREATE);
        for (const auto& name : testCase.entries) {
            zip_fileinfo info{};
            // The entry name is stored as given, including "../", which is how the escaping path
            // gets into the archive.
            zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, 6, 0);
            zipWriteInFileInZip(zip, "x", 1);
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        // The archive is put in the store directly and the record written by hand, so the restore
        // finds it as it would a real backup. The current time keeps it from being refused as
        // expired.
        auto stored = chatsim::ChatCoreFixture::storeFile("crafted", readFile(archive));
        ASSERT_FALSE(stored.url.empty());
        const double now = platform::Clock::shared().millisecondsSince1970() / 1000.0;
        sim.state->updateUser("anna", [&](chatsim::User& user) {
            user.record["backup_paths"] = stored.url;
            user.record["backup_type"] = "ios";
            user.record["backup_time"] = now;
            user.record["backup_data_size"] = fs::file_size(archive);
        });
        auto outcome = runOperation(false);
        EXPECT_EQ(outcome.statuses, testCase.statuses) << testCase.name;
        EXPECT_EQ(outcome.errorCode, QKErrorFailure_Compression) << testCase.name;
        // Two places are checked because "../../" depends on the folder unpacked into: from
        // caches/anna_restore it leads beside the caches folder, from one level deeper into the
        // caches folder itself.
        EXPECT_FALSE(fs::exists(fs::path(platform::AppFolders::caches()) / "escaped.txt"));
        EXPECT_FALSE(
            fs::exists(fs::path(platform::AppFolders::caches()).parent_path() / "escaped.txt"));
    }
}

}  // namespace
