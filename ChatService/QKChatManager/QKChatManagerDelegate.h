#pragma once

#include <string>
#include <vector>

#include "ChatService/QKChatManager/types/QKChatManagerDefines.h"
#include "ChatService/QKChatManager/types/QKError.h"
#include "ChatService/QKChatManager/types/QKPushNotificationOptions.h"
#include "Platform/Core/Json.h"

// The listener protocol family of the chat manager. Every operation is optional: each has an
// empty default body, and the chat manager delivers an event only to listeners that override
// it, asynchronously on the queue the listener registered with. Later parts of the library add
// their events to the empty protocols below.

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

// Events of messaging, conversations, contacts, groups and chatrooms.
class QKChatManagerChatDelegate {
public:
    virtual ~QKChatManagerChatDelegate() = default;
};
class QKChatManagerBuddyDelegate {
public:
    virtual ~QKChatManagerBuddyDelegate() = default;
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
