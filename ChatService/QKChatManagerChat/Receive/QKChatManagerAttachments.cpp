#include "ChatService/QKChatManagerChat/Receive/QKChatManagerAttachments.h"

#include "ChatService/Attachments/QKAttachmentDownload.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/types/QKAsync.h"

std::shared_ptr<QKChatManagerAttachments> QKChatManagerAttachments::create(std::shared_ptr<QKChatManager> chatManager) {
    return std::shared_ptr<QKChatManagerAttachments>(new QKChatManagerAttachments(std::move(chatManager)));
}

QKChatManagerAttachments::QKChatManagerAttachments(std::shared_ptr<QKChatManager> chatManager)
    : chatManager_(std::move(chatManager)),
      queue_([this](const QKMessagePtr& message) { startDownload(message); }),
      downloader_([](const QKMessagePtr& message) { return QKAttachmentDownload::downloadQueued(message); }) {}

QKMessagePtr QKChatManagerAttachments::fetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress,
                                                    QKErrorPtr* error) {
    auto outcome = QKAttachmentDownload::fetchMessage(message, true, progress);
    if (error) *error = outcome;
    return message;
}

QKMessagePtr QKChatManagerAttachments::fetchMessageThumbnail(const QKMessagePtr& message,
                                                             const QKAttachmentProgress& progress, QKErrorPtr* error) {
    auto outcome = QKAttachmentDownload::fetchMessage(message, false, progress);
    if (error) *error = outcome;
    return message;
}

void QKChatManagerAttachments::asyncFetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress) {
    auto self = shared_from_this();
    QKRunInBackground([self, message, progress] {
        QKErrorPtr error;
        self->fetchMessage(message, progress, &error);
        self->chatManager_->delegates().invoke(&QKChatManagerChatDelegate::didFetchMessage, message, error);
    });
}

void QKChatManagerAttachments::asyncFetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress,
                                                 FetchCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunInBackground([self, message, progress, completion = std::move(completion), queue = std::move(queue)] {
        QKErrorPtr error;
        self->fetchMessage(message, progress, &error);
        if (completion) QKCompletionQueue(queue)->async([completion, message, error] { completion(message, error); });
    });
}

void QKChatManagerAttachments::asyncFetchMessageThumbnail(const QKMessagePtr& message,
                                                          const QKAttachmentProgress& progress,
                                                          FetchCompletion completion, QueuePtr queue) {
    auto self = shared_from_this();
    QKRunInBackground([self, message, progress, completion = std::move(completion), queue = std::move(queue)] {
        QKErrorPtr error;
        self->fetchMessageThumbnail(message, progress, &error);
        if (completion) QKCompletionQueue(queue)->async([completion, message, error] { completion(message, error); });
    });
}

void QKChatManagerAttachments::addMessageToDownloadQueue(const QKMessagePtr& message) {
    if (message) queue_.add(message);
}

void QKChatManagerAttachments::setDownloaderForTesting(Downloader downloader) {
    std::lock_guard lock(downloaderLock_);
    downloader_ = std::move(downloader);
}

void QKChatManagerAttachments::startDownload(const QKMessagePtr& message) {
    // The queue calls this outside its lock; the download itself blocks a background thread.
    auto self = shared_from_this();
    QKRunInBackground([self, message] { self->runDownload(message); });
}

void QKChatManagerAttachments::runDownload(const QKMessagePtr& message) {
    auto& delegates = chatManager_->delegates();
    QKErrorPtr error;
    if (!message->messageBodies().empty()) {
        // Listeners told of the start read the bodies as downloading (not stored).
        QKAttachmentDownload::setDownloadStatus(message, false, QKAttachmentDownloading);
        delegates.invoke(&QKChatManagerChatDelegate::didMessageAttachmentsStatusChanged, message, QKErrorPtr());
        Downloader downloader;
        {
            std::lock_guard lock(downloaderLock_);
            downloader = downloader_;
        }
        error = downloader(message);
        if (!error) delegates.invoke(&QKChatManagerChatDelegate::didFetchingMessageAttachments, message, 1.0);
        delegates.invoke(&QKChatManagerChatDelegate::didMessageAttachmentsStatusChanged, message, error);
    }
    queue_.finished(message);
}
