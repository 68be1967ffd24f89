/*
 * Sends chat messages and blocks a thread for each one until the server acknowledges it, the wait
 * runs out or the session ends. The public send and resend methods prepare the message, then pass
 * it through one of three forms (blocking, listener, callback) to sendPreparedMessage. That method
 * registers a semaphore and a status in waitingSends_ under the chat id; the stream events look
 * the entry up, change the status and signal. Server ids and errors that arrive too early are kept
 * apart under midLock_ until the sending thread collects them. Conversation calls are passed on to
 * the conversation manager.
 */
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/internal/QKChatXmppEvents.h"

#include <algorithm>

#include "ChatService/Attachments/QKAttachmentUpload.h"
#include "ChatService/Conversations/QKConversationManager.h"
#include "ChatService/Messages/QKMessageFiles.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "ChatService/Messages/QKMessagePool.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManagerChat/QKMessageSendBuffer.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"
#include "ChatService/Stanzas/QKChatTransport.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Text.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

// Hands the conversation manager's events to the chat manager's listeners, once.
class QKConversationEventBridge : public QKConversationManagerDelegate {
public:
    // The reference is weak, so a bridge registered with the conversation manager does not keep
    // the chat manager alive; events that come after it has gone are dropped.
    explicit QKConversationEventBridge(std::weak_ptr<QKChatManager> chatManager)
        : chatManager_(std::move(chatManager)) {}
    void didUpdateConversationList(const std::vector<QKConversationPtr>& conversationList) override {
        if (auto chatManager = chatManager_.lock()) {
            chatManager->delegates().invoke(&QKChatManagerChatDelegate::didUpdateConversationList, conversationList);
        }
    }
    void didUnreadMessagesCountChanged() override {
        if (auto chatManager = chatManager_.lock()) {
            chatManager->delegates().invoke(&QKChatManagerChatDelegate::didUnreadMessagesCountChanged);
        }
    }

private:
    std::weak_ptr<QKChatManager> chatManager_;
};

namespace {
constexpr const char* kClass = "QKChatManager";

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

std::int64_t nowMilliseconds() {
    // Adding 0.5 before the cast, which cuts off the fraction, rounds to the nearest millisecond:
    // 12.3456 s gives 12345.6, then 12346.1, then 12346.
    return static_cast<std::int64_t>(platform::Clock::shared().secondsSince1970() * 1000.0 + 0.5);
}

platform::Clock::Duration secondsSetting(std::string_view name, double fallback) {
    double seconds = platform::DeploymentSettings::number(name).value_or(fallback);
    // Written as a negated comparison so that NaN falls back too, along with zero and negative
    // values; a plain "seconds <= 0" would let NaN through to the cast.
    if (!(seconds > 0)) seconds = fallback;
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds));
}

QKErrorPtr errorWithKey(int code, std::string_view key) { return QKError::errorWithCode(code, key); }

// Moves one chat object's file into the chatter's folder (unless it is there already).
void adjustChatFile(IQKChatFile* file, const std::string& folder) {
    // Callers pass null for an absent image or thumbnail and for a chat object that is not a file.
    if (file == nullptr) return;
    auto localPath = file->localPath();
    // The folder is looked for anywhere in the path, so a file in a subfolder of it also counts as
    // in place. Without this check the code below would delete a file that is already its own
    // target.
    if (!localPath || localPath->find(folder) != std::string::npos) return;
    if (!platform::files::exists(*localPath)) return;
    // The file name is kept: with the folder /data/bob, the file /tmp/a.jpg becomes
    // /data/bob/a.jpg.
    std::string target = folder + "/" + QKMessageFiles::lastPathComponent(*localPath);
    // A file of the same name that is already in the folder is replaced by the one being sent.
    if (platform::files::exists(target)) platform::files::removeItem(target);
    // The result is an error value, so it tests true when the move failed.
    auto moved = platform::files::moveItem(*localPath, target);
    if (moved) QKLOG_WARN(kClass, "_adjustMessageDirectoryForSendMessage", "move failed: " + moved.message());
    file->setLocalPath(target);
}

// Whether an error stanza speaks for the chat service (no sender, or one of its domains) or for
// the message's recipient: the user it went to, or its room.
bool comesFromServerOrRecipient(const std::string& fromBareJid, const QKMessage& message,
                                const QKUsernameConverter& names) {
    if (fromBareJid.empty()) return true;
    auto sender = XMPPJID::parse(fromBareJid);
    // A sender that is given but cannot be parsed is refused, unlike a missing one.
    if (!sender) return false;
    const auto config = QKConfigManager::shareManager().sdkConfig();
    const std::string domain = platform::lowercased(sender->domain());
    const bool userDomain = domain == platform::lowercased(config.chatDomain);
    const bool roomDomain = domain == platform::lowercased(config.groupDomain);
    // An address without a user part is the service itself, and either domain will do whatever the
    // message type is.
    if (sender->user().empty()) return userDomain || roomDomain;
    // With a user part the domain must fit the message: the user domain for a one-to-one chat, the
    // group domain for all other types. A user's error about a room message stops here.
    if (!(message.messageType() == QKMessageTypeChat ? userDomain : roomDomain)) return false;
    // The JID is turned back into a chatter name before comparing, since the message's receiver is
    // stored in that form. Case is ignored on both sides.
    return platform::lowercased(names.key2Chatter(fromBareJid)) == platform::lowercased(message.to().value_or(""));
}

void logError(const char* operation, const QKErrorPtr& error) {
    QKLOG_ERROR(kClass, operation, std::string(kClass) + "::" + operation + " -- error:" +
                                       (error ? error->description() : std::string()));
}
}  // namespace

// ---- Creation ----

QKChatManagerChat::Settings QKChatManagerChat::Settings::fromDeployment() {
    Settings settings;
    // Limits how long a message is parked in the send buffer while the stream is down.
    settings.parkingTimeout = secondsSetting("chat.waits.sendParkingSeconds", 60.0);
    // Applies to each attempt on its own. With the default, a send woken by a reconnect after 100
    // s may wait 120 s more for its second attempt, 220 s in all.
    settings.ackTimeout = secondsSetting("chat.waits.sendAckSeconds", 120.0);
    return settings;
}

std::shared_ptr<QKChatManagerChat> QKChatManagerChat::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<QKChatManagerChat>* instance = nullptr;
    std::call_once(once, [] {
        // The holder is allocated on the heap and not deleted, so no static destructor takes the
        // instance away at program exit while a sending thread still uses it. The login hooks are
        // installed here and not in create, so an instance made through create alone does not
        // react to login, log-off or reconnect until installLoginHooks is called.
        instance = new std::shared_ptr<QKChatManagerChat>(
            create(QKChatManager::sharedInstance(), Settings::fromDeployment(), QKConversationManager::sharedInstance()));
        (*instance)->installLoginHooks(qkLibraryKey());
        (*instance)->chatManager()->setChat(*instance, qkLibraryKey());
    });
    return *instance;
}

std::shared_ptr<QKChatManagerChat> QKChatManagerChat::create(std::shared_ptr<QKChatManager> chatManager,
                                                             Settings settings,
                                                             std::shared_ptr<QKConversationManager> conversationManager) {
    if (!conversationManager) conversationManager = QKConversationManager::sharedInstance();
    // The object must be owned by a shared_ptr before use, because the asynchronous forms call
    // shared_from_this and the hooks call weak_from_this; inside the constructor neither would
    // work.
    auto chat = std::make_shared<QKChatManagerChat>(std::move(chatManager), settings, std::move(conversationManager));
    chat->sendBuffer_->activeWithChatManager(chat->chatManager_);
    chat->conversationBridge_ = std::make_shared<QKConversationEventBridge>(chat->chatManager_);
    // Its own serial queue keeps the events in order without waiting on the main thread.
    chat->conversationManager_->addDelegate(chat->conversationBridge_,
                                            platform::DispatchQueue::create("chat.conversationEvents"));
    return chat;
}

QKChatManagerChat::QKChatManagerChat(std::shared_ptr<QKChatManager> chatManager, Settings settings,
                                     std::shared_ptr<QKConversationManager> conversationManager)
    : chatManager_(std::move(chatManager)),
      settings_(settings),
      conversationManager_(std::move(conversationManager)),
      sendBuffer_(QKMessageSendBuffer::create()),
      xmppEvents_(std::make_unique<XmppEvents>(*this)) {
    // Reads the members, not the parameters, which have been moved from by now.
    receive_ = QKChatManagerReceive::create(chatManager_, conversationManager_);
}

QKChatManagerChat::~QKChatManagerChat() {
    // The bridge is set by create, not by the constructor, so it can be missing here. It is taken
    // off the conversation manager first, so that a manager that outlives this object is not left
    // with its delegate.
    if (conversationBridge_) conversationManager_->removeDelegate(conversationBridge_.get());
    if (chatManager_) chatManager_->removeDelegate(sendBuffer_.get());
    sendBuffer_->clearAllBuffer();
}

QKMessageSendBuffer& QKChatManagerChat::sendBuffer(QKLibraryKey) { return *sendBuffer_; }
QKChatManagerReceive& QKChatManagerChat::receive(QKLibraryKey) { return *receive_; }

void QKChatManagerChat::setTransport(std::shared_ptr<QKChatTransport> transport, QKLibraryKey) {
    // The receiving part gets its copy first; the move on the next line empties the parameter.
    receive_->setTransport(transport);
    transport_.set(std::move(transport));
}

// The caller gets its own reference, so a transport that is replaced during a send stays alive
// until that send lets go of it.
std::shared_ptr<QKChatTransport> QKChatManagerChat::transport() const { return transport_.get(); }

QKChatManagerAttachments& QKChatManagerChat::attachments() { return receive_->attachments(); }

bool QKChatManagerChat::streamConnected() const {
    // One reference is taken and used for both checks, so a transport swapped in between cannot
    // lead to a null call. The answer can be out of date at once, which is why the send asks again
    // after each step that may take long.
    auto stream = transport();
    return stream && stream->isConnected();
}

void QKChatManagerChat::installLoginHooks(QKLibraryKey) {
    // The chat manager keeps these hooks, so they hold a weak reference; a strong one would tie
    // the two objects together in a cycle.
    std::weak_ptr<QKChatManagerChat> weak = weak_from_this();
    // This is a copy: three hooks are wrapped, the others stay as they were, and the whole set is
    // put back at the end. Each wrapper does this object's work first and then calls the hook it
    // replaced, if there was one. Calling the method twice would therefore do the work twice.
    auto hooks = chatManager_->loginHooks();
    auto previousLoad = hooks.loadData;
    hooks.loadData = [weak, previousLoad](const std::string& account) {
        if (auto self = weak.lock()) self->conversationManager_->loadAllConversationsFromDatabaseWithAppend2Chat(true);
        if (previousLoad) previousLoad(account);
    };
    auto previousClear = hooks.clearMemoryInfo;
    hooks.clearMemoryInfo = [weak, previousClear] {
        if (auto self = weak.lock()) self->clearMemoryInfo();
        if (previousClear) previousClear();
    };
    auto previousReconnect = hooks.handleReconnect;
    hooks.handleReconnect = [weak, previousReconnect] {
        if (auto self = weak.lock()) self->reconnect();
        if (previousReconnect) previousReconnect();
    };
    chatManager_->setLoginHooks(std::move(hooks), qkLibraryKey());
}

void QKChatManagerChat::clearMemoryInfo() {
    // Messages are marked failed before the waiting threads are woken. This method does not wait
    // for those threads: each one wakes later, finds no acknowledgement and leaves
    // sendPreparedMessage through its time-out branch.
    changeAllDeliveringMessageToFailed();
    sendBuffer_->clearAllBuffer();
    endWaitingSends();
    conversationManager_->clearConversations();
    receive_->resetOfflineMessageBuffer();
}

void QKChatManagerChat::reconnect() {
    std::weak_ptr<QKChatManagerChat> weak = weak_from_this();
    // The sends still waiting are woken from the callback, so the receiving part decides when in
    // its reconnect pass they make their second attempt.
    receive_->reconnectPass([weak] {
        if (auto self = weak.lock()) self->resendMessagesIfNecessary();
    });
}

// ---- Preparation ----

std::int64_t QKChatManagerChat::conversationTypeFromMessageType(std::int64_t messageType) {
    return QKConversationManager::conversationTypeFromMessageType(messageType);
}

// Moves the files of image, video, voice and file bodies into the receiver's folder and updates
// their local paths. The message is changed in place and the same pointer comes back; other bodies
// are left alone.
QKMessagePtr QKChatManagerChat::adjustMessageDirectoryForSendMessage(const QKMessagePtr& message) {
    if (!message) return message;
    auto folder = QKMessageFiles::chatterDir(message->to().value_or(""));
    // Without a folder for the chatter the files stay where they are and the send goes on.
    if (!folder) return message;
    for (const auto& body : message->messageBodies()) {
        if (!body) continue;
        switch (body->messageBodyType()) {
            case QKMessageBodyTypeImage: {
                auto* image = static_cast<QKImageMessageBody*>(body.get());
                adjustChatFile(image->image().get(), *folder);
                adjustChatFile(image->thumbnailImage().get(), *folder);
                break;
            }
            case QKMessageBodyTypeVideo:
            case QKMessageBodyTypeVoice:
            case QKMessageBodyTypeFile:
                // The cast gives null when the chat object is not a file, and adjustChatFile
                // ignores null.
                adjustChatFile(dynamic_cast<IQKChatFile*>(body->chatObject().get()), *folder);
                break;
            default:
                break;
        }
    }
    return message;
}

QKMessagePtr QKChatManagerChat::formattedMessageBeforeSend(const QKMessagePtr& message, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    // A null message is returned without an error, so the forms carry on to sendPreparedMessage,
    // and that is where the invalid-message error is raised.
    if (!message) return nullptr;
    const std::string account = platform::lowercased(loginAccount());
    // Checked before the message is touched, so a caller who is not logged in gets it back
    // unchanged.
    if (account.empty()) {
        QKSetError(error, errorWithKey(QKErrorNotLogin, "QKErrorServerNotLogin"));
        return message;
    }
    message->setDeliveryState(QKMessageDeliveryStatePending);
    message->setFrom(account);
    // The lower-case name becomes both receiver and conversation key, so messages to "Bob" and
    // "bob" end up in one conversation.
    const std::string receiver = platform::lowercased(message->to().value_or(""));
    message->setTo(receiver);
    message->setConversationChatter(receiver);
    // Set on the first send only; formattedMessageBeforeResend keeps the time the message already
    // has.
    message->setTimestamp(nowMilliseconds());
    message->setIsRead(true);
    // In a group the conversation is the room, so the author has to be recorded separately.
    if (message->messageType() != QKMessageTypeChat) message->setGroupSenderName(account);

    // What the sender has is there already: nothing to download.
    for (const auto& body : message->messageBodies()) {
        if (!body) continue;
        switch (body->messageBodyType()) {
            case QKMessageBodyTypeImage: {
                auto* image = static_cast<QKImageMessageBody*>(body.get());
                image->setAttachmentDownloadStatus(QKAttachmentDownloadSucceeded);
                image->setThumbnailDownloadStatus(QKAttachmentDownloadSucceeded);
                break;
            }
            case QKMessageBodyTypeVideo: {
                auto* video = static_cast<QKVideoMessageBody*>(body.get());
                video->setAttachmentDownloadStatus(QKAttachmentDownloadSucceeded);
                video->setThumbnailDownloadStatus(QKAttachmentDownloadSucceeded);
                break;
            }
            case QKMessageBodyTypeVoice:
            case QKMessageBodyTypeFile:
                static_cast<IQKFileMessageBody*>(body.get())->setAttachmentDownloadStatus(QKAttachmentDownloadSucceeded);
                break;
            default:
                break;
        }
    }

    // Commands are neither stored nor shown in a conversation.
    if (!QKChatManagerReceive::didContainsCommandInMessage(message)) {
        auto conversation = conversationManager_->conversationForChatter(
            receiver, conversationTypeFromMessageType(message->messageType()), true);
        // Done before the insert, so the message enters the conversation with its files' final
        // paths. A command message skips this move along with the insert.
        adjustMessageDirectoryForSendMessage(message);
        if (conversation) conversation->internal()->insertMessage(message, true);
    }
    // The message is inserted as pending and becomes delivering only afterwards.
    message->setDeliveryState(QKMessageDeliveryStateDelivering);
    return message;
}

// A lighter preparation for a message that has been through a send before: receiver, conversation
// and timestamp stay as they are and nothing is inserted again, which would add the message to its
// conversation a second time.
QKMessagePtr QKChatManagerChat::formattedMessageBeforeResend(const QKMessagePtr& message, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (!message) return nullptr;
    const std::string account = loginAccount();
    if (account.empty()) {
        QKSetError(error, errorWithKey(QKErrorNotLogin, "QKErrorServerNotLogin"));
        return message;
    }
    message->setFrom(account);
    message->setDeliveryState(QKMessageDeliveryStateDelivering);
    message->setIsRead(true);
    // Files may have been given new paths since the first send; those already in the folder are
    // skipped.
    adjustMessageDirectoryForSendMessage(message);
    return message;
}

// ---- The send ----

int QKChatManagerChat::sendStatus(const std::string& chatId) const {
    std::lock_guard lock(chatStatusLock_);
    auto found = waitingSends_.find(chatId);
    // Zero has two meanings: no entry for this id, or an entry that is registered but not yet on
    // its first attempt.
    return found == waitingSends_.end() ? 0 : found->second.status;
}

void QKChatManagerChat::setSendStatus(const std::string& chatId, int status) {
    std::lock_guard lock(chatStatusLock_);
    auto found = waitingSends_.find(chatId);
    // A missing entry is not created, because nobody would be waiting on it.
    if (found != waitingSends_.end()) found->second.status = status;
}

// Compares and sets under one lock and returns the status found before the change. If the caller
// expects kFirstAttempt but the entry says kAcknowledged, kAcknowledged is returned and stays in
// place. An unknown id gives 0.
int QKChatManagerChat::exchangeSendStatus(const std::string& chatId, int expected, int desired) {
    std::lock_guard lock(chatStatusLock_);
    auto found = waitingSends_.find(chatId);
    if (found == waitingSends_.end()) return 0;
    const int status = found->second.status;
    if (status == expected) found->second.status = desired;
    return status;
}

std::size_t QKChatManagerChat::waitingSendCount() const {
    std::lock_guard lock(chatStatusLock_);
    return waitingSends_.size();
}

bool QKChatManagerChat::waitForAck(const std::shared_ptr<platform::DispatchSemaphore>& semaphore) {
    // True means only that the semaphore was signalled, by an acknowledgement, a reconnect or a
    // log-off; the caller must read the status to learn which. A signal given before the wait
    // starts is counted and not lost.
    return semaphore->waitFor(settings_.ackTimeout);
}

// Runs the whole send on the calling thread: park while offline, upload, register, transmit, wait,
// then settle state and ids. On the last path the return value is that of the row update, also for
// a message that timed out, so the forms go by the error and not by the result.
bool QKChatManagerChat::sendPreparedMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress,
                                          QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (!message) {
        QKSetError(error, QKError::errorWithCode(QKErrorMessageInvalidNULL));
        QKLOG_ERROR(kClass, "_sendMessage", "send meesage failed-- error: The message is empty!");
        return false;
    }
    auto& db = DXDBManager::sharedInstance();
    // Pooled before anything can fail, so that an error stanza or a late acknowledgement finds
    // this same object by its id and not a second copy built from the database.
    QKMessagePool::addMessageToPool(message);

    auto state = chatManager_->loginState();
    // The range test relies on the order of the login states, with all steps of a login lying
    // between these two.
    bool loginUnderWay = state >= QKLoginStateFetchingToken && state <= QKLoginStateBindingDevice;
    // Parking makes sense only if a stream can be expected. When logged out, the message skips it
    // and fails in the next check.
    if (!streamConnected() && (state == QKLoginStateLoggedIn || loginUnderWay)) {
        sendBuffer_->addMessageToBuffer(message, settings_.parkingTimeout);
    }
    // Asked again because the stream may have come up while the message was parked.
    if (!streamConnected()) {
        QKSetError(error, errorWithKey(QKErrorServerNotReachable, "QKErrorServerNotReachable"));
        QKLOG_ERROR(kClass, "_sendMessage", "send meesage failed-- error: server not reachable.");
        message->setDeliveryState(QKMessageDeliveryStateFailure);
        db.updateMessageForIDToState(message->messageId(), QKMessageDeliveryStateFailure);
        return false;
    }

    QKAttachmentProgress uploadProgress;
    // Without a progress object the upload gets an empty function.
    if (progress) {
        uploadProgress = [progress](float fraction, const QKMessagePtr& forMessage, const QKMessageBodyPtr& body) {
            progress->setProgress(fraction, forMessage, body);
        };
    }
    // The payload is built only after the upload, so whatever the upload writes into the message
    // is part of what goes out. A non-null result is the failure.
    if (auto uploadError = QKAttachmentUpload::uploadMessage(message, uploadProgress)) {
        QKSetError(error, uploadError);
        message->setDeliveryState(QKMessageDeliveryStateFailure);
        db.updateMessageForIDToState(message->messageId(), QKMessageDeliveryStateFailure);
        QKLOG_ERROR(kClass, "_sendMessage", "send meesage failed-- error: " + uploadError->description());
        return false;
    }

    auto record = QKMessagePayload::serializeChat(message);
    // Should there be no record, an empty one takes its place; the id it gets on the next line
    // still lets the acknowledgement find this send.
    if (!record) record = std::make_shared<XMPPChatdata>();
    if (record->chatId.empty()) record->chatId = message->messageId();
    message->setDeliveryState(QKMessageDeliveryStateDelivering);
    // Copied because the message's own id may change to the server's later on, while
    // waitingSends_, serverIds_ and the transport's pending record stay keyed by this one.
    const std::string chatId = record->chatId;
    auto semaphore = std::make_shared<platform::DispatchSemaphore>(0);
    {
        std::lock_guard lock(chatStatusLock_);
        // Registered before transmitting, so that even an immediate acknowledgement finds its
        // entry. If an earlier attempt with the same id is still waiting, its entry is
        // overwritten, and it will notice that by the different semaphore.
        waitingSends_[chatId] = WaitingSend{semaphore, 0};
    }
    // The upload may have taken long enough for the stream to drop, so the message can be parked a
    // second time.
    if (!streamConnected() && chatManager_->isLoggedIn()) {
        sendBuffer_->addMessageToBuffer(message, settings_.parkingTimeout);
    }

    auto stream = transport();
    // Until now the status was 0, which the reconnect pass does not select, so a reconnect during
    // parking leaves no stray signal in the semaphore.
    setSendStatus(chatId, kFirstAttempt);
    bool acknowledged = false;
    // A refused transmission or a time-out skips the block. A second attempt therefore happens
    // only when something woke the wait and the status is still kFirstAttempt; after a log-off the
    // status matches neither branch.
    if (stream && stream->sendMessage(*record) && waitForAck(semaphore)) {
        // One step, so an acknowledgement arriving now is not overwritten by the second attempt.
        const int status = exchangeSendStatus(chatId, kFirstAttempt, kSecondAttempt);
        if (status == kAcknowledged) {
            acknowledged = true;
        } else if (status == kFirstAttempt) {
            // The reconnect pass woke the thread: one more attempt on the new stream.
            stream = transport();
            if (stream && stream->sendMessage(*record)) {
                // Fixed once for the whole second attempt, so that repeated wake-ups cannot
                // stretch it.
                auto deadline = platform::Clock::shared().now() + settings_.ackTimeout;
                // Only the acknowledgement, a lost connection or the time-out end this wait;
                // a repeated reconnect signal does not.
                while (true) {
                    auto left = deadline - platform::Clock::shared().now();
                    // Waits only for what is left: a stray signal after 30 s of a 120 s time-out
                    // leaves 90 s.
                    if (left <= platform::Clock::Duration::zero() || !semaphore->waitFor(left)) break;
                    int status = sendStatus(chatId);
                    if (status == kAcknowledged) acknowledged = true;
                    // Any status other than kSecondAttempt ends the wait, be it the
                    // acknowledgement, kLostDuringSecond or kEndedByLogOff.
                    if (status != kSecondAttempt) break;
                }
            }
        }
    }
    bool superseded = false;
    {
        std::lock_guard lock(chatStatusLock_);
        auto found = waitingSends_.find(chatId);
        // The semaphore tells whose entry this is, since a resend uses the same chat id with a new
        // semaphore. Erasing by id alone would leave the resend waiting for a signal that no
        // longer reaches it.
        if (found != waitingSends_.end() && found->second.semaphore == semaphore) {
            // An acknowledgement that came as the wait ran out still counts.
            if (found->second.status == kAcknowledged) acknowledged = true;
            // From here on an acknowledgement for this id finds no entry and goes to
            // handleLateAcknowledgement.
            waitingSends_.erase(found);
        } else {
            superseded = true;
        }
    }

    if (!acknowledged && superseded) {
        // A resend of the same message took over while this attempt waited: the message, its
        // row and its pending record are the resend's now.
        QKSetError(error, errorWithKey(QKErrorServerTimeout, "QKErrorServerTimeout"));
        QKLOG_ERROR(kClass, "_sendMessage", "send meesage failed-- error: Server timeout.");
        return false;
    }
    if (acknowledged) {
        // Keeps handleSendFailure out while the server id and any error stored for it are taken
        // together. chatStatusLock_ has been released by now; no method here takes one of the two
        // locks while holding the other, and keeping it so rules out a deadlock between them.
        std::lock_guard lock(midLock_);
        auto serverId = serverIds_.find(chatId);
        if (serverId != serverIds_.end()) {
            // Copied first, because erasing the entry destroys the string.
            const std::string mid = serverId->second;
            serverIds_.erase(serverId);
            // Even an acknowledged message can end with an error here, if an error stanza for its
            // server id came in before this point.
            QKSetError(error, takeServerIdLocked(message, chatId, mid));
        } else {
            // The server gave no id of its own, so the message keeps the one it was sent with.
            message->setDeliveryState(QKMessageDeliveryStateDelivered);
        }
    } else {
        QKSetError(error, errorWithKey(QKErrorServerTimeout, "QKErrorServerTimeout"));
        QKLOG_ERROR(kClass, "_sendMessage", "send meesage failed-- error: Server timeout.");
        message->setDeliveryState(QKMessageDeliveryStateFailure);
        // A failed message must not go out later on its own; a resend is a new attempt.
        if (auto current = transport()) current->removePendingChat(chatId);
    }
    // Reads the id from the message again: after takeServerIdLocked the row may be stored under
    // the server id, and chatId would miss it.
    return db.updateMessageForIDToState(message->messageId(), message->deliveryState());
}

// ---- The forms ----

QKMessagePtr QKChatManagerChat::blockingForm(Preparation prepare, const QKMessagePtr& message,
                                             const QKChatProgressPtr& progress, QKErrorPtr* error, bool log) {
    // The preparation is a pointer to one of the two formattedMessage methods, which is all that
    // separates a send from a resend. The calling thread is blocked for the whole send, parking
    // and upload included.
    QKErrorPtr failure;
    auto prepared = (this->*prepare)(message, &failure);
    if (failure) {
        if (log) logError("sendMessage:progress:error:", failure);
    } else {
        sendPreparedMessage(prepared, progress, &failure);
    }
    // Success has to clear the caller's error too, so this runs on every path.
    QKSetError(error, failure);
    return prepared;
}

QKMessagePtr QKChatManagerChat::listenerForm(Preparation prepare, const QKMessagePtr& message,
                                             const QKChatProgressPtr& progress, bool log) {
    QKErrorPtr failure;
    auto prepared = (this->*prepare)(message, &failure);
    auto& delegates = chatManager_->delegates();
    // Listeners hear of the message before the send is queued. If preparation failed, they get
    // willSendMessage and then didSendMessage with the same error, so each start still has its
    // end.
    delegates.invoke(&QKChatManagerChatDelegate::willSendMessage, prepared, failure);
    if (failure) {
        if (log) logError("asyncSendMessage:progress:", failure);
        delegates.invoke(&QKChatManagerChatDelegate::didSendMessage, prepared, failure);
        return prepared;
    }
    // A strong reference, so the object lives until the queued send is done, even if its owner
    // lets go of it meanwhile.
    auto self = shared_from_this();
    chatManager_->sendMessageQueue()->async([self, prepared, progress, log] {
        QKErrorPtr outcome;
        self->sendPreparedMessage(prepared, progress, &outcome);
        if (outcome && log) {
            QKLOG_ERROR(kClass, "asyncSendMessage:progress:",
                        std::string(kClass) + " == " + kClass + "::didSendMessage:error: - " + outcome->description());
        }
        self->chatManager_->delegates().invoke(&QKChatManagerChatDelegate::didSendMessage, prepared, outcome);
    });
    return prepared;
}

QKMessagePtr QKChatManagerChat::callbackForm(Preparation prepare, const QKMessagePtr& message,
                                             const QKChatProgressPtr& progress, MessageCallback prepareCallback,
                                             QueuePtr prepareQueue, MessageCallback completion, QueuePtr completionQueue,
                                             bool log) {
    QKErrorPtr failure;
    auto prepared = (this->*prepare)(message, &failure);
    // A null queue means the main queue, for either callback.
    if (!prepareQueue) prepareQueue = platform::DispatchQueue::main();
    if (!completionQueue) completionQueue = platform::DispatchQueue::main();
    // Posted before the send is queued. When both callbacks use the same serial queue, the prepare
    // callback therefore runs first; on different queues their order is open.
    if (prepareCallback) prepareQueue->async([prepareCallback, prepared, failure] { prepareCallback(prepared, failure); });
    if (failure) {
        if (log) logError("asyncSendMessage:progress:prepare:onQueue:completion:onQueue:", failure);
        // A failed preparation still completes, with the same message and error the prepare
        // callback received.
        if (completion) completionQueue->async([completion, prepared, failure] { completion(prepared, failure); });
        return prepared;
    }
    auto self = shared_from_this();
    chatManager_->sendMessageQueue()->async([self, prepared, progress, completion, completionQueue, log] {
        QKErrorPtr outcome;
        self->sendPreparedMessage(prepared, progress, &outcome);
        if (outcome && log) {
            QKLOG_ERROR(kClass, "asyncSendMessage:progress:prepare:onQueue:completion:onQueue:",
                        std::string(kClass) + "::asyncSendMessage -- didSendMessage:error:" + outcome->description());
        }
        // Runs on the caller's queue, so a slow callback does not hold up the send queue.
        if (completion) completionQueue->async([completion, prepared, outcome] { completion(prepared, outcome); });
    });
    return prepared;
}

QKMessagePtr QKChatManagerChat::sendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress,
                                            QKErrorPtr* error) {
    return blockingForm(&QKChatManagerChat::formattedMessageBeforeSend, message, progress, error, true);
}

QKMessagePtr QKChatManagerChat::asyncSendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress) {
    return listenerForm(&QKChatManagerChat::formattedMessageBeforeSend, message, progress, true);
}

QKMessagePtr QKChatManagerChat::asyncSendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress,
                                                 MessageCallback prepare, QueuePtr prepareQueue,
                                                 MessageCallback completion, QueuePtr completionQueue) {
    return callbackForm(&QKChatManagerChat::formattedMessageBeforeSend, message, progress, std::move(prepare),
                        std::move(prepareQueue), std::move(completion), std::move(completionQueue), true);
}

QKMessagePtr QKChatManagerChat::resendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress,
                                              QKErrorPtr* error) {
    // The final false turns off the form's own error log; sendPreparedMessage still logs what
    // fails inside it.
    return blockingForm(&QKChatManagerChat::formattedMessageBeforeResend, message, progress, error, false);
}

QKMessagePtr QKChatManagerChat::asyncResendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress) {
    return listenerForm(&QKChatManagerChat::formattedMessageBeforeResend, message, progress, false);
}

QKMessagePtr QKChatManagerChat::asyncResendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress,
                                                   MessageCallback prepare, QueuePtr prepareQueue,
                                                   MessageCallback completion, QueuePtr completionQueue) {
    return callbackForm(&QKChatManagerChat::formattedMessageBeforeResend, message, progress, std::move(prepare),
                        std::move(prepareQueue), std::move(completion), std::move(completionQueue), false);
}

// ---- Forwarding ----

namespace {
QKErrorPtr notImplemented() { return QKError::errorWithCode(QKErrorFeatureNotImplemented); }
}  // namespace

QKMessagePtr QKChatManagerChat::forwardMessage(const QKMessagePtr&, const platform::Json&, const std::string&, bool,
                                               const QKChatProgressPtr&, QKErrorPtr* error) {
    QKSetError(error, notImplemented());
    return nullptr;
}

QKMessagePtr QKChatManagerChat::forwardMessage(const QKMessagePtr&, const platform::Json&, const std::string&,
                                               QKMessageType, const QKChatProgressPtr&, QKErrorPtr* error) {
    QKSetError(error, notImplemented());
    return nullptr;
}

QKMessagePtr QKChatManagerChat::asyncForwardMessage(const QKMessagePtr&, const platform::Json&, const std::string&,
                                                    bool, const QKChatProgressPtr&) {
    return nullptr;
}

QKMessagePtr QKChatManagerChat::asyncForwardMessage(const QKMessagePtr&, const platform::Json&, const std::string&,
                                                    QKMessageType, const QKChatProgressPtr&) {
    return nullptr;
}

QKMessagePtr QKChatManagerChat::asyncForwardMessage(const QKMessagePtr&, const platform::Json&, const std::string&,
                                                    bool, const QKChatProgressPtr&, MessageCallback, QueuePtr,
                                                    MessageCallback completion, QueuePtr) {
    if (completion) completion(nullptr, notImplemented());
    return nullptr;
}

QKMessagePtr QKChatManagerChat::asyncForwardMessage(const QKMessagePtr&, const platform::Json&, const std::string&,
                                                    QKMessageType, const QKChatProgressPtr&, MessageCallback,
                                                    QueuePtr, MessageCallback completion, QueuePtr) {
    if (completion) completion(nullptr, notImplemented());
    return nullptr;
}

// ---- Stream events ----

QKErrorPtr QKChatManagerChat::takeServerIdLocked(const QKMessagePtr& message, const std::string& chatId,
                                                 const std::string& mid) {
    // The caller must hold midLock_. Settles an acknowledged message: an error stored under its
    // server id makes it failed, otherwise it is delivered, and it then takes over the server's
    // id. The new state is not written to the database here; callers do that afterwards under the
    // message's new id.
    QKErrorPtr lateError;
    // Errors name the server's id. If one for 907 arrives before the acknowledgement that maps a1
    // to 907, no message is found and the error is stored; it is picked up here and a1 ends as
    // failed.
    auto late = std::find_if(lateErrors_.begin(), lateErrors_.end(), [&](const auto& entry) { return entry.first == mid; });
    if (late != lateErrors_.end()) {
        lateError = late->second;
        lateErrors_.erase(late);
    }
    message->setDeliveryState(lateError ? QKMessageDeliveryStateFailure : QKMessageDeliveryStateDelivered);
    // With equal ids there is nothing to rename, neither the row nor the pool entry.
    if (mid != chatId) {
        DXDBManager::sharedInstance().updateMessageForIDToNewID(chatId, mid);
        QKMessagePool::removeMessageWithMessageId(chatId);
        // The id has to change before the message is pooled again, since the pool is given only
        // the message and not a key.
        message->setMessageId(mid);
        QKMessagePool::addMessageToPool(message);
    }
    return lateError;
}

// Called for an acknowledgement; an empty server id means the server assigned none. The id is
// stored before the status changes and the semaphore is signalled, because the woken thread looks
// for it straight away and would otherwise mark the message delivered under its old id.
void QKChatManagerChat::handleSendSuccess(const std::string& chatId, const std::string& serverId) {
    if (!serverId.empty()) {
        std::lock_guard lock(midLock_);
        serverIds_[chatId] = serverId;
    }
    std::shared_ptr<platform::DispatchSemaphore> semaphore;
    {
        std::lock_guard lock(chatStatusLock_);
        auto found = waitingSends_.find(chatId);
        if (found != waitingSends_.end()) {
            found->second.status = kAcknowledged;
            // The reference is kept past the lock, so the semaphore outlives its entry, which the
            // sending thread may erase at any moment. Signalling outside the lock lets that thread
            // take the lock as soon as it wakes.
            semaphore = found->second.semaphore;
        }
    }
    if (semaphore) {
        semaphore->signal();
    } else {
        handleLateAcknowledgement(chatId, serverId);
    }
}

// Turns a message that was given up as failed into a delivered one when its acknowledgement
// arrives after all. A message in another state, or from another account, is left alone.
void QKChatManagerChat::handleLateAcknowledgement(const std::string& chatId, const std::string& serverId) {
    auto& db = DXDBManager::sharedInstance();
    QKErrorPtr lateError;
    QKMessagePtr message;
    {
        std::lock_guard lock(midLock_);
        // Nobody waits for this id any more: its server id is taken here or not at all.
        serverIds_.erase(chatId);
        message = QKMessagePool::messageWithMessageId(chatId);
        if (!message) {
            // After a log-off the pool is empty, so the message is rebuilt from its row and pooled
            // for later lookups.
            if (auto record = db.fetchMessageForID(chatId)) {
                message = QKMessage::fromRecord(*record);
                QKMessagePool::addMessageToPool(message);
            }
        }
        // The acknowledgement came after the send gave up (it was lost, or the stream was cut
        // during the second attempt): the server has the message, so it was delivered.
        if (!message || message->deliveryState() != QKMessageDeliveryStateFailure ||
            !QKSendErrorParser::appliesToSender(message->from(), loginAccount())) {
            return;
        }
        // Without a server id the chat id is passed twice, which makes takeServerIdLocked settle
        // the state but skip the renaming.
        lateError = takeServerIdLocked(message, chatId, serverId.empty() ? chatId : serverId);
    }
    db.updateMessageForIDToState(message->messageId(), message->deliveryState());
    // With a stored error the message simply stays failed, and there is no delivery to announce.
    // The call is made after midLock_ is released, so a listener may send again from here.
    if (!lateError) chatManager_->delegates().invoke(&QKChatManagerChatDelegate::didSendMessage, message, QKErrorPtr());
}

void QKChatManagerChat::XmppEvents::didMessageSendFailure(std::shared_ptr<XMPPManager>,
                                                         const XMPPElement::Ptr& stanza) {
    auto failure = stanza ? QKSendErrorParser::parse(*stanza) : std::nullopt;
    // A missing stanza, or one that holds no send error, is ignored.
    if (failure) part_.handleSendFailure(failure->messageId, failure->error, failure->fromBareJid);
}

void QKChatManagerChat::handleSendFailure(const std::string& messageId, const QKErrorPtr& error,
                                          const std::string& fromBareJid) {
    auto& db = DXDBManager::sharedInstance();
    // Held from the lookup to the end, so the message cannot change its id in between: either it
    // is found under its new id, or the error is stored before takeServerIdLocked looks for it.
    std::lock_guard lock(midLock_);
    auto message = QKMessagePool::messageWithMessageId(messageId);
    if (!message) {
        if (auto record = db.fetchMessageForID(messageId)) {
            message = QKMessage::fromRecord(*record);
            QKMessagePool::addMessageToPool(message);
        }
    }
    if (!message) {
        // The sending thread picks it up when the acknowledgement gives the message this id.
        // Anyone can name ids that never come: only the most recent are kept.
        if (lateErrors_.size() >= kMaxLateErrors) lateErrors_.pop_front();
        lateErrors_.emplace_back(messageId, error);
        return;
    }
    // Only a message this account sent can be failed by an error about it, and only the server
    // or the message's recipient can say it failed.
    if (!QKSendErrorParser::appliesToSender(message->from(), loginAccount()) ||
        !comesFromServerOrRecipient(fromBareJid, *message, chatManager_->usernameConverter())) {
        return;
    }
    // This can also undo a delivery: the error may come after the acknowledgement, when the
    // message already counts as delivered under its server id.
    message->setDeliveryState(QKMessageDeliveryStateFailure);
    db.updateMessageForIDToState(message->messageId(), QKMessageDeliveryStateFailure);
    const std::string chatter = chatManager_->usernameConverter().key2Chatter(fromBareJid);
    chatManager_->delegates().invoke(&QKChatManagerChatDelegate::didReceiveMessageId, messageId, chatter, error);
}

// Signals the sends that the given function selects. The function runs under chatStatusLock_, so
// it may change an entry's status but must not call anything that takes this lock. The semaphores
// are collected first and signalled after unlocking; the shared pointers keep them valid even if
// an entry is erased in between.
void QKChatManagerChat::wakeWaitingSends(const std::function<bool(WaitingSend&)>& select) {
    std::vector<std::shared_ptr<platform::DispatchSemaphore>> wake;
    {
        std::lock_guard lock(chatStatusLock_);
        for (auto& [id, send] : waitingSends_) {
            if (select(send)) wake.push_back(send.semaphore);
        }
    }
    for (auto& semaphore : wake) semaphore->signal();
}

void QKChatManagerChat::handleDisconnect(QKLibraryKey) { handleDisconnect(); }

void QKChatManagerChat::handleDisconnect() {
    wakeWaitingSends([](WaitingSend& send) {
        // Sends on their first attempt keep waiting, as a reconnect can still give them a second
        // one. Those already on the second have no further attempt and end now instead of sitting
        // out the time-out.
        if (send.status != kSecondAttempt) return false;
        send.status = kLostDuringSecond;
        return true;
    });
}

void QKChatManagerChat::resendMessagesIfNecessary(QKLibraryKey) { resendMessagesIfNecessary(); }

void QKChatManagerChat::resendMessagesIfNecessary() {
    // The status is left at kFirstAttempt on purpose: a thread that wakes and still finds it knows
    // that a reconnect, not an acknowledgement, woke it and tries once more.
    wakeWaitingSends([](WaitingSend& send) { return send.status == kFirstAttempt; });
}

void QKChatManagerChat::endWaitingSends() {
    wakeWaitingSends([](WaitingSend& send) {
        // An acknowledged send has had its signal already and must keep its status, or a delivered
        // message would be reported as failed.
        if (send.status == kAcknowledged) return false;
        // The sending thread treats this status as neither an acknowledgement nor a reason to
        // retry, so no second attempt goes out after log-off.
        send.status = kEndedByLogOff;
        return true;
    });
}

void QKChatManagerChat::changeAllDeliveringMessageToFailed() {
    // The call goes to each pooled message, and the pool is cleared only after the loop because
    // the messages come from it. Later lookups by id then have to go through the database.
    for (const auto& message : QKMessagePool::allCachedMessages()) message->updateMessageStatusFailedToDB();
    QKMessagePool::clearPool();
}

void QKChatManagerChat::sendReadAckForMessage(const QKMessagePtr& message) { receive_->sendReadAckForMessage(message); }

// ---- Conversations ----

QKConversationPtr QKChatManagerChat::conversationForChatter(const std::string& chatter,
                                                            QKConversationType conversationType) {
    return conversationManager_->conversationForChatter(chatter, static_cast<std::int64_t>(conversationType));
}

QKConversationPtr QKChatManagerChat::conversationForChatter(const std::string& chatter, bool isGroup) {
    return conversationManager_->conversationForChatter(chatter, isGroup);
}

QKConversationPtr QKChatManagerChat::conversationForChatter(const std::string& chatter) const {
    // Unlike the two overloads above, this one asks only for a conversation already in memory, and
    // an empty name gives null without asking.
    if (chatter.empty()) return nullptr;
    return conversationManager_->conversationInMemory(chatter);
}

QKChatManagerChat::Conversations QKChatManagerChat::conversations() const {
    return conversationManager_->conversations();
}

QKChatManagerChat::Conversations QKChatManagerChat::loadAllConversationsFromDatabaseWithAppend2Chat(bool append2Chat) {
    // A load without a result becomes an empty list, so callers cannot tell it from an account
    // that has no conversations.
    return conversationManager_->loadAllConversationsFromDatabaseWithAppend2Chat(append2Chat).value_or(Conversations{});
}

bool QKChatManagerChat::insertMessageToDB(const QKMessagePtr& message, bool append2Chat) {
    return conversationManager_->insertMessageToDB(message, append2Chat);
}

bool QKChatManagerChat::removeConversationByChatter(const std::string& chatter, bool deleteMessages,
                                                    bool append2Chat) {
    return conversationManager_->removeConversationByChatter(chatter, deleteMessages, append2Chat);
}

std::uint64_t QKChatManagerChat::removeConversationsByChatters(const std::vector<std::string>& chatters,
                                                               bool deleteMessages, bool append2Chat) {
    return conversationManager_->removeConversationsByChatters(chatters, deleteMessages, append2Chat);
}
