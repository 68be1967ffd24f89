#pragma once

// The chat manager's messaging part: send, resend and forward in their three forms, the sending
// itself with its waits for the server's acknowledgement, the handling of acknowledgements,
// error stanzas and disconnects, the conversation operations the chat screens call, and the
// messaging steps of login, log-off and reconnect. One per chat manager; the XMPP manager's events
// reach it on "chat_queue" through its inner adapter (library-internal,
// "ChatService/QKChatManagerChat/internal/QKChatXmppEvents.h"), which hands the receive-side
// events on to the receive pipeline.
//
// Threads: preparations run on the caller's thread; the sending itself runs on the caller's thread
// (blocking forms) or on "sendMessageQueue" and waits there; stream events run on "chat_queue".
// The send tables are guarded by the chat status lock, the server id and late error tables by
// the mid lock; no two of them are held at once, and none while waiting.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChatService/Conversations/QKConversation.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Base/QKGuarded.h"
#include "ChatService/Base/QKError.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/JsonFwd.h"

class QKChatManager;
class QKChatTransport;
class QKConversationManager;
class QKMessageSendBuffer;
class QKConversationEventBridge;
class QKChatManagerReceive;
class QKChatManagerAttachments;
class QKLibraryKey;

// Progress of a message's attachment upload.
class IQKChatProgressDelegate {
public:
    virtual ~IQKChatProgressDelegate() = default;
    virtual void setProgress(float progress, const QKMessagePtr& message, const QKMessageBodyPtr& body) = 0;
    virtual void setProgress(float progress, const QKMessagePtr& message) = 0;
    virtual void setProgress(float progress) = 0;
};
using QKChatProgressPtr = std::shared_ptr<IQKChatProgressDelegate>;

class QKChatManagerChat : public IQKChatProgressDelegate,
                          public std::enable_shared_from_this<QKChatManagerChat> {
public:
    using QueuePtr = std::shared_ptr<platform::DispatchQueue>;
    using MessageCallback = std::function<void(const QKMessagePtr& message, const QKErrorPtr& error)>;
    using Conversations = std::vector<QKConversationPtr>;

    // The waits of the send (`chat.waits.sendParkingSeconds`, `chat.waits.sendAckSeconds`).
    struct Settings {
        platform::Clock::Duration parkingTimeout = std::chrono::seconds(60);
        platform::Clock::Duration ackTimeout = std::chrono::seconds(120);
        static Settings fromDeployment();
    };

    // Over QKChatManager::sharedInstance(), with the deployment's waits and the shared
    // conversation manager; its login hooks are installed, and the chat manager hands it out as
    // its chat() (the way the app and the chat screens reach messaging).
    static std::shared_ptr<QKChatManagerChat> sharedInstance();
    // One of its own (tests); the conversation manager defaults to the shared one. The login
    // hooks are left alone until installLoginHooks().
    static std::shared_ptr<QKChatManagerChat> create(std::shared_ptr<QKChatManager> chatManager, Settings settings,
                                                     std::shared_ptr<QKConversationManager> conversationManager = nullptr);
    ~QKChatManagerChat() override;
    // The XMPP manager's side (library-internal).
    class XmppEvents;

    // Library-internal: the chat stream the pipelines send through.
    void setTransport(std::shared_ptr<QKChatTransport> transport, QKLibraryKey);
    std::shared_ptr<QKChatTransport> transport() const;
    // Adds loadData, clearMemoryInfo and handleReconnect to the chat manager's login hooks,
    // keeping (and still running) whatever hooks were there.
    void installLoginHooks(QKLibraryKey);

    const std::shared_ptr<QKChatManager>& chatManager() const { return chatManager_; }
    const std::shared_ptr<QKConversationManager>& conversationManager() const { return conversationManager_; }
    // Library-internal: the send buffer and the receive pipeline.
    QKMessageSendBuffer& sendBuffer(QKLibraryKey);
    QKChatManagerReceive& receive(QKLibraryKey);
    // Fetches of attachments and thumbnails, and the automatic downloads.
    QKChatManagerAttachments& attachments();

    // ---- Sending ----
    // Prepares the message (stamps it, stores it in its conversation) and sends it on this
    // thread; returns the prepared message, the outcome in `error` and its delivery state.
    QKMessagePtr sendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress, QKErrorPtr* error);
    // Returns the prepared message at once; willSendMessage, then didSendMessage.
    QKMessagePtr asyncSendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress);
    // No listener events: the prepare callback (message, preparation error) and the completion
    // (message, outcome) on their queues (main when null); either callback may be empty.
    QKMessagePtr asyncSendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress,
                                  MessageCallback prepare, QueuePtr prepareQueue, MessageCallback completion,
                                  QueuePtr completionQueue);
    // The same for a failed or pending message: same id and time, sender the login account.
    QKMessagePtr resendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress, QKErrorPtr* error);
    QKMessagePtr asyncResendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress);
    QKMessagePtr asyncResendMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress,
                                    MessageCallback prepare, QueuePtr prepareQueue, MessageCallback completion,
                                    QueuePtr completionQueue);

    // ---- Read receipts ----
    // Acknowledges a received message as read, once: sent while connected, stored while not.
    void sendReadAckForMessage(const QKMessagePtr& message);

    // ---- Forwarding: not implemented; every form fails with 1038 and does nothing ----
    QKMessagePtr forwardMessage(const QKMessagePtr& message, const platform::Json& ext, const std::string& to,
                                bool isGroup, const QKChatProgressPtr& progress, QKErrorPtr* error);
    QKMessagePtr forwardMessage(const QKMessagePtr& message, const platform::Json& ext, const std::string& to,
                                QKMessageType messageType, const QKChatProgressPtr& progress, QKErrorPtr* error);
    QKMessagePtr asyncForwardMessage(const QKMessagePtr& message, const platform::Json& ext, const std::string& to,
                                     bool isGroup, const QKChatProgressPtr& progress);
    QKMessagePtr asyncForwardMessage(const QKMessagePtr& message, const platform::Json& ext, const std::string& to,
                                     QKMessageType messageType, const QKChatProgressPtr& progress);
    // The completion (null, 1038) runs at once on the calling thread; prepare never runs.
    QKMessagePtr asyncForwardMessage(const QKMessagePtr& message, const platform::Json& ext, const std::string& to,
                                     bool isGroup, const QKChatProgressPtr& progress, MessageCallback prepare,
                                     QueuePtr prepareQueue, MessageCallback completion, QueuePtr completionQueue);
    QKMessagePtr asyncForwardMessage(const QKMessagePtr& message, const platform::Json& ext, const std::string& to,
                                     QKMessageType messageType, const QKChatProgressPtr& progress,
                                     MessageCallback prepare, QueuePtr prepareQueue, MessageCallback completion,
                                     QueuePtr completionQueue);

    // IQKChatProgressDelegate: the chat manager's own progress operations do nothing.
    void setProgress(float, const QKMessagePtr&, const QKMessageBodyPtr&) override {}
    void setProgress(float, const QKMessagePtr&) override {}
    void setProgress(float) override {}

    // ---- Stream events (on "chat_queue"; library-internal) ----
    // The stream went down: second attempts end at once, first attempts keep waiting.
    void handleDisconnect(QKLibraryKey);
    // The reconnect pass: every first attempt still waiting makes its second attempt.
    void resendMessagesIfNecessary(QKLibraryKey);
    // How many sends wait for an acknowledgement (tests, diagnostics).
    std::size_t waitingSendCount() const;

    // ---- Conversations (forwarded to the conversation manager, whose events reach the chat
    // manager's listeners) ----
    QKConversationPtr conversationForChatter(const std::string& chatter, QKConversationType conversationType);
    QKConversationPtr conversationForChatter(const std::string& chatter, bool isGroup);
    // The conversation in memory under exactly this chatter, or null.
    QKConversationPtr conversationForChatter(const std::string& chatter) const;
    Conversations conversations() const;
    Conversations loadAllConversationsFromDatabaseWithAppend2Chat(bool append2Chat);
    bool insertMessageToDB(const QKMessagePtr& message, bool append2Chat);
    bool removeConversationByChatter(const std::string& chatter, bool deleteMessages, bool append2Chat);
    std::uint64_t removeConversationsByChatters(const std::vector<std::string>& chatters, bool deleteMessages,
                                                bool append2Chat);

    // Message types 0, 1, 2 keep their value; anything else is 0.
    static std::int64_t conversationTypeFromMessageType(std::int64_t messageType);
    // Moves the message's attachment files into its chatter's folder before it is stored.
    static QKMessagePtr adjustMessageDirectoryForSendMessage(const QKMessagePtr& message);

    QKChatManagerChat(std::shared_ptr<QKChatManager> chatManager, Settings settings,
                      std::shared_ptr<QKConversationManager> conversationManager);

private:
    // The server accepted a message: its id and the server's (empty: none). One that arrives
    // after the send gave up turns the failed message delivered (stored, and announced as
    // didSendMessage).
    void handleSendSuccess(const std::string& chatId, const std::string& serverId);
    // An error about a sent message, from `fromBareJid`; it fails the message only when this
    // account sent it and the error comes from the server or from the message's recipient.
    void handleSendFailure(const std::string& messageId, const QKErrorPtr& error, const std::string& fromBareJid);

    enum SendStatus : int {
        kFirstAttempt = 1,
        kSecondAttempt = 2,
        kAcknowledged = 3,
        kLostDuringSecond = -1,
        kEndedByLogOff = -2,
    };
    struct WaitingSend {
        std::shared_ptr<platform::DispatchSemaphore> semaphore;
        int status = 0;
    };

    QKMessagePtr formattedMessageBeforeSend(const QKMessagePtr& message, QKErrorPtr* error);
    QKMessagePtr formattedMessageBeforeResend(const QKMessagePtr& message, QKErrorPtr* error);
    using Preparation = QKMessagePtr (QKChatManagerChat::*)(const QKMessagePtr&, QKErrorPtr*);
    QKMessagePtr blockingForm(Preparation prepare, const QKMessagePtr& message, const QKChatProgressPtr& progress,
                              QKErrorPtr* error, bool log);
    QKMessagePtr listenerForm(Preparation prepare, const QKMessagePtr& message, const QKChatProgressPtr& progress,
                              bool log);
    QKMessagePtr callbackForm(Preparation prepare, const QKMessagePtr& message, const QKChatProgressPtr& progress,
                              MessageCallback prepareCallback, QueuePtr prepareQueue, MessageCallback completion,
                              QueuePtr completionQueue, bool log);
    // Gives an acknowledged message the server's id (message, pool, database) and its delivery
    // state: delivered, or failed when an error about the server id came first (returned).
    // Holds midLock_.
    QKErrorPtr takeServerIdLocked(const QKMessagePtr& message, const std::string& chatId, const std::string& mid);
    // An acknowledgement nobody waits for: a message that ended failed turns delivered.
    void handleLateAcknowledgement(const std::string& chatId, const std::string& serverId);
    // Sends a prepared message and waits for its end; the result of the last save of the
    // delivery state.
    bool sendPreparedMessage(const QKMessagePtr& message, const QKChatProgressPtr& progress, QKErrorPtr* error);
    // Waits on the message's semaphore; false after the time-out.
    bool waitForAck(const std::shared_ptr<platform::DispatchSemaphore>& semaphore);
    int sendStatus(const std::string& chatId) const;
    void setSendStatus(const std::string& chatId, int status);
    // Sets `desired` only when the status is `expected`; returns the status it found (0: none).
    int exchangeSendStatus(const std::string& chatId, int expected, int desired);
    bool streamConnected() const;
    void handleDisconnect();
    void resendMessagesIfNecessary();
    // Log-off: every pooled message still delivering turns failed, then the pool is emptied.
    void changeAllDeliveringMessageToFailed();
    void clearMemoryInfo();
    // Log-off: every send still waiting ends at once as failed, so a message failed by the
    // log-off never makes its second attempt on a later stream.
    void endWaitingSends();
    // Signals, outside the lock, every waiting send that `select` picks (it may change the
    // send's status under the lock).
    void wakeWaitingSends(const std::function<bool(WaitingSend&)>& select);
    void reconnect();

    const std::shared_ptr<QKChatManager> chatManager_;
    const Settings settings_;
    const std::shared_ptr<QKConversationManager> conversationManager_;
    const std::shared_ptr<QKMessageSendBuffer> sendBuffer_;
    std::shared_ptr<QKConversationEventBridge> conversationBridge_;
    std::shared_ptr<QKChatManagerReceive> receive_;
    const std::unique_ptr<XmppEvents> xmppEvents_;

    QKGuarded<std::shared_ptr<QKChatTransport>> transport_;

    mutable std::mutex chatStatusLock_;
    std::map<std::string, WaitingSend> waitingSends_;  // guarded by chatStatusLock_

    // Errors about ids no message has yet, oldest first; at most kMaxLateErrors.
    static constexpr std::size_t kMaxLateErrors = 64;
    mutable std::mutex midLock_;
    std::map<std::string, std::string> serverIds_;                      // guarded by midLock_
    std::deque<std::pair<std::string, QKErrorPtr>> lateErrors_;         // guarded by midLock_
};
