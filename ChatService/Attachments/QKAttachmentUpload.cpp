/*
 * Uploads the files of a message body by body and writes the store's answers back into the bodies.
 * For each body a plan is made first, which may create a re-encoded picture and encrypted copies
 * in the temporary folder; then the thumbnail goes up, then the attachment. The first failure ends
 * the whole run, and what earlier uploads wrote stays in the bodies. The app key and token come
 * from the shared configuration, and requests go through the shared HTTP manager.
 */
#include "ChatService/Attachments/QKAttachmentUpload.h"
#include "Utility/Category/QKImageCategory.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "ChatService/Messages/QKChatCryptor.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/Messages/QKMessageFiles.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"

namespace {

namespace files = platform::files;

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

QKErrorPtr attachmentNotFound() {
    return QKError::errorWithCode(QKErrorAttachmentNotFound, "QKErrorAttachmentNotFound");
}

// Without an app key the result is empty instead of "/chatfiles", so the upload fails with an
// error about its address.
std::string storePath() {
    const std::string app = QKConfigManager::shareManager().urlAppkey();
    return app.empty() ? std::string{} : app + "/chatfiles";
}

}  // namespace

// The caller compares the result with path to learn whether a copy was made that it must remove. A
// source named pic.png becomes upload-pic.png in the temporary folder. The quality also affects
// the size: at 0.6 a picture of 200 by 100 pixels goes up as 120 by 60.
std::string QKAttachmentUpload::pictureUploadCopy(const QKImageMessageBody& body, const std::string& path) {
    platform::Image picture = platform::Image::fromFile(path);
    if (picture.isEmpty()) return path;  // not decodable: sent as it is
    auto image = body.image();
    // Missing image or missing options mean full quality.
    const double quality = image && image->imageOptions() ? image->imageOptions()->compressionQuality() : 1.0;
    const std::string target =
        platform::AppFolders::temporary() + "/upload-" + std::filesystem::path(path).filename().string();
    if (target == path || !saveImage(picture, target, quality)) return path;
    return target;
}

std::string QKAttachmentUpload::encryptedCopy(const std::string& path, const std::shared_ptr<QKMessage>& message) {
    if (path.empty() || !files::exists(path)) return {};
    auto bytes = files::readFile(path);
    if (!bytes) return {};
    auto cipher = QKChatManagerEncryption::chatCryptor()->encryptData(platform::asBytes(*bytes), {message});
    if (!cipher) return {};
    // Its own name, so that a source already in the temporary folder is never overwritten.
    const std::string target =
        platform::AppFolders::temporary() + "/encrypted-" + std::filesystem::path(path).filename().string();
    if (target == path) return {};
    // The write returns an error when it fails, so a true value here means that no usable copy
    // exists.
    if (files::writeFileAtomically(target, platform::bytesToString(*cipher))) return {};
    return target;
}

// There are two kinds of empty result. A plan with empty paths means the body has nothing to
// upload, as for text or a null argument, while nullopt means failure, with the reason in error.
std::optional<QKUploadPlan> QKAttachmentUpload::planForBody(const std::shared_ptr<IQKMessageBody>& body,
                                                            const std::shared_ptr<QKMessage>& message,
                                                            QKErrorPtr* error) {
    QKSetError(error, nullptr);
    QKUploadPlan plan;
    if (!body || !message) return plan;
    const auto type = body->messageBodyType();
    if (type != QKMessageBodyTypeImage && type != QKMessageBodyTypeVideo && type != QKMessageBodyTypeVoice &&
        type != QKMessageBodyTypeFile) {
        return plan;
    }
    const bool encrypt = message->requireEncryption();
    const auto& file = static_cast<const IQKFileMessageBody&>(*body);
    std::string local = orEmpty(file.localPath());
    // Checked before encryption because encryptedCopy reports a missing file only as an empty
    // path, which would read as nothing to upload. Without encryption the path stays in the plan,
    // and the upload itself reports the missing file.
    if (encrypt && (local.empty() || !files::exists(local))) {
        QKSetError(error, attachmentNotFound());
        return std::nullopt;
    }
    // Pictures go up re-encoded from the untouched original, so a resend never compounds it.
    if (type == QKMessageBodyTypeImage && !local.empty() && files::exists(local)) {
        const std::string copy = pictureUploadCopy(static_cast<const QKImageMessageBody&>(*body), local);
        // Only a real copy is listed for removal; when pictureUploadCopy returns the original
        // path, listing it would delete the user's own file.
        if (copy != local) plan.temporaryCopies.push_back(copy);
        local = copy;
    }
    // For an encrypted picture the cipher is made from the re-encoded copy, so pic.png passes
    // through upload-pic.png to encrypted-upload-pic.png.
    plan.attachmentPath = encrypt ? encryptedCopy(local, message) : local;
    std::string thumbnail;
    // A plain picture sends no thumbnail, since the download side can ask the server to make one.
    // The server cannot do that from encrypted bytes, so an encrypted picture brings its own.
    // Videos send their cover in both cases.
    if (type == QKMessageBodyTypeImage && encrypt) {
        thumbnail = orEmpty(static_cast<const QKImageMessageBody&>(*body).thumbnailLocalPath());
    } else if (type == QKMessageBodyTypeVideo) {
        thumbnail = orEmpty(static_cast<const QKVideoMessageBody&>(*body).thumbnailLocalPath());
    }
    if (!thumbnail.empty()) plan.thumbnailPath = encrypt ? encryptedCopy(thumbnail, message) : thumbnail;
    return plan;
}

// The body must be a file body, because it is cast without a check. Only the last entity of the
// answer is used: uri U and uuid 7 give the remote path U/7. When the entities or the uuid are
// missing, it returns false and leaves the body unchanged.
bool QKAttachmentUpload::applyAnswer(IQKMessageBody& body, const platform::Json& answer, bool thumbnail) {
    namespace pj = platform::json;
    const std::string uri = pj::string(answer, "uri").value_or("");
    if (!answer.is_object() || !answer.contains("entities") || !answer["entities"].is_array() ||
        answer["entities"].empty()) {
        return false;
    }
    const auto& entity = answer["entities"].back();
    const std::string uuid = pj::string(entity, "uuid").value_or("");
    const std::string secret = pj::string(entity, "share-secret").value_or("");
    if (uuid.empty()) return false;
    const std::string remote = uri + "/" + uuid;
    auto& file = static_cast<IQKFileMessageBody&>(body);
    if (!thumbnail) {
        file.setUuid(uuid);
        file.setRemotePath(remote);
        file.setSecretKey(secret);
    } else if (body.messageBodyType() == QKMessageBodyTypeImage) {
        auto& image = static_cast<QKImageMessageBody&>(body);
        image.setThumbnailUuid(uuid);
        image.setThumbnailRemotePath(remote);
        image.setThumbnailSecretKey(secret);
    } else if (body.messageBodyType() == QKMessageBodyTypeVideo) {
        auto& video = static_cast<QKVideoMessageBody&>(body);
        video.setThumbnailUuid(uuid);
        video.setThumbnailRemotePath(remote);
        video.setThumbnailSecretKey(secret);
    }
    return true;
}

QKErrorPtr QKAttachmentUpload::uploadMessage(const std::shared_ptr<QKMessage>& message,
                                             const QKAttachmentProgress& progress) {
    if (!message) return nullptr;
    const std::string store = storePath();
    auto& http = XDHttpManager::shareManager();
    for (const auto& body : message->messageBodies()) {
        QKErrorPtr error;
        auto plan = planForBody(body, message, &error);
        if (!plan) return error;
        // Removes the re-encoded picture whenever this pass of the loop ends, be it by continue,
        // by an error return or normally. It is declared after plan and therefore destroyed first,
        // so the path list it refers to is still alive.
        struct Cleanup {
            const std::vector<std::string>& paths;
            ~Cleanup() {
                for (const auto& path : paths) files::removeItem(path);
            }
        } cleanup{plan->temporaryCopies};
        const bool encrypted = message->requireEncryption();
        if (!plan->thumbnailPath.empty()) {
            // The token is read again for each request, not once for the whole message.
            platform::HttpHeaders headers{{"Authorization", QKConfigManager::shareManager().restToken()}};
            auto answer = http.uploadWithApiAfterServerAddress(store, plan->thumbnailPath, headers, nullptr, -1,
                                                               nullptr, nullptr, &error);
            if (!answer) return error ? error : QKError::errorWithCode(QKErrorAttachmentUploadFailure);
            if (encrypted) files::removeItem(plan->thumbnailPath);
            applyAnswer(*body, *answer, true);
        }
        if (plan->attachmentPath.empty()) continue;
        if (progress) progress(0.0f, message, body);
        // Ensures a single closing report. The callback sets it when sent reaches a known total
        // and ignores later calls; if that did not happen, the code after the upload reports 1 on
        // success or 0 on failure.
        std::atomic<bool> finished{false};
        platform::HttpHeaders headers{{"Authorization", QKConfigManager::shareManager().restToken()}};
        auto answer = http.uploadWithApiAfterServerAddress(
            store, plan->attachmentPath, headers, nullptr, -1,
            [&](std::int64_t sent, std::int64_t total) {
                if (finished.load()) return;
                if (sent >= total && total > 0) finished.store(true);
                // An unknown or zero total gives 0 instead of a division by zero; 50 of 200 bytes
                // gives 0.25.
                if (progress) progress(total > 0 ? static_cast<float>(sent) / static_cast<float>(total) : 0.0f,
                                       message, body);
            },
            nullptr, &error);
        if (!finished.load() && progress) progress(answer ? 1.0f : 0.0f, message, body);
        if (!answer) return error ? error : QKError::errorWithCode(QKErrorAttachmentUploadFailure);
        if (encrypted) files::removeItem(plan->attachmentPath);
        applyAnswer(*body, *answer, false);
    }
    return nullptr;
}

void QKChatProgressAdapter::setProgress(float fraction) const {
    // The adapter knows only its message, so listeners get a null body and must allow for it.
    if (progress_) progress_(std::clamp(fraction, 0.0f, 1.0f), message_, nullptr);
}
