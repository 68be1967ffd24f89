/*
 * Downloads message attachments on demand or through a queue that limits how many automatic
 * downloads run at once. The background forms of the on-demand fetch share fetchInBackground and
 * differ in the FetchEnd they give it, which reports either to the listeners or to a completion.
 * An automatic download passes from addMessageToDownloadQueue through queue_ to startDownload and
 * then runDownload, which has to hand the message back with finished so that its slot becomes
 * free. Background work holds the object through shared_from_this, so it must be owned by a
 * shared_ptr, as create ensures.
 */
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerAttachments.h"

#include "ChatService/Attachments/QKAttachmentDownload.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/Base/QKAsync.h"
#include "Platform/Core/PercentEncoding.h"

// The constructor is private and out of reach of make_shared, hence the plain new. Handing the
// object to a shared_ptr here is also what makes shared_from_this work later.
std::shared_ptr<QKChatManagerAttachments> QKChatManagerAttachments::create(std::shared_ptr<QKChatManager> chatManager) {
    return std::shared_ptr<QKChatManagerAttachments>(new QKChatManagerAttachments(std::move(chatManager)));
}

// The queue's callback captures the bare this: shared_from_this cannot be used during
// construction, and a stored shared_ptr to the owner would be a cycle that keeps the object alive
// for good.
QKChatManagerAttachments::QKChatManagerAttachments(std::shared_ptr<QKChatManager> chatManager)
    : chatManager_(std::move(chatManager)),
      queue_([this](const QKMessagePtr& message) { startDownload(message); }),
      downloader_(Downloader([](const QKMessagePtr& message) { return QKAttachmentDownload::downloadQueued(message); })) {}

QKMessagePtr QKChatManagerAttachments::fetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress,
                                                    QKErrorPtr* error) {
    auto outcome = QKAttachmentDownload::fetchMessage(message, true, progress);
    // Written on success too, so an error left in the caller's variable by an earlier call is
    // replaced by null.
    if (error) *error = outcome;
    return message;
}

QKMessagePtr QKChatManagerAttachments::fetchMessageThumbnail(const QKMessagePtr& message,
                                                             const QKAttachmentProgress& progress, QKErrorPtr* error) {
    auto outcome = QKAttachmentDownload::fetchMessage(message, false, progress);
    if (error) *error = outcome;
    return message;
}

void QKChatManagerAttachments::fetchInBackground(bool fullDownload, const QKMessagePtr& message,
                                                 const QKAttachmentProgress& progress, FetchEnd end) {
    // Keeps this object alive until the fetch has ended, even if the caller drops its last
    // reference meanwhile.
    auto self = shared_from_this();
    QKRunInBackground([self, fullDownload, message, progress, end = std::move(end)] {
        QKErrorPtr error;
        if (fullDownload) {
            self->fetchMessage(message, progress, &error);
        } else {
            self->fetchMessageThumbnail(message, progress, &error);
        }
        // Runs on the background thread once the blocking fetch has returned, whether it succeeded
        // or failed; moving to another queue is left to the FetchEnd.
        end(error);
    });
}

QKChatManagerAttachments::FetchEnd QKChatManagerAttachments::toListeners(
    void (QKChatManagerChatDelegate::*event)(const QKMessagePtr&, const QKErrorPtr&), const QKMessagePtr& message) {
    // Holds the chat manager and the message rather than this object. The event is a member
    // pointer, so one helper serves both the whole attachment and the thumbnail.
    return [chatManager = chatManager_, event, message](const QKErrorPtr& error) {
        chatManager->delegates().invoke(event, message, error);
    };
}

QKChatManagerAttachments::FetchEnd QKChatManagerAttachments::toCompletion(FetchCompletion completion, QueuePtr queue,
                                                                          const QKMessagePtr& message) {
    // The target queue is settled when the fetch is requested, not when it ends. With an empty
    // completion the fetch still runs and its outcome is dropped.
    return [completion = std::move(completion), queue = QKCompletionQueue(queue), message](const QKErrorPtr& error) {
        if (completion) queue->async([completion, message, error] { completion(message, error); });
    };
}

void QKChatManagerAttachments::asyncFetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress) {
    fetchInBackground(true, message, progress, toListeners(&QKChatManagerChatDelegate::didFetchMessage, message));
}

void QKChatManagerAttachments::asyncFetchMessageThumbnail(const QKMessagePtr& message,
                                                          const QKAttachmentProgress& progress) {
    fetchInBackground(false, message, progress,
                      toListeners(&QKChatManagerChatDelegate::didFetchMessageThumbnail, message));
}

void QKChatManagerAttachments::asyncFetchMessage(const QKMessagePtr& message, const QKAttachmentProgress& progress,
                                                 FetchCompletion completion, QueuePtr queue) {
    fetchInBackground(true, message, progress, toCompletion(std::move(completion), std::move(queue), message));
}

void QKChatManagerAttachments::asyncFetchMessageThumbnail(const QKMessagePtr& message,
                                                          const QKAttachmentProgress& progress,
                                                          FetchCompletion completion, QueuePtr queue) {
    fetchInBackground(false, message, progress, toCompletion(std::move(completion), std::move(queue), message));
}

void QKChatManagerAttachments::addMessageToDownloadQueue(const QKMessagePtr& message) {
    // Null must be stopped here, because runDownload dereferences the message without a check.
    if (message) queue_.add(message);
}

void QKChatManagerAttachments::setDownloaderForTesting(Downloader downloader) {
    downloader_.set(std::move(downloader));
}

void QKChatManagerAttachments::startDownload(const QKMessagePtr& message) {
    // The queue calls this outside its lock; the download itself blocks a background thread.
    auto self = shared_from_this();
    QKRunInBackground([self, message] { self->runDownload(message); });
}

// Blocks its thread for the whole download. Success gives the listeners a status event without
// error, progress 1.0 and a second status event without error; failure gives the first status
// event and then one with the error. A message without bodies gives no event.
void QKChatManagerAttachments::runDownload(const QKMessagePtr& message) {
    auto& delegates = chatManager_->delegates();
    QKErrorPtr error;
    if (!message->messageBodies().empty()) {
        // Listeners told of the start read the bodies as downloading (not stored).
        QKAttachmentDownload::setDownloadStatus(message, false, QKAttachmentDownloading);
        delegates.invoke(&QKChatManagerChatDelegate::didMessageAttachmentsStatusChanged, message, QKErrorPtr());
        error = downloader_.get()(message);
        if (!error) delegates.invoke(&QKChatManagerChatDelegate::didFetchingMessageAttachments, message, 1.0);
        delegates.invoke(&QKChatManagerChatDelegate::didMessageAttachmentsStatusChanged, message, error);
    }
    // Reached after success, after failure and for a message without bodies. A path that skipped
    // it would leave the message counted as downloading and its slot taken.
    queue_.finished(message);
}

std::optional<std::string> QKChatManagerAttachments::remoteUrlForMessageBody(const std::shared_ptr<IQKMessageBody>& body) {
    // The cast gives null both for a null body and for a body that carries no file, so one test
    // covers the two.
    const auto file = std::dynamic_pointer_cast<IQKFileMessageBody>(body);
    if (!file || !file->remotePath()) return std::nullopt;
    // Decoding first brings both spellings together: "a b.jpg" stays as it is and "a%20b.jpg"
    // becomes "a b.jpg", so both end as "a%20b.jpg". A malformed escape such as "%zz" ends here
    // with no address.
    const auto decoded = platform::percentDecode(*file->remotePath());
    if (!decoded) return std::nullopt;
    // What may stand in an address as it is ("#" too, for a fragment); "%" and every other byte
    // is escaped.
    static const auto allowed = platform::PercentAllowedSet::urlQueryAllowed().adding("#");
    return platform::percentEncode(*decoded, allowed);
}
