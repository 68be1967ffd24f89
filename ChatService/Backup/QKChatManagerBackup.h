#pragma once

// Backup and restore of the account's chat history (database and attachments) through the chat
// service's file store, with the record of the parts in the account's user record.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Base/QKError.h"
#include "Utility/DNS/XDHttpManager.h"

class QKChatManager;

// The state of the one backup or restore that may run at a time.
struct QKBackupOptions {
    enum Type : int { none = -1, backup = 0, restore = 1 };
    int type = none;
    std::string modelId;
    std::int64_t status = -1;
    XDHttpRequestPtr request;  // the transfer under way, for a cancellation

    static QKBackupOptions initWithBackup(std::string modelId) {
        return {backup, std::move(modelId), 0, nullptr};
    }
    static QKBackupOptions initWithRestore(std::string modelId) {
        return {restore, std::move(modelId), 0, nullptr};
    }
    // The cancelled value of the type (5 backup, 4 restore); none for a plain state.
    std::optional<std::int64_t> cancelledStatus() const;
    // Refused once the status is the cancelled value.
    void setStatus(std::int64_t value);
};

struct QKBackupSettings {
    std::uint64_t partSize = 9'437'184;  // 9 MiB per uploaded part
    double expirySeconds = 604'800;      // a backup older than 7 days is gone
};

// Status values of a backup: 1 preparing, 2 compressing, 3 uploading, 4 saving the record,
// 5 cancelled, 6 failed (with the error), 7 finished. Of a restore: 1 downloading, 2 unzipping,
// 3 importing, 4 cancelled, 5 failed (with the error), 6 finished.
class QKChatManagerBackup : public std::enable_shared_from_this<QKChatManagerBackup> {
public:
    using StatusCompletion = std::function<void(std::int64_t status, const QKErrorPtr& error)>;
    using Progress = std::function<void(float)>;
    using Settings = QKBackupSettings;

    static std::shared_ptr<QKChatManagerBackup> sharedInstance();
    static std::shared_ptr<QKChatManagerBackup> create(std::shared_ptr<QKChatManager> chatManager,
                                                       Settings settings = {});

    // Each runs as one task on the global queue; the completion and the progress are called
    // there. The completion must be given.
    void asyncBackupMessagesWithProgress(Progress progress, StatusCompletion completion);
    void asyncRestoreBackupsWithProgress(Progress progress, StatusCompletion completion);
    // Cancel the running backup or restore while it can still be undone: a backup until its
    // parts are uploaded (none is recorded then), a restore until it starts importing.
    void cancelBackupMessages();
    void cancelRestoreBackups();

private:
    QKChatManagerBackup(std::shared_ptr<QKChatManager> chatManager, Settings settings);
    QKErrorPtr checkBeforeMessagesOption();
    std::int64_t status() const;
    void setStatus(std::int64_t value);
    void setRequest(XDHttpRequestPtr request);
    void cancel(int type, std::int64_t lastCancellableStatus);
    // Runs one backup or restore: refused with `failedStatus` while another is stored; its state
    // is stored while `body` runs and reports through the completion it is given. Before the
    // last report (`failedStatus`, `finishedStatus`, or a cancellation once `body` returned) the
    // state is released and the work folder goes.
    void runStored(QKBackupOptions options, const std::string& workFolder,
                   std::int64_t failedStatus, std::int64_t finishedStatus,
                   const StatusCompletion& completion,
                   const std::function<void(const StatusCompletion& report)>& body);
    void runBackup(const Progress& progress, const StatusCompletion& completion);
    void runRestore(const Progress& progress, const StatusCompletion& completion);
    std::optional<std::vector<std::string>> uploadParts(const std::vector<std::string>& parts,
                                                        std::uint64_t total,
                                                        const Progress& progress,
                                                        QKErrorPtr* error);
    std::optional<std::vector<std::string>> downloadParts(const std::vector<std::string>& paths,
                                                          const std::string& folder,
                                                          std::uint64_t total,
                                                          const Progress& progress,
                                                          QKErrorPtr* error);
    bool importBackups(const std::string& folder);
    static void deleteBackups(const std::vector<std::string>& remotePaths);

    const std::shared_ptr<QKChatManager> chatManager_;
    const Settings settings_;
    mutable std::mutex backupLock_;
    std::optional<QKBackupOptions> backupOptions_;  // guarded by backupLock_
};
