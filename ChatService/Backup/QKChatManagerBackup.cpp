/*
 * Backs an account's database and attachments up to the chat service's file store and restores
 * them from there, on a background thread. Both directions run inside runStored, which admits one
 * operation at a time, keeps its state in backupOptions_ under backupLock_ and removes the work
 * folder at the end. The stored status names the last finished step, while the completion hears
 * the number of the step about to start. Cancelling changes the stored status, and the running
 * code notices it at its next check. The push options carry the record that links a backup to a
 * later restore.
 */
#include "ChatService/Backup/QKChatManagerBackup.h"

#include <filesystem>

#include "ChatService/Backup/QKBackupArchive.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/Base/QKAsync.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kClass = "QKChatManagerBackup";

// Backup statuses.
constexpr std::int64_t kPrepared = 1, kCompressed = 2, kUploaded = 3, kBackupCancelled = 5,
                       kBackupFailed = 6, kBackupFinished = 7;
// This number only goes to the completion. While the record is being saved, the stored status is
// still kUploaded.
constexpr std::int64_t kSavingRecord = 4;
// Restore statuses.
constexpr std::int64_t kDownloaded = 1, kUnzipped = 2, kRestoreCancelled = 4, kRestoreFailed = 5,
                       kRestoreFinished = 6;
// Reported but not stored, like kSavingRecord: during the import the stored status is kUnzipped.
constexpr std::int64_t kImporting = 3;

std::string account() {
    return QKConfigManager::shareManager().loginAccount();
}

platform::HttpHeaders authorization() {
    return {{"Authorization", QKConfigManager::shareManager().restToken()}};
}

// The last path part must stay the account name: backupEntries puts it in front of the entry names
// and importBackups looks for a folder of that name.
std::string attachmentFolder() {
    return platform::AppFolders::library() + "/appdata/" + account();
}
// The file name goes into the archive as it is, and importBackups expects it to be the account
// name plus ".db".
std::string databaseFile() {
    return DXDBManager::databasePathForAccount(platform::AppFolders::library(), account());
}

// Errors are ignored here; a folder that could not be made shows up when the first file in it
// cannot be written.
void recreateFolder(const std::string& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
}

void removeFolder(const std::string& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The separator is added once the text is no longer empty: "a" and "b" give "a,b", a single part
// gives no separator.
std::string join(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : std::string(1, separator)) + part;
    return text;
}

// The backup record and the expiry check both take their time from here, so they agree on seconds:
// 1700000000500 ms become 1700000000.5.
double nowSeconds() {
    return platform::Clock::shared().millisecondsSince1970() / 1000.0;
}

}  // namespace

// The number depends on the direction: 5 is a cancelled backup but a failed restore, so a bare
// status means nothing without the type.
std::optional<std::int64_t> QKBackupOptions::cancelledStatus() const {
    if (type == backup) return kBackupCancelled;
    if (type == restore) return kRestoreCancelled;
    return std::nullopt;
}

void QKBackupOptions::setStatus(std::int64_t value) {
    // A cancellation sticks. If it arrives while the backup is compressing, the later
    // setStatus(kCompressed) changes nothing, and the check after it sees 5 instead of 2 and
    // leaves.
    if (cancelledStatus() == status) return;
    status = value;
}

std::shared_ptr<QKChatManagerBackup> QKChatManagerBackup::sharedInstance() {
    static std::shared_ptr<QKChatManagerBackup> instance = create(QKChatManager::sharedInstance());
    return instance;
}

// The async methods call shared_from_this, which needs an instance owned by a shared_ptr, as this
// one is from the start.
std::shared_ptr<QKChatManagerBackup> QKChatManagerBackup::create(
    std::shared_ptr<QKChatManager> chatManager, Settings settings) {
    return std::shared_ptr<QKChatManagerBackup>(
        new QKChatManagerBackup(std::move(chatManager), settings));
}

QKChatManagerBackup::QKChatManagerBackup(std::shared_ptr<QKChatManager> chatManager,
                                         Settings settings)
    : chatManager_(std::move(chatManager)), settings_(settings) {}

// Null means that an operation may start. The error text names the operation already running, not
// the one being asked for.
QKErrorPtr QKChatManagerBackup::checkBeforeMessagesOption() {
    if (account().empty()) return QKError::errorWithCode(QKErrorNotLogin, "QKErrorServerNotLogin");
    std::lock_guard lock(backupLock_);
    if (!backupOptions_) return nullptr;
    return QKError::errorWithCode(QKErrorTooManyOperations,
                                  backupOptions_->type == QKBackupOptions::restore
                                      ? "QKErrorTooManyOperations_Restore"
                                      : "QKErrorTooManyOperations_Backup");
}

// Without an operation the answer is -1, which matches none of the step numbers.
std::int64_t QKChatManagerBackup::status() const {
    std::lock_guard lock(backupLock_);
    return backupOptions_ ? backupOptions_->status : -1;
}

void QKChatManagerBackup::setStatus(std::int64_t value) {
    std::lock_guard lock(backupLock_);
    if (backupOptions_) backupOptions_->setStatus(value);
}

void QKChatManagerBackup::setRequest(XDHttpRequestPtr request) {
    std::lock_guard lock(backupLock_);
    if (!backupOptions_) return;
    backupOptions_->request = std::move(request);
    // A cancellation that came while the request was being made still stops it.
    if (backupOptions_->status == backupOptions_->cancelledStatus() && backupOptions_->request) {
        backupOptions_->request->cancel();
    }
}

// A request for the other direction, or one that comes too late, is ignored. With kCompressed as
// the limit, stored statuses 0, 1 and 2 can be cancelled; 3 (uploaded) cannot, and an already
// cancelled 5 is left alone.
void QKChatManagerBackup::cancel(int type, std::int64_t lastCancellableStatus) {
    std::lock_guard lock(backupLock_);
    if (!backupOptions_ || backupOptions_->type != type ||
        backupOptions_->status > lastCancellableStatus)
        return;
    backupOptions_->setStatus(*backupOptions_->cancelledStatus());
    if (backupOptions_->request) backupOptions_->request->cancel();
}

// Until the parts are uploaded nothing has been recorded, so the backup can still be undone.
void QKChatManagerBackup::cancelBackupMessages() {
    // The stored status stays kCompressed during the whole upload, so this limit includes the
    // upload itself.
    cancel(QKBackupOptions::backup, kCompressed);
}
// Until the import starts nothing of the account has changed.
void QKChatManagerBackup::cancelRestoreBackups() {
    // Joining and unpacking still run under kDownloaded, so they can be cancelled too; kUnzipped
    // ends that.
    cancel(QKBackupOptions::restore, kDownloaded);
}

// The outcome of a deletion is not looked at, so callers cannot learn from here whether a part is
// really gone. An empty list sends nothing.
void QKChatManagerBackup::deleteBackups(const std::vector<std::string>& remotePaths) {
    for (const auto& path : remotePaths) {
        XDHttpManager::shareManager().httpWithFullPath(path, XDHttpMethodDELETE, authorization(),
                                                       nullptr, -1, 1, nullptr);
    }
}

// ---- Backup ----

void QKChatManagerBackup::asyncBackupMessagesWithProgress(Progress progress,
                                                          StatusCompletion completion) {
    // The captured pointer keeps this object alive until the background run has ended, even if the
    // caller lets go of it.
    auto self = shared_from_this();
    QKRunInBackground([self, progress = std::move(progress), completion = std::move(completion)] {
        self->runBackup(progress, completion);
    });
}

// Frames one run: it refuses a second operation, publishes the options, lets body do the work and
// cleans up. body reports through a wrapped completion; it must report failure or finish last, or
// return without either once it sees a cancellation.
void QKChatManagerBackup::runStored(QKBackupOptions options, const std::string& workFolder,
                                    std::int64_t failedStatus, std::int64_t finishedStatus,
                                    const StatusCompletion& completion,
                                    const std::function<void(const StatusCompletion&)>& body) {
    if (auto failure = checkBeforeMessagesOption()) {
        // The running operation and its work folder are left as they are.
        completion(failedStatus, failure);
        return;
    }
    // Read now, because options is moved away just below.
    const auto cancelled = *options.cancelledStatus();
    {
        std::lock_guard lock(backupLock_);
        backupOptions_ = std::move(options);
    }
    // The run is over before its last report: whoever hears it may start the next run at once,
    // which then is neither refused as a second operation nor loses its work folder to this one.
    bool over = false;
    auto end = [&] {
        over = true;
        {
            std::lock_guard lock(backupLock_);
            backupOptions_.reset();
        }
        removeFolder(workFolder);
    };
    body([&](std::int64_t status, const QKErrorPtr& error) {
        // A final status ends the run before the caller hears of it. Once such a report returns,
        // body must not use the work folder or expect a stored status.
        if (status == failedStatus || status == finishedStatus) end();
        completion(status, error);
    });
    if (over) return;
    // This has to be read before end(), after which status() gives -1.
    const bool wasCancelled = status() == cancelled;
    end();
    // Cancellation is reported from this one place and without an error, so the bodies just return
    // when they notice it.
    if (wasCancelled) completion(cancelled, nullptr);
}

// Each step reports its number, works, stores its status and checks it again. A cancel that came
// meanwhile keeps its own status, so the comparison at the start of the next step fails and the
// body returns.
void QKChatManagerBackup::runBackup(const Progress& progress, const StatusCompletion& completion) {
    const std::string work = platform::AppFolders::caches() + "/" + account() + "_backup";
    runStored(
        QKBackupOptions::initWithBackup("Backup"), work, kBackupFailed, kBackupFinished, completion,
        [&](const StatusCompletion& report) {
            // The previous backup stays recorded and on the server until the new one is recorded.
            std::vector<std::string> previous;
            if (auto options = chatManager_->pushNotificationOptions())
                previous = options->backupParts();
            auto fail = [&](const QKErrorPtr& error) { report(kBackupFailed, error); };

            // The run expects to start at 0; another value here means that it was cancelled before
            // its first step.
            if (status() != 0) return;
            report(kPrepared, nullptr);
            // Archives and parts left over from an interrupted run must not mix with the new ones.
            recreateFolder(work);
            const auto database = databaseFile();
            std::error_code error;
            // backupEntries would silently leave a missing database out, so it is checked here
            // before anything is packed.
            if (!fs::is_regular_file(database, error))
                return fail(QKError::errorWithCode(QKErrorAttachmentNotFound));
            // The write-ahead log goes into the file first, so the copy holds every commit.
            DXDBManager::sharedInstance().checkpoint();
            setStatus(kPrepared);

            if (status() != kPrepared) return;
            report(kCompressed, nullptr);
            char name[64];
            // "%.0f" prints the milliseconds without decimals or exponent, giving for example
            // "anna_1700000000000.zip", which is later cut into "anna_1700000000000_000" and so
            // on.
            std::snprintf(name, sizeof name, "_%.0f.zip",
                          static_cast<double>(platform::Clock::shared().millisecondsSince1970()));
            const std::string archive = work + "/" + account() + name;
            std::optional<std::vector<std::string>> parts;
            // writeArchive cannot be interrupted, so a cancel during packing is noticed here and
            // saves the cutting.
            if (qkbackup::writeArchive(archive,
                                       qkbackup::backupEntries(database, attachmentFolder())) &&
                status() != kBackupCancelled) {
                parts = qkbackup::splitArchive(archive, settings_.partSize,
                                               [this] { return status() == kBackupCancelled; });
            }
            // This must come before the check of parts: splitArchive returns none for a cancel as
            // well, which would otherwise be reported as a compression failure.
            if (status() == kBackupCancelled) return;
            if (!parts || parts->empty()) {
                return fail(QKError::errorWithCode(QKErrorFailure_Compression,
                                                   "QKErrorFailure_Compression"));
            }
            // The size has to be taken before the upload, because uploadParts removes each part it
            // has sent and an uncut archive is its own part.
            const auto total = static_cast<std::uint64_t>(fs::file_size(archive, error));
            setStatus(kCompressed);

            if (status() != kCompressed) return;
            report(kUploaded, nullptr);
            if (progress) progress(0.0f);
            QKErrorPtr uploadError;
            auto remote = uploadParts(*parts, total, progress, &uploadError);
            // A cancelled upload also returns none, with its error cleared, so it has to be told
            // apart from a failure first.
            if (status() == kBackupCancelled) return;
            if (!remote) return fail(uploadError);
            if (progress) progress(1.0f);
            // Storing kUploaded passes the limit of cancelBackupMessages, so later cancel requests
            // are ignored.
            setStatus(kUploaded);

            report(kSavingRecord, nullptr);
            QKPushNotificationOptions record;
            // A restore works from these three values: the paths name the parts in joining order,
            // the size scales the progress and the time decides whether the backup has expired.
            record.backupPaths = join(*remote, ',');
            record.backupDataSize = total;
            record.backupTimeInterval = nowSeconds();
            QKErrorPtr recordError;
            chatManager_->updatePushOptions(record, &recordError);
            if (recordError) {
                deleteBackups(*remote);  // unrecorded parts would only take space
                return fail(recordError);
            }
            // Only now, with the new backup recorded, is the previous one given up.
            deleteBackups(previous);
            setStatus(kBackupFinished);
            report(kBackupFinished, nullptr);
        });
}

// Returns the remote paths in the order of parts, or none. It is all or nothing: if one part fails
// or the run is cancelled, the parts already sent are deleted from the server again.
std::optional<std::vector<std::string>> QKChatManagerBackup::uploadParts(
    const std::vector<std::string>& parts, std::uint64_t total, const Progress& progress,
    QKErrorPtr* error) {
    const std::string destination = QKConfigManager::shareManager().urlAppkey() + "/chatfiles";
    std::vector<std::string> remote;
    std::uint64_t sent = 0;
    for (const auto& part : parts) {
        if (status() == kBackupCancelled) break;
        XDHttpRequestPtr request;
        QKErrorPtr failure;
        auto answer = XDHttpManager::shareManager().uploadWithApiAfterServerAddress(
            destination, part, authorization(), nullptr, -1, nullptr, &request, &failure);
        setRequest(nullptr);
        // This points into answer, so it is valid only for this round of the loop.
        const platform::Json* entities =
            answer && answer->is_object() && answer->contains("entities") ? &(*answer)["entities"]
                                                                          : nullptr;
        // An answer without a "uri" or without entities gives no address to fetch the part from,
        // so it counts as a failure even when the transfer reported no error.
        if (failure || !entities || !entities->is_array() || entities->empty() ||
            !answer->contains("uri")) {
            QKSetError(error,
                       failure ? failure : QKError::errorWithCode(QKErrorServerNotReachable));
            break;
        }
        // The address is the answer's "uri", a slash and the "uuid" of its last entity.
        remote.push_back((*answer)["uri"].get<std::string>() + "/" +
                         entities->back().value("uuid", std::string()));
        std::error_code ignored;
        // The size is read before the part is removed below. Removing parts as they go frees disk
        // space during the upload.
        sent += fs::file_size(part, ignored);
        // Progress moves once per part: 10, 10 and 5 bytes of 25 give 0.4, 0.8 and 1.0. The test
        // for zero guards the division.
        if (progress && total > 0)
            progress(static_cast<float>(static_cast<double>(sent) / static_cast<double>(total)));
        fs::remove(part, ignored);
    }
    // A transfer error that accompanies a cancel is dropped, since the run ends as cancelled and
    // not as failed.
    if (status() == kBackupCancelled) QKSetError(error, nullptr);
    // A cancel after the last part also ends here: the list is complete, but nothing has been
    // recorded yet, so the parts are removed.
    if (remote.size() < parts.size() || status() == kBackupCancelled) {
        deleteBackups(remote);
        return std::nullopt;
    }
    return remote;
}

// ---- Restore ----

void QKChatManagerBackup::asyncRestoreBackupsWithProgress(Progress progress,
                                                          StatusCompletion completion) {
    // As for the backup, the captured pointer keeps the object alive for the whole run.
    auto self = shared_from_this();
    QKRunInBackground([self, progress = std::move(progress), completion = std::move(completion)] {
        self->runRestore(progress, completion);
    });
}

// Looks up the recorded parts, downloads and joins them, unpacks the archive in the work folder
// and imports from there. The account's own files stay untouched until importBackups, so a failure
// before that costs only the work folder.
void QKChatManagerBackup::runRestore(const Progress& progress, const StatusCompletion& completion) {
    const std::string work = platform::AppFolders::caches() + "/" + account() + "_restore";
    runStored(QKBackupOptions::initWithRestore("Restore"), work, kRestoreFailed, kRestoreFinished,
              completion, [&](const StatusCompletion& report) {
                  auto fail = [&](const QKErrorPtr& error) { report(kRestoreFailed, error); };

                  QKErrorPtr readError;
                  QKPushManager::sharedInstance().fetchPushOptionsFromServer(&readError);
                  auto options = chatManager_->pushNotificationOptions();
                  auto paths = options ? options->backupParts() : std::vector<std::string>{};
                  // A record without a time counts as made at 0, so its age is the whole time
                  // since 1970.
                  if (!paths.empty() && nowSeconds() - options->backupTimeInterval.value_or(0) >
                                            settings_.expirySeconds) {
                      // An expired backup is deleted from the server, and the cleared list then
                      // ends the run with the same error as having no backup.
                      deleteBackups(paths);
                      paths.clear();
                  }
                  if (paths.empty()) return fail(QKError::errorWithCode(QKErrorAttachmentNotFound));
                  recreateFolder(work);

                  if (status() != 0) return;
                  report(1, nullptr);
                  if (progress) progress(0.0f);
                  QKErrorPtr downloadError;
                  // Without a recorded size the total is 0 and downloadParts reports no progress;
                  // the caller then hears just 0 and 1.
                  auto files = downloadParts(paths, work, options->backupDataSize.value_or(0),
                                             progress, &downloadError);
                  // Checked before files, because a cancelled download may return none without an
                  // error.
                  if (status() == kRestoreCancelled) return;
                  if (!files) return fail(downloadError);
                  if (progress) progress(1.0f);
                  setStatus(kDownloaded);

                  if (status() != kDownloaded) return;
                  report(2, nullptr);
                  // paths was not empty, so there is at least one file; a single part is already
                  // the whole archive and needs no joining.
                  std::string archive = files->front();
                  if (files->size() > 1) {
                      archive = work + "/" + account() + ".zip";
                      if (!qkbackup::joinParts(*files, archive)) {
                          return fail(QKError::errorWithCode(QKErrorFailure_Compression,
                                                             "QKErrorFailure_Decompression"));
                      }
                  }
                  // Unpacked beside the downloaded parts, never over them.
                  const std::string content = work + "/content";
                  std::string why;
                  if (!qkbackup::extractArchive(archive, content, &why)) {
                      QKLOG_WARN(kClass, "asyncRestoreBackupsWithProgress",
                                 "cannot unpack the backup: " + why);
                      return fail(QKError::errorWithCode(QKErrorFailure_Compression,
                                                         "QKErrorFailure_Decompression"));
                  }
                  // A cancel during joining or unpacking is noticed here, the last point before
                  // the account's files are touched.
                  if (status() == kRestoreCancelled) return;
                  setStatus(kUnzipped);

                  report(kImporting, nullptr);
                  if (!importBackups(content)) {
                      return fail(QKError::errorWithCode(QKErrorFailure_Compression,
                                                         "QKErrorFailure_Decompression"));
                  }
                  setStatus(kRestoreFinished);
                  report(kRestoreFinished, nullptr);
              });
}

// Returns the local files in the order of paths, which joinParts relies on, or none if one is
// missing, because an archive with a gap is useless. Files already fetched are left for runStored
// to remove with the work folder.
std::optional<std::vector<std::string>> QKChatManagerBackup::downloadParts(
    const std::vector<std::string>& paths, const std::string& folder, std::uint64_t total,
    const Progress& progress, QKErrorPtr* error) {
    std::vector<std::string> files;
    std::uint64_t received = 0;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (status() == kRestoreCancelled) break;
        // Local names are the part's position, never a name taken from the record.
        const std::string local = folder + "/part_" + std::to_string(index);
        XDHttpRequestPtr request;
        QKErrorPtr failure;
        const bool ok = XDHttpManager::shareManager().downloadWithFullPath(
            paths[index], local, authorization(), nullptr, -1, nullptr, &request, &failure);
        setRequest(nullptr);
        if (!ok || failure) {
            QKSetError(error,
                       failure ? failure : QKError::errorWithCode(QKErrorServerNotReachable));
            break;
        }
        files.push_back(local);
        std::error_code ignored;
        received += fs::file_size(local, ignored);
        if (progress && total > 0)
            progress(
                static_cast<float>(static_cast<double>(received) / static_cast<double>(total)));
    }
    if (status() == kRestoreCancelled) QKSetError(error, nullptr);
    // Unlike the upload, a cancel after the last part still returns the full list; runRestore
    // checks for it itself.
    if (files.size() < paths.size()) return std::nullopt;
    return files;
}

// Copies missing attachments first and hands the database over last. False can therefore come
// after some attachments were already copied, and those stay.
bool QKChatManagerBackup::importBackups(const std::string& folder) {
    // Both names come from the account logged in now. A backup of "anna" unpacked under "bob" has
    // no folder "bob" and no "bob.db", so nothing is copied and the result is false.
    const fs::path restored = fs::path(folder) / account();
    const fs::path destination = attachmentFolder();
    std::error_code error;
    if (fs::is_directory(restored, error)) {
        for (auto it = fs::recursive_directory_iterator(restored, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
            // The path below the account folder is kept: content/anna/chat/bob/messages/a.jpg goes
            // to appdata/anna/chat/bob/messages/a.jpg.
            const auto target = destination / fs::relative(it->path(), restored, error);
            // Files already there are the user's and stay as they are.
            if (fs::exists(target, error)) continue;
            fs::create_directories(target.parent_path(), error);
            fs::copy_file(it->path(), target, error);
        }
    }
    const auto database = fs::path(folder) / (account() + ".db");
    if (!fs::is_regular_file(database, error)) return false;
    // Catches a cancel that slipped in between the last check in runRestore and its
    // setStatus(kUnzipped), before the database is touched.
    if (status() == kRestoreCancelled) return false;
    return DXDBManager::sharedInstance().importBackupDatabase(database.string());
}
