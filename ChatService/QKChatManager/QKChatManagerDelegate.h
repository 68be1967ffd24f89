#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChatService/QKChatManager/QKChatManagerBuddyDelegate.h"
#include "ChatService/Base/QKChatManagerDefines.h"
#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKPushNotificationOptions.h"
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
class QKGroup;
// Events of groups (ChatService/Groups/QKChatManagerGroup.h has the operations).
class QKChatManagerGroupDelegate {
public:
    using GroupPtr = std::shared_ptr<QKGroup>;
    using Groups = std::vector<GroupPtr>;
    virtual ~QKChatManagerGroupDelegate() = default;
    virtual void didUpdateGroupList(const Groups& /*groupList*/, const QKErrorPtr& /*error*/) {}
    virtual void didFetchAllPublicGroups(const Groups& /*groups*/, const QKErrorPtr& /*error*/) {}
    virtual void didFetchGroupInfo(const GroupPtr& /*group*/, const QKErrorPtr& /*error*/) {}
    virtual void didFetchGroupOccupantsList(const std::vector<std::string>& /*occupants*/, const QKErrorPtr& /*error*/) {}
    virtual void didFetchGroupBans(const std::string& /*groupId*/, const std::vector<std::string>& /*bans*/,
                                   const QKErrorPtr& /*error*/) {}
    virtual void didCreateWithError(const GroupPtr& /*group*/, const QKErrorPtr& /*error*/) {}
    // A group left the user (reason 1 removed, 2 left, 3 destroyed).
    virtual void didLeave(const GroupPtr& /*group*/, std::int64_t /*reason*/, const QKErrorPtr& /*error*/) {}
    virtual void groupDidUpdateInfo(const GroupPtr& /*group*/, const QKErrorPtr& /*error*/) {}
    virtual void didJoinPublicGroup(const GroupPtr& /*group*/, const QKErrorPtr& /*error*/) {}
    virtual void didApplyJoinPublicGroup(const GroupPtr& /*group*/, const QKErrorPtr& /*error*/) {}
    virtual void didAcceptApplyJoinGroup(const std::string& /*groupId*/, const std::string& /*username*/,
                                         const QKErrorPtr& /*error*/) {}
    virtual void didAcceptInvitationFromGroup(const GroupPtr& /*group*/, const QKErrorPtr& /*error*/) {}
    // Notices from other users, each in two forms: the plain one only for a notice that came
    // without an error, then always the one with its error (null for a plain notice).
    virtual void didReceiveGroupInvitationFrom(const std::string& /*groupId*/, const std::string& /*inviter*/,
                                               const std::string& /*message*/) {}
    virtual void didReceiveGroupInvitationFrom(const std::string& /*groupId*/, const std::string& /*inviter*/,
                                               const std::string& /*message*/, const QKErrorPtr& /*error*/) {}
    virtual void didReceiveGroupRejectFrom(const std::string& /*groupId*/, const std::string& /*invitee*/,
                                           const std::string& /*reason*/) {}
    virtual void didReceiveGroupRejectFrom(const std::string& /*groupId*/, const std::string& /*invitee*/,
                                           const std::string& /*reason*/, const QKErrorPtr& /*error*/) {}
    virtual void didReceiveApplyToJoinGroup(const std::string& /*groupId*/, const std::string& /*groupname*/,
                                            const std::string& /*applicant*/, const std::string& /*reason*/) {}
    virtual void didReceiveApplyToJoinGroup(const std::string& /*groupId*/, const std::string& /*groupname*/,
                                            const std::string& /*applicant*/, const std::string& /*reason*/,
                                            const QKErrorPtr& /*error*/) {}
    virtual void didReceiveRejectApplyToJoinGroupFrom(const std::string& /*owner*/, const std::string& /*groupname*/,
                                                      const std::string& /*reason*/) {}
    virtual void didReceiveRejectApplyToJoinGroupFrom(const std::string& /*owner*/, const std::string& /*groupname*/,
                                                      const std::string& /*reason*/, const QKErrorPtr& /*error*/) {}
    virtual void didReceiveAcceptApplyToJoinGroup(const std::string& /*groupId*/, const std::string& /*groupname*/) {}
    virtual void didReceiveAcceptApplyToJoinGroup(const std::string& /*groupId*/, const std::string& /*groupname*/,
                                                  const QKErrorPtr& /*error*/) {}
};
class QKChatroom;
// Events of chatrooms (ChatService/Groups/QKChatManagerChatroom.h has the operations).
class QKChatManagerChatroomDelegate {
public:
    using ChatroomPtr = std::shared_ptr<QKChatroom>;
    virtual ~QKChatManagerChatroomDelegate() = default;
    virtual void occupantDidJoin(const ChatroomPtr& /*chatroom*/, const std::string& /*username*/) {}
    virtual void occupantDidLeave(const ChatroomPtr& /*chatroom*/, const std::string& /*username*/) {}
    // Reason 1: removed from the chatroom; 2: the chatroom was destroyed.
    virtual void beKickedOutFromChatroom(const ChatroomPtr& /*chatroom*/, std::int64_t /*reason*/) {}
    virtual void didReceiveChatroomInvitationFrom(const std::string& /*chatroomId*/, const std::string& /*inviter*/,
                                                  const std::string& /*message*/) {}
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
