#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChatService/QKChatManager/QKChatManagerBuddyDelegate.h"
#include "ChatService/QKChatManager/types/QKChatManagerDefines.h"
#include "ChatService/QKChatManager/types/QKError.h"
#include "ChatService/QKChatManager/types/QKPushNotificationOptions.h"
#include "Platform/Core/Json.h"

// The listener protocol family of the chat manager. Every operation is optional: each has an
// empty default body, so a listener overrides only the events it wants. The chat manager
// delivers every event asynchronously on the queue the listener registered with. Later parts of
// the library add their events to the empty protocols below.

class QKChatManagerLoginDelegate {
public:
    virtual ~QKChatManagerLoginDelegate() = default;
    // Before an automatic login completes: the login information and an error or null.
    virtual void willAutoLoginWithInfo(const platform::Json& /*loginInfo*/, const QKErrorPtr& /*error*/) {}
    virtual void didAutoLoginWithInfo(const platform::Json& /*loginInfo*/, const QKErrorPtr& /*error*/) {}
    // A login finished; the error is null on success.
    virtual void didLoginWithInfo(const platform::Json& /*loginInfo*/, const QKErrorPtr& /*error*/) {}
    virtual void didLogoffWithError(const QKErrorPtr& /*error*/) {}
    // The server reports that the account logged in on another device.
    virtual void didLoginFromOtherDevice() {}
    // The server reports that the account was removed.
    virtual void didRemovedFromServer() {}
    virtual void willAutoReconnect() {}
    virtual void didAutoReconnectFinishedWithError(const QKErrorPtr& /*error*/) {}
    virtual void didRegisterNewAccount(const std::string& /*username*/, const std::string& /*password*/,
                                       const QKErrorPtr& /*error*/) {}
};

class QKChatManagerUtilDelegate {
public:
    virtual ~QKChatManagerUtilDelegate() = default;
    virtual void didConnectionStateChanged(QKConnectionState /*connectionState*/) {}
};

class QKChatManagerPushNotificationDelegate {
public:
    virtual ~QKChatManagerPushNotificationDelegate() = default;
    // Result of binding the push token: an error or null.
    virtual void didBindDeviceWithError(const QKErrorPtr& /*error*/) {}
    virtual void didUpdatePushOptions(const QKPushNotificationOptionsPtr& /*options*/,
                                      const QKErrorPtr& /*error*/) {}
    // The ignored group ids after asyncIgnoreGroupPushNotification.
    virtual void didIgnoreGroupPushNotification(const std::vector<std::string>& /*ignoredGroupList*/,
                                                const QKErrorPtr& /*error*/) {}
    // A remote notification handed to the library.
    virtual void didReceiveRemoteNotification(const platform::Json& /*userInfo*/) {}
};

class QKMessage;
class QKConversation;
struct QKReceipt;

// Events of messaging and conversations.
class QKChatManagerChatDelegate {
public:
    using MessagePtr = std::shared_ptr<QKMessage>;
    virtual ~QKChatManagerChatDelegate() = default;
    virtual void didUpdateConversationList(const std::vector<std::shared_ptr<QKConversation>>& /*conversationList*/) {}
    virtual void didUnreadMessagesCountChanged() {}
    // Sending: after the preparation (error: why it failed) and when the send has ended.
    virtual void willSendMessage(const MessagePtr& /*message*/, const QKErrorPtr& /*error*/) {}
    virtual void didSendMessage(const MessagePtr& /*message*/, const QKErrorPtr& /*error*/) {}
    // The server answered a sent message with an error; the message is failed now.
    virtual void didReceiveMessageId(const std::string& /*messageId*/, const std::string& /*chatter*/,
                                     const QKErrorPtr& /*error*/) {}
    virtual void didReceiveMessage(const MessagePtr& /*message*/) {}
    virtual void didReceiveCmdMessage(const MessagePtr& /*message*/) {}
    // Offline messages arrive in batches between these two.
    virtual void willReceiveOfflineMessages() {}
    virtual void didReceiveOfflineMessages(const std::vector<MessagePtr>& /*offlineMessages*/) {}
    virtual void didReceiveOfflineCmdMessages(const std::vector<MessagePtr>& /*offlineCmdMessages*/) {}
    virtual void didFinishedReceiveOfflineMessages() {}
    virtual void didFinishedReceiveOfflineCmdMessages() {}
    // Receipts from the other side for one of the user's messages.
    virtual void didReceiveHasReadResponse(const QKReceipt& /*receipt*/) {}
    virtual void didReceiveHasDeliveredResponse(const QKReceipt& /*receipt*/) {}
    // Attachments: the automatic download of received attachments and on-demand fetches.
    virtual void didMessageAttachmentsStatusChanged(const MessagePtr& /*message*/, const QKErrorPtr& /*error*/) {}
    virtual void didFetchingMessageAttachments(const MessagePtr& /*message*/, double /*progress*/) {}
    virtual void didFetchMessage(const MessagePtr& /*message*/, const QKErrorPtr& /*error*/) {}
    virtual void didFetchMessageThumbnail(const MessagePtr& /*message*/, const QKErrorPtr& /*error*/) {}
};
class QKChatManagerGroupDelegate {
public:
    virtual ~QKChatManagerGroupDelegate() = default;
};
class QKChatManagerChatroomDelegate {
public:
    virtual ~QKChatManagerChatroomDelegate() = default;
};
class QKChatManagerEncryptionDelegate {
public:
    virtual ~QKChatManagerEncryptionDelegate() = default;
};

// What a listener of the chat manager derives from.
class QKChatManagerDelegate : public QKChatManagerChatDelegate,
                              public QKChatManagerLoginDelegate,
                              public QKChatManagerBuddyDelegate,
                              public QKChatManagerGroupDelegate,
                              public QKChatManagerChatroomDelegate,
                              public QKChatManagerUtilDelegate,
                              public QKChatManagerPushNotificationDelegate,
                              public QKChatManagerEncryptionDelegate {
public:
    ~QKChatManagerDelegate() override = default;
};

using IChatManagerDelegate = QKChatManagerDelegate;
