#pragma once

// The chat manager's attachment operations: on-demand fetches of a message's attachment or
// thumbnail (blocking, with a listener event, or with a completion), and the automatic download
// queue that the receive pipeline hands every received picture, video and voice message to (at
// most eleven at once), reporting start, progress and end to the chat manager's listeners.
//
// Threads: blocking forms run on the caller's thread; the asynchronous forms and every automatic
// download run on the global background queue. Thread-safe.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ChatService/Attachments/QKAttachmentDownloads.h"
#include "ChatService/Attachments/QKAttachmentUpload.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "ChatService/Base/QKGuarded.h"
#include "ChatService/Base/QKError.h"
#include "Platform/Core/DispatchQueue.h"

class QKChatManager;

class QKChatManagerAttachments : public std::enable_shared_from_this<QKChatManagerAttachments> {
public:
    using QueuePtr = std::shared_ptr<platform::DispatchQueue>;
    using FetchCompletion = std::function<void(const QKMessagePtr& message, const QKErrorPtr& error)>;
    // Runs one automatic download; the default is the attachment download of the bodies.
    using Downloader = std::function<QKErrorPtr(const QKMessagePtr& message)>;

    static std::shared_ptr<QKChatManagerAttachments> create(std::shared_ptr<QKChatManager> chatManager);

    // ---- On demand ----
    // The whole attachment (or only the thumbnail); statuses 0, then 1 or 2 (stored). The error
    // is the first failure of the fetches attempted. A null message gives null and no error.
    QKMessagePtr fetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress, QKErrorPtr* error);
    QKMessagePtr fetchMessageThumbnail(const QKMessagePtr& message, const QKAttachmentProgress& progress,
                                       QKErrorPtr* error);
    // In the background; the end goes to the listeners as didFetchMessage.
    void asyncFetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress);
    // In the background; the end goes only to the completion, on `queue` (main when null).
    void asyncFetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress,
                           FetchCompletion completion, QueuePtr queue);
    // In the background; the end goes to the listeners as didFetchMessageThumbnail.
    void asyncFetchMessageThumbnail(const QKMessagePtr& message, const QKAttachmentProgress& progress);
    void asyncFetchMessageThumbnail(const QKMessagePtr& message, const QKAttachmentProgress& progress,
                                    FetchCompletion completion, QueuePtr queue);

    // ---- Automatic downloads ----
    // Starts the message's download, or queues it while eleven are running.
    void addMessageToDownloadQueue(const QKMessagePtr& message);
    std::size_t downloadingCount() const { return queue_.downloadingCount(); }
    std::size_t waitingCount() const { return queue_.waitingCount(); }

    // The remote address of a file body (picture, video, voice, file) in one form: its escapes
    // decoded as UTF-8, then escaped once again, so an address that came escaped is not escaped
    // twice. Empty for a body without a file or a remote path, or whose escapes are not UTF-8.
    static std::optional<std::string> remoteUrlForMessageBody(const std::shared_ptr<IQKMessageBody>& body);

    // Tests: replaces the download of one queued message.
    void setDownloaderForTesting(Downloader downloader);

private:
    explicit QKChatManagerAttachments(std::shared_ptr<QKChatManager> chatManager);
    // How an on-demand fetch in the background reports its end.
    using FetchEnd = std::function<void(const QKErrorPtr& error)>;
    void fetchInBackground(bool fullDownload, const QKMessagePtr& message, const QKAttachmentProgress& progress,
                           FetchEnd end);
    FetchEnd toListeners(void (QKChatManagerChatDelegate::*event)(const QKMessagePtr&, const QKErrorPtr&),
                         const QKMessagePtr& message);
    static FetchEnd toCompletion(FetchCompletion completion, QueuePtr queue, const QKMessagePtr& message);
    void startDownload(const QKMessagePtr& message);
    void runDownload(const QKMessagePtr& message);

    const std::shared_ptr<QKChatManager> chatManager_;
    QKAttachmentDownloadQueue queue_;
    QKGuarded<Downloader> downloader_;
};
