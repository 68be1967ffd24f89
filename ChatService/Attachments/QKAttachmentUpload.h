#pragma once

// Upload of a message's attachments to the chat service's file store ("<org>/<app>/chatfiles"):
// per body the thumbnail first (video covers; picture thumbnails of encrypted messages), then
// the attachment, encrypted copies when the message asks for encryption. The store's answer
// gives each file its id, URL and share secret, which the body keeps. Blocks the calling thread
// (the send queue); several messages may upload at once.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Base/QKError.h"
#include "Platform/Core/JsonFwd.h"

class QKMessage;
class IQKMessageBody;
class QKImageMessageBody;

// Progress of one body's attachment: a fraction from 0 to 1.
using QKAttachmentProgress =
    std::function<void(float fraction, const std::shared_ptr<QKMessage>&, const std::shared_ptr<IQKMessageBody>&)>;

// What to upload for one body.
struct QKUploadPlan {
    std::string attachmentPath;  // empty: nothing
    std::string thumbnailPath;   // empty: nothing
    std::vector<std::string> temporaryCopies;  // removed once the body's upload ended
};

class QKAttachmentUpload {
public:
    // The plan of a body; encrypted copies are written to the temporary folder. An encrypted
    // message whose attachment file is missing fails with 1010, as an unencrypted one does.
    static std::optional<QKUploadPlan> planForBody(const std::shared_ptr<IQKMessageBody>& body,
                                                   const std::shared_ptr<QKMessage>& message, QKErrorPtr* error);
    // The picture re-encoded at its options' quality into a separate upload copy (the original
    // stays as it is); `path` itself when it cannot be decoded or written.
    static std::string pictureUploadCopy(const QKImageMessageBody& body, const std::string& path);
    // An encrypted copy of `path` in the temporary folder; empty when there is no file.
    static std::string encryptedCopy(const std::string& path, const std::shared_ptr<QKMessage>& message);

    // Uploads every body's files; null when all went up, else the first error (earlier bodies
    // keep what their uploads wrote).
    static QKErrorPtr uploadMessage(const std::shared_ptr<QKMessage>& message, const QKAttachmentProgress& progress);

    // Writes the store's answer into the body: the attachment or the thumbnail fields.
    static bool applyAnswer(IQKMessageBody& body, const platform::Json& answer, bool thumbnail);
};

// Clamps a plain fraction for the chat progress interface and names the adapter's message.
class QKChatProgressAdapter {
public:
    QKChatProgressAdapter(QKAttachmentProgress progress, std::shared_ptr<QKMessage> message)
        : progress_(std::move(progress)), message_(std::move(message)) {}
    void setProgress(float fraction) const;

private:
    QKAttachmentProgress progress_;
    std::shared_ptr<QKMessage> message_;
};
