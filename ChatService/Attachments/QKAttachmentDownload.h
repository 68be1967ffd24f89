#pragma once

// Fetching a received message's files: on demand (whole attachment or thumbnail, with progress)
// and automatically (picture and video thumbnails, voice recordings), decrypting what the sender
// encrypted, and keeping the bodies' download statuses. Blocks the calling thread.
#include <cstdint>
#include <memory>

#include "ChatService/Attachments/QKAttachmentUpload.h"
#include "ChatService/Base/QKError.h"

class QKMessage;

class QKAttachmentDownload {
public:
    // Sets the status on every body (pictures and videos: the attachment's for a full download,
    // the thumbnail's otherwise; voice and files: the attachment's) and stores the bodies for
    // every status except 0 (downloading).
    static void setDownloadStatus(const std::shared_ptr<QKMessage>& message, bool fullDownload,
                                  std::uint64_t status);

    // On demand: every body's missing file; the first failure (1010 for a file that did not
    // decrypt, which is removed), null when every fetch succeeded.
    static QKErrorPtr fetchMessage(const std::shared_ptr<QKMessage>& message, bool fullDownload,
                                   const QKAttachmentProgress& progress);
    // The automatic download of one queued message; 1010 when a file is missing afterwards,
    // also when decryption yielded nothing.
    static QKErrorPtr downloadQueued(const std::shared_ptr<QKMessage>& message);

    // Decrypts a downloaded file in place; false (and no file) when decryption yields nothing.
    static bool decryptFile(const std::string& path, const std::shared_ptr<QKMessage>& message);
};
