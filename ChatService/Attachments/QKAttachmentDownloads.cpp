/*
 * Decides what to fetch for a message body and limits how many messages are fetched at the same
 * time. The plan functions hold no state: they turn a body into entries, and an entry into the
 * headers of its request. The queue does no network work itself; it hands messages to its starter
 * and relies on a finished call for each started message to free the slot. One mutex guards both
 * the running set and the waiting list, and it is released before the starter runs.
 */
#include "ChatService/Attachments/QKAttachmentDownloads.h"

#include <filesystem>

#include "ChatService/Messages/QKMessageBodies.h"

namespace {

std::string nonEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

bool fileExists(const std::string& path) {
    // The error_code overload keeps exists from throwing; a path that cannot be queried counts as
    // absent.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// Gives no entry unless both the remote and the local path are set. A picture whose own secret is
// not to be used takes the main file's secret and sets the server flag. A video keeps its own
// thumbnail secret whatever useThumbnailSecret says, because isImage is tested first.
template <typename ThumbnailBody>
std::optional<QKDownloadEntry> thumbnailEntry(const ThumbnailBody& body, bool useThumbnailSecret, bool isImage) {
    const std::string remote = nonEmpty(body.thumbnailRemotePath());
    const std::string local = nonEmpty(body.thumbnailLocalPath());
    if (remote.empty() || local.empty()) return std::nullopt;
    QKDownloadEntry entry{remote, local, {}, false};
    const std::string thumbSecret = nonEmpty(body.thumbnailSecretKey());
    if (!isImage) {
        entry.secretKey = thumbSecret;
    } else if (useThumbnailSecret) {
        entry.secretKey = thumbSecret;
    } else {
        entry.isThumbsGeneratedOnServer = true;
        entry.secretKey = nonEmpty(body.secretKey());
    }
    return entry;
}

}  // namespace

// Does not look at the disk, so a thumbnail or recording that is already saved is still listed;
// onDemandEntry makes that check. Plain file bodies fall to the default case and give an empty
// list.
std::vector<QKDownloadEntry> QKAttachmentDownloadPlan::queueEntries(const IQKMessageBody& body,
                                                                    bool isEncryptedOnServer) {
    std::vector<QKDownloadEntry> out;
    switch (body.messageBodyType()) {
        case QKMessageBodyTypeImage:
            if (auto e = thumbnailEntry(static_cast<const QKImageMessageBody&>(body), isEncryptedOnServer, true))
                out.push_back(*e);
            break;
        case QKMessageBodyTypeVideo:
            if (auto e = thumbnailEntry(static_cast<const QKVideoMessageBody&>(body), true, false)) out.push_back(*e);
            break;
        case QKMessageBodyTypeVoice: {
            const auto& voice = static_cast<const IQKFileMessageBody&>(body);
            const std::string remote = nonEmpty(voice.remotePath());
            const std::string local = nonEmpty(voice.localPath());
            if (!remote.empty() && !local.empty()) out.push_back({remote, local, nonEmpty(voice.secretKey()), false});
            break;
        }
        default:
            break;
    }
    return out;
}

std::optional<QKDownloadEntry> QKAttachmentDownloadPlan::onDemandEntry(const IQKMessageBody& body,
                                                                       bool /*isEncryptedOnServer*/,
                                                                       bool fullDownload) {
    const auto type = body.messageBodyType();
    const bool fileBody = type == QKMessageBodyTypeImage || type == QKMessageBodyTypeVideo ||
                          type == QKMessageBodyTypeVoice || type == QKMessageBodyTypeFile;
    // The casts below are static, so body types without a file must leave here first.
    if (!fileBody) return std::nullopt;
    const auto& file = static_cast<const IQKFileMessageBody&>(body);
    if (fullDownload) {
        const std::string remote = nonEmpty(file.remotePath());
        const std::string local = nonEmpty(file.localPath());
        if (remote.empty() || fileExists(local)) return std::nullopt;
        return QKDownloadEntry{remote, local, nonEmpty(file.secretKey()), false};
    }
    std::optional<QKDownloadEntry> entry;
    if (type == QKMessageBodyTypeImage) {
        const auto& image = static_cast<const QKImageMessageBody&>(body);
        // The presence of a thumbnail secret decides here, not the encryption flag, which this
        // function ignores. Without one, the entry asks for the server-made thumbnail with the
        // main secret.
        entry = thumbnailEntry(image, !nonEmpty(image.thumbnailSecretKey()).empty(), true);
    } else if (type == QKMessageBodyTypeVideo) {
        entry = thumbnailEntry(static_cast<const QKVideoMessageBody&>(body), true, false);
    }
    // Voice and plain file bodies have no thumbnail and arrive with an empty entry, so it must be
    // tested before savePath is read.
    if (entry && fileExists(entry->savePath)) return std::nullopt;
    return entry;
}

std::map<std::string, std::string> QKAttachmentDownloadPlan::headers(const QKDownloadEntry& entry,
                                                                     const std::string& token) {
    std::map<std::string, std::string> out;
    if (!token.empty()) out["Authorization"] = token;
    if (!entry.secretKey.empty()) out["share-secret"] = entry.secretKey;
    if (entry.isThumbsGeneratedOnServer) out["thumbnail"] = "true";
    return out;
}

// A limit of 0 is raised to 1; otherwise add would put every message in the waiting list and no
// finished call would ever come to release one.
QKAttachmentDownloadQueue::QKAttachmentDownloadQueue(Starter start, std::size_t limit)
    : start_(std::move(start)), limit_(limit == 0 ? 1 : limit) {}

void QKAttachmentDownloadQueue::add(const MessagePtr& message) {
    if (!message) return;
    {
        std::lock_guard lock(lock_);
        // Messages are compared by pointer, so two objects with the same message id count as two
        // downloads.
        if (downloading_.count(message)) return;
        if (downloading_.size() >= limit_) {
            waiting_.push_back(message);
            return;
        }
        downloading_.insert(message);
    }
    // Called after the lock is released because the starter may call finished at once on this
    // thread, and std::mutex cannot be locked twice by one thread.
    start_(message);
}

void QKAttachmentDownloadQueue::finished(const MessagePtr& message) {
    MessagePtr next;
    {
        std::lock_guard lock(lock_);
        downloading_.erase(message);
        if (!waiting_.empty() && downloading_.size() < limit_) {
            next = waiting_.front();
            waiting_.pop_front();
            // The freed slot is refilled under the same lock, so a concurrent add cannot take it.
            // With limit 11 and one waiting, the count goes from 11 to 10 and back to 11.
            downloading_.insert(next);
        }
    }
    if (next) start_(next);
}

std::size_t QKAttachmentDownloadQueue::downloadingCount() const {
    std::lock_guard lock(lock_);
    return downloading_.size();
}

std::size_t QKAttachmentDownloadQueue::waitingCount() const {
    std::lock_guard lock(lock_);
    return waiting_.size();
}

bool QKAttachmentDownloadQueue::isDownloading(const MessagePtr& message) const {
    std::lock_guard lock(lock_);
    return downloading_.count(message) != 0;
}
