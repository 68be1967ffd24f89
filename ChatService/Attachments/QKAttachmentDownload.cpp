/*
 * Downloads the files of a message's bodies, decrypts them when the message is marked as
 * encrypted, and records the outcome as the bodies' status. fetchMessage and downloadQueued both
 * mark the bodies as downloading, ask QKAttachmentDownloadPlan which files to get, pass each entry
 * through fetchEntry and end with a succeeded or failed status. They differ on failure:
 * fetchMessage goes on with the remaining bodies, while downloadQueued stops at the first one and,
 * when all transfers went well, still checks that the needed files exist.
 */
#include "ChatService/Attachments/QKAttachmentDownload.h"

#include "ChatService/Attachments/QKAttachmentDownloads.h"
#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Net/HttpClient.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"

namespace {

namespace files = platform::files;

bool fetch(const QKDownloadEntry& entry, const XDHttpProgress& progress, QKErrorPtr* error) {
    platform::HttpHeaders headers;
    // The token is read anew for each entry, so one that changes between two files of a message is
    // picked up.
    for (const auto& [name, value] : QKAttachmentDownloadPlan::headers(entry, QKConfigManager::shareManager().restToken()))
        headers.emplace_back(name, value);
    return XDHttpManager::shareManager().downloadWithFullPath(entry.downloadPath, entry.savePath, headers, nullptr, -1,
                                                             progress, nullptr, error);
}

// The file an automatic download must leave behind for a body; empty for bodies without one.
std::optional<std::string> requiredFile(const IQKMessageBody& body) {
    // An unset path becomes the empty text, which downloadQueued counts as a missing file; a null
    // optional instead means that the body needs no file and is skipped there.
    switch (body.messageBodyType()) {
        case QKMessageBodyTypeImage:
            return static_cast<const QKImageMessageBody&>(body).thumbnailLocalPath().value_or("");
        case QKMessageBodyTypeVideo:
            return static_cast<const QKVideoMessageBody&>(body).thumbnailLocalPath().value_or("");
        case QKMessageBodyTypeVoice:
        case QKMessageBodyTypeFile:
            return static_cast<const IQKFileMessageBody&>(body).localPath().value_or("");
        default:
            return std::nullopt;
    }
}

QKErrorPtr attachmentNotFound() {
    return QKError::errorWithCode(QKErrorAttachmentNotFound, "QKErrorAttachmentNotFound");
}

// One entry: the transfer, then the decryption in place of what the sender encrypted. A file that
// does not decrypt is gone afterwards (decryptFile removes it), and the entry failed with 1010.
bool fetchEntry(const QKDownloadEntry& entry, const std::shared_ptr<QKMessage>& message,
                const XDHttpProgress& progress, QKErrorPtr* error) {
    if (!fetch(entry, progress, error)) {
        // Fills in an error when the transfer gave none, because a null error handed on to the
        // caller would read as success.
        if (error && !*error) *error = attachmentNotFound();
        return false;
    }
    if (message->isEncryptedOnServer() && !QKAttachmentDownload::decryptFile(entry.savePath, message)) {
        QKSetError(error, attachmentNotFound());
        return false;
    }
    return true;
}

}  // namespace

void QKAttachmentDownload::setDownloadStatus(const std::shared_ptr<QKMessage>& message, bool fullDownload,
                                             std::uint64_t status) {
    if (!message) return;
    for (const auto& body : message->messageBodies()) {
        switch (body->messageBodyType()) {
            case QKMessageBodyTypeImage: {
                auto& image = static_cast<QKImageMessageBody&>(*body);
                // The picture and its thumbnail have separate states, so fetching one leaves the
                // state of the other as it was.
                fullDownload ? image.setAttachmentDownloadStatus(status) : image.setThumbnailDownloadStatus(status);
                break;
            }
            case QKMessageBodyTypeVideo: {
                auto& video = static_cast<QKVideoMessageBody&>(*body);
                fullDownload ? video.setAttachmentDownloadStatus(status) : video.setThumbnailDownloadStatus(status);
                break;
            }
            case QKMessageBodyTypeVoice:
            case QKMessageBodyTypeFile:
                static_cast<IQKFileMessageBody&>(*body).setAttachmentDownloadStatus(status);
                break;
            default:
                break;
        }
    }
    // Done after the loop, so one store covers all the bodies.
    if (status != QKAttachmentDownloading) message->updateMessageBodiesToDB();
}

bool QKAttachmentDownload::decryptFile(const std::string& path, const std::shared_ptr<QKMessage>& message) {
    auto bytes = files::readFile(path);
    if (!bytes) return false;
    auto plain = QKChatManagerEncryption::chatCryptor()->decryptData(platform::asBytes(*bytes), {message});
    // Removed before the result is looked at: otherwise a failed decryption would leave the
    // encrypted bytes at this path, where the existence check in downloadQueued would take them
    // for the finished file.
    files::removeItem(path);
    if (!plain || plain->empty()) return false;
    return !files::writeFileAtomically(path, platform::bytesToString(*plain));
}

QKErrorPtr QKAttachmentDownload::fetchMessage(const std::shared_ptr<QKMessage>& message, bool fullDownload,
                                              const QKAttachmentProgress& progress) {
    // A message with nothing to fetch counts as success, and no status is touched.
    if (!message || message->messageBodies().empty()) return nullptr;
    setDownloadStatus(message, fullDownload, QKAttachmentDownloading);
    QKErrorPtr failure;  // the first body that failed; a later success does not hide it
    for (const auto& body : message->messageBodies()) {
        auto entry = QKAttachmentDownloadPlan::onDemandEntry(*body, message->isEncryptedOnServer(), fullDownload);
        // A body without an entry, such as one whose file is already there, reports no progress
        // and cannot fail the message.
        if (!entry) continue;
        QKErrorPtr error;
        const bool ok = fetchEntry(
            *entry, message,
            [&](std::int64_t received, std::int64_t total) {
                if (progress) {
                    // Without a positive total the share is reported as 0 instead of dividing by
                    // it; 50 of 200 bytes gives 0.25.
                    progress(total > 0 ? static_cast<float>(received) / static_cast<float>(total) : 0.0f, message,
                             body);
                }
            },
            &error);
        // Sent after the decryption, so a transfer that reached 1 but does not decrypt ends with a
        // report of 0.
        if (progress) progress(ok ? 1.0f : 0.0f, message, body);
        if (!ok && !failure) failure = error;
    }
    // One status goes to all bodies: if one of two fails, both are marked as failed, even the one
    // whose file arrived.
    setDownloadStatus(message, fullDownload, failure ? QKAttachmentDownloadFailed : QKAttachmentDownloadSucceeded);
    return failure;
}

QKErrorPtr QKAttachmentDownload::downloadQueued(const std::shared_ptr<QKMessage>& message) {
    if (!message || message->messageBodies().empty()) return nullptr;
    // The false selects the thumbnail's state for pictures and videos; voice and file bodies have
    // just the one state.
    setDownloadStatus(message, false, QKAttachmentDownloading);
    for (const auto& body : message->messageBodies()) {
        for (const auto& entry : QKAttachmentDownloadPlan::queueEntries(*body, message->isEncryptedOnServer())) {
            QKErrorPtr error;
            if (!fetchEntry(entry, message, nullptr, &error)) {
                setDownloadStatus(message, false, QKAttachmentDownloadFailed);
                // Later entries are not tried, and files already fetched for earlier ones stay on
                // disk.
                return error;
            }
        }
    }
    // Successful transfers alone are not enough, since a body can need a file that was never
    // queued. A picture beside a file body shows this: the thumbnail arrives, the file is not
    // fetched automatically, and the message fails unless that file is already on disk.
    for (const auto& body : message->messageBodies()) {
        auto file = requiredFile(*body);
        if (file && (file->empty() || !files::exists(*file))) {
            setDownloadStatus(message, false, QKAttachmentDownloadFailed);
            return attachmentNotFound();
        }
    }
    setDownloadStatus(message, false, QKAttachmentDownloadSucceeded);
    return nullptr;
}
