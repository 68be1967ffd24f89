/*
 * Joins the screens' service interface to the chat library: one object takes requests from the
 * screens and also receives the library's events. A request looks up the library part it needs
 * through part(); when there is none, notReady() still answers, later and with an error. Otherwise
 * the library's completion is turned into plain snapshots and given to the caller's answer. Events
 * take the other way, from a delegate override through each() to the listeners, which are held
 * weakly. The listener list and the record of messages being sent have no lock and belong to the
 * main thread.
 */
#pragma once
// The class behind makeQuorvixChatServices(), private to this folder. Its operations and the
// library events it passes on are kept in sections, one per area of screens, each defined in
// the area's own file (QuorvixGroups.cpp, ...).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Chat/Kit/ChatServices.h"
#include "Chat/Kit/MainThread.h"
#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKChatroom.h"
#include "ChatService/Groups/QKGroup.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "ChatService/Quorvix.h"
#include "ChatService/Robots/QKChatManagerRobot.h"
#include "Platform/Core/DispatchQueue.h"

namespace quorvixservices {

// Must accept a null group: fetchPublicGroupInfo calls this before it tests the pointer, and
// groupAnswer does not test it at all.
ChatGroupSnapshot snapshotOf(const QKGroupPtr& group);
// Messaging: one read of a message, with the login user deciding isSender.
ChatMessageSnapshot snapshotOf(const QKMessagePtr& message, const std::string& loginUsername);
// A conversation with its latest message (one read of it, as above).
ChatConversationSnapshot snapshotOf(const QKConversation& conversation, const std::string& loginUsername);
// Used both for a page of a cursor fetch and for the whole lists that come with library events.
std::vector<ChatGroupSnapshot> snapshotsOf(const std::vector<QKGroupPtr>& groups);

// Answers on the main queue, later, as the library's own completions do.
template <class Result>
void answerLater(ChatServices::Answer<Result> answer, Result result, QKErrorPtr error) {
    // Because the call is queued, the code that made the request finishes before its answer runs,
    // even on the main thread. The lambda owns the answer, result and error, so nothing of the
    // caller's stack is needed by then.
    platform::DispatchQueue::main()->async([answer = std::move(answer), result = std::move(result),
                                            error = std::move(error)] { answer(result, error); });
}

// Both interfaces are bases of one object, so a name that each of them declares, such as Names,
// would be ambiguous in here; the using lines below settle it. For shared_from_this to work the
// object must be owned by a shared_ptr, not created on the stack.
class QuorvixChatServices : public ChatServices,
                            public IChatManagerDelegate,
                            public std::enable_shared_from_this<QuorvixChatServices> {
public:
    // The names both bases give.
    using Names = ChatServices::Names;
    using Groups = ChatServices::Groups;
    using LibraryGroups = QKChatManagerGroupDelegate::Groups;
    using LibraryNames = QKChatManagerBuddyDelegate::Names;

    // ---- Session ----
    bool isReady() const override;
    std::string loginUsername() const override;
    // Takes a shared pointer, but listeners_ holds only weak ones: being in that list does not
    // keep a listener alive, so its owner has to hold on to it.
    void addListener(const std::shared_ptr<ChatEvents>& listener) override;
    // A plain pointer is enough to name the listener, so an object can pass its own this. Calling
    // it while an event is being passed on is allowed, since each() walks a copy.
    void removeListener(const ChatEvents* listener) override;
    std::string sdkVersion() const override;
    void login(const std::string& username, const std::string& password,
               Answer<std::string> answer) override;
    void loadAccountData() override;
    void registerAccount(const std::string& username, const std::string& password,
                         Answer<std::string> answer) override;
    void logoff(Answer<bool> answer) override;
    bool isAutoLoginEnabled() const override;
    void setAutoLoginEnabled(bool enabled) override;
    bool isUseIp() const override;
    void setUseIp(bool useIp) override;
    bool isAutoDeleteConversationWhenLeaveGroup() const override;
    void setAutoDeleteConversationWhenLeaveGroup(bool enabled) override;
    QKPushNotificationOptions pushOptions() const override;
    void updatePushOptions(const QKPushNotificationOptions& changes) override;
    void setApnsNickname(const std::string& nickname, Answer<bool> answer) override;
    // Library events of this kind are separate from the answers: an answer belongs to the one
    // caller that made the request, while an event can be passed to all listeners.
    void didLoginWithInfo(const platform::Json& loginInfo, const QKErrorPtr& error) override;
    void didLogoffWithError(const QKErrorPtr& error) override;
    void didRegisterNewAccount(const std::string& username, const std::string& password,
                               const QKErrorPtr& error) override;
    void didConnectionStateChanged(QKConnectionState state) override;
    void willAutoReconnect() override;
    void didAutoReconnectFinishedWithError(const QKErrorPtr& error) override;
    void didUpdatePushOptions(const QKPushNotificationOptionsPtr& options,
                              const QKErrorPtr& error) override;
    void didIgnoreGroupPushNotification(const std::vector<std::string>& ignoredGroupList,
                                        const QKErrorPtr& error) override;

    // ---- Messaging ----
    using LibraryMessages = std::vector<MessagePtr>;
    ChatConversationSnapshot openConversation(const std::string& chatter,
                                              int conversationType) override;
    void loadMessages(const std::string& chatter, int conversationType, std::int64_t before,
                      int count, Answer<Messages> answer) override;
    // There is no answer parameter. The caller gets a snapshot at once, before the outcome is
    // known; an error can only follow by an event, such as didSendMessage, which carries one.
    ChatMessageSnapshot sendMessage(const OutgoingMessage& message) override;
    // The result can be empty, so a caller must test it before using the snapshot, unlike with
    // sendMessage.
    std::optional<ChatMessageSnapshot> resendMessage(const ChatMessageSnapshot& message) override;
    void markAllMessagesAsRead(const std::string& chatter, int conversationType) override;
    void markMessagesAsRead(const std::string& chatter, int conversationType,
                            const Names& messageIds) override;
    void sendReadReceipts(const Messages& messages) override;
    // Reports back to the caller through the answer; fetchAttachmentInBackground below takes none,
    // so its caller learns nothing from the call itself.
    void fetchAttachment(const ChatMessageSnapshot& message, bool thumbnailOnly,
                         Answer<ChatMessageSnapshot> answer) override;
    void fetchAttachmentInBackground(const ChatMessageSnapshot& message) override;
    void updateMessageExt(const ChatMessageSnapshot& message, const platform::Json& ext) override;
    bool removeMessage(const ChatMessageSnapshot& message) override;
    bool removeAllMessages(const std::string& chatter, int conversationType) override;
    void joinChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) override;
    void leaveChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) override;
    // The message events bring library objects. Making a snapshot of one also takes the login
    // user's name, because isSender depends on who is logged in.
    void willSendMessage(const MessagePtr& message, const QKErrorPtr& error) override;
    void didSendMessage(const MessagePtr& message, const QKErrorPtr& error) override;
    // Brings ids and an error but no message object, so whoever handles it has to find the message
    // by other means.
    void didReceiveMessageId(const std::string& messageId, const std::string& chatter,
                             const QKErrorPtr& error) override;
    void didReceiveMessage(const MessagePtr& message) override;
    void didReceiveCmdMessage(const MessagePtr& message) override;
    void willReceiveOfflineMessages() override;
    // One call brings a whole batch, where didReceiveMessage brings a single message.
    void didReceiveOfflineMessages(const LibraryMessages& messages) override;
    void didReceiveOfflineCmdMessages(const LibraryMessages& messages) override;
    void didFinishedReceiveOfflineMessages() override;
    void didFinishedReceiveOfflineCmdMessages() override;
    void didReceiveHasReadResponse(const QKReceipt& receipt) override;
    void didReceiveHasDeliveredResponse(const QKReceipt& receipt) override;
    void didMessageAttachmentsStatusChanged(const MessagePtr& message,
                                            const QKErrorPtr& error) override;
    void didFetchingMessageAttachments(const MessagePtr& message, double progress) override;
    void didFetchMessage(const MessagePtr& message, const QKErrorPtr& error) override;
    void didFetchMessageThumbnail(const MessagePtr& message, const QKErrorPtr& error) override;
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;

    // ---- Conversation list ----
    Conversations conversations() const override;
    // Not const, unlike conversations() above, so it cannot be called through a const reference to
    // the services.
    Conversations loadConversationsFromStore() override;
    void removeConversations(const Names& chatters, bool deleteMessages) override;
    void removeConversation(const std::string& chatter, bool deleteMessages) override;
    std::int64_t unreadMessagesCount(const std::string& chatter) const override;
    void setConversationExt(const std::string& chatter, const platform::Json& ext) override;
    // The list holds pointers while snapshotOf takes a conversation by reference, so a pointer has
    // to be non-null before it is dereferenced for a snapshot.
    void didUpdateConversationList(
        const std::vector<std::shared_ptr<QKConversation>>& conversations) override;
    // Tells neither the chatter nor the number; a listener that needs a count has to ask for it,
    // for example with unreadMessagesCount.
    void didUnreadMessagesCountChanged() override;

    // ---- Buddies ----
    Names blockedList() const override;
    void fetchBlockedList(Answer<Names> answer) override;
    void didUpdateBlockedList(const LibraryNames& blocked) override;
    using Buddies = ChatServices::Buddies;
    Buddies buddyList() const override;
    Buddies rosterList() const override;
    void fetchBuddyList(Answer<Buddies> answer) override;
    void addBuddy(const std::string& username, const std::string& message,
                  Answer<bool> answer) override;
    void deleteBuddy(const std::string& username, Answer<bool> answer) override;
    void blockBuddy(const std::string& username, Answer<bool> answer) override;
    void unblockBuddy(const std::string& username, Answer<bool> answer) override;
    // The message is optional: a request sent without one is distinct from a request whose text is
    // empty.
    void didReceiveBuddyRequest(const std::string& username,
                                const std::optional<std::string>& message) override;
    void didAcceptedByBuddy(const std::string& username) override;
    void didRejectedByBuddy(const std::string& username) override;
    void didAcceptBuddySucceed(const std::string& username) override;
    void didRemovedByBuddy(const std::string& username) override;
    // Buddies here is the type of the screens' interface, used in a library event as well. The
    // override compiles only while both sides mean the same type, so changing one alone breaks the
    // build.
    void didUpdateBuddyList(const Buddies& buddyList, const Buddies& changedBuddies,
                            bool isAdd) override;
    void didFetchedBuddyList(const Buddies& buddyList, const QKErrorPtr& error) override;

    // ---- Applications ----
    void acceptBuddyRequest(const std::string& username, Answer<bool> answer) override;
    void rejectBuddyRequest(const std::string& username, const std::string& reason,
                            Answer<bool> answer) override;
    // The arguments are all strings, so swapped ones still compile. The group's name stands second
    // here and in rejectApplyJoinGroup, but in rejectInvitationForGroup the second place is the
    // inviter's.
    void acceptApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                              const std::string& applicant, Answer<bool> answer) override;
    void rejectApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                              const std::string& applicant, const std::string& reason,
                              Answer<bool> answer) override;
    void rejectInvitationForGroup(const std::string& groupId, const std::string& inviter,
                                  const std::string& reason, Answer<bool> answer) override;

    // ---- Groups ----
    Groups groupList() const override;
    void fetchMyGroups(Answer<Groups> answer) override;
    void fetchGroupInfo(const std::string& groupId, bool withOccupants,
                        Answer<ChatGroupSnapshot> answer) override;
    void didUpdateGroupList(const LibraryGroups& groups, const QKErrorPtr& error) override;
    void groupDidUpdateInfo(const GroupPtr& group, const QKErrorPtr& error) override;
    void didLeave(const GroupPtr& group, std::int64_t reason, const QKErrorPtr& error) override;
    // Group administration (QuorvixGroupAdmin.cpp).
    using GroupDetail = ChatServices::GroupDetail;
    using NewGroup = ChatServices::NewGroup;
    Names friendsToPick() const override;
    // Most of the administration requests below answer with this same GroupDetail, so a screen can
    // treat their results alike.
    void fetchGroupDetail(const std::string& groupId, Answer<GroupDetail> answer) override;
    void createGroup(const NewGroup& group, Answer<GroupDetail> answer) override;
    void addOccupants(const Names& usernames, const std::string& groupId,
                      const std::string& welcomeMessage, Answer<GroupDetail> answer) override;
    void removeOccupants(const Names& usernames, const std::string& groupId,
                         Answer<GroupDetail> answer) override;
    void blockOccupants(const Names& usernames, const std::string& groupId,
                        Answer<GroupDetail> answer) override;
    void unblockOccupants(const Names& usernames, const std::string& groupId,
                          Answer<GroupDetail> answer) override;
    void fetchGroupBans(const std::string& groupId, Answer<GroupDetail> answer) override;
    // Takes no answer, so the caller gets neither a result nor an error from the call. The new
    // subject comes first and the group id second; both are strings and easily swapped.
    void changeGroupSubject(const std::string& subject, const std::string& groupId) override;
    void leaveGroup(const std::string& groupId, Answer<GroupDetail> answer) override;
    void destroyGroup(const std::string& groupId, Answer<GroupDetail> answer) override;
    // One method serves both directions: true blocks and false unblocks. The same holds for the
    // ignore flag of ignoreGroupPushNotification.
    void blockGroupMessages(const std::string& groupId, bool block,
                            Answer<GroupDetail> answer) override;
    // Answers with a list of names, not with a GroupDetail like its neighbours.
    void ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                     Answer<Names> answer) override;
    void didCreateWithError(const GroupPtr& group, const QKErrorPtr& error) override;
    void didFetchGroupInfo(const GroupPtr& group, const QKErrorPtr& error) override;
    void didFetchGroupOccupantsList(const std::vector<std::string>& occupants,
                                    const QKErrorPtr& error) override;
    void didFetchGroupBans(const std::string& groupId, const std::vector<std::string>& bans,
                           const QKErrorPtr& error) override;
    void didAcceptInvitationFromGroup(const GroupPtr& group, const QKErrorPtr& error) override;
    void didAcceptApplyJoinGroup(const std::string& groupId, const std::string& username,
                                 const QKErrorPtr& error) override;
    // The library's notices come twice (plain, then with their error): the form with the error
    // is passed on, once.
    using QKChatManagerGroupDelegate::didReceiveGroupInvitationFrom;
    using QKChatManagerGroupDelegate::didReceiveGroupRejectFrom;
    using QKChatManagerGroupDelegate::didReceiveApplyToJoinGroup;
    using QKChatManagerGroupDelegate::didReceiveRejectApplyToJoinGroupFrom;
    using QKChatManagerGroupDelegate::didReceiveAcceptApplyToJoinGroup;
    // Declaring this form would hide the base's other overloads of the same name; the using lines
    // above keep them visible. The plain forms are not overridden here, so that a notice arriving
    // in both forms reaches the listeners once. Overriding a plain form and passing it on too
    // would show it twice.
    void didReceiveGroupInvitationFrom(const std::string& groupId, const std::string& inviter,
                                       const std::string& message,
                                       const QKErrorPtr& error) override;
    void didReceiveGroupRejectFrom(const std::string& groupId, const std::string& invitee,
                                   const std::string& reason, const QKErrorPtr& error) override;
    void didReceiveApplyToJoinGroup(const std::string& groupId, const std::string& groupname,
                                    const std::string& applicant, const std::string& reason,
                                    const QKErrorPtr& error) override;
    // The first string is the owner, not a group id as in the other notices of this section, so
    // the group is known here only by its name.
    void didReceiveRejectApplyToJoinGroupFrom(const std::string& owner,
                                              const std::string& groupname,
                                              const std::string& reason,
                                              const QKErrorPtr& error) override;
    void didReceiveAcceptApplyToJoinGroup(const std::string& groupId,
                                          const std::string& groupname,
                                          const QKErrorPtr& error) override;

    // ---- Public groups ----
    void fetchPublicGroups(const std::string& cursor, std::int64_t pageSize,
                           Answer<ChatPage<ChatGroupSnapshot>> answer) override;
    void searchPublicGroup(const std::string& groupId, Answer<ChatGroupSnapshot> answer) override;
    // Answers with the group's snapshot and its style together, where searchPublicGroup gives the
    // snapshot alone.
    void fetchPublicGroupInfo(const std::string& groupId, Answer<PublicGroupInfo> answer) override;
    void joinPublicGroup(const std::string& groupId, Answer<ChatGroupSnapshot> answer) override;
    void applyToJoinPublicGroup(const std::string& groupId, const std::string& groupName,
                                const std::string& message,
                                Answer<ChatGroupSnapshot> answer) override;
    // Has no cursor, so it brings a plain list to the listeners, while the pages of
    // fetchPublicGroups go to the answer of the caller.
    void didFetchAllPublicGroups(const LibraryGroups& groups, const QKErrorPtr& error) override;
    void didJoinPublicGroup(const GroupPtr& group, const QKErrorPtr& error) override;
    void didApplyJoinPublicGroup(const GroupPtr& group, const QKErrorPtr& error) override;

    // ---- Chatrooms ----
    void fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                        Answer<ChatPage<ChatroomSnapshot>> answer) override;
    // Returns at once and has no way to report an error; fetchChatroomDetail is the form that
    // answers later and can carry one.
    ChatroomInfo chatroomInfo(const std::string& chatroomId) const override;
    void fetchChatroomDetail(const std::string& chatroomId, Answer<ChatroomDetail> answer) override;
    void didReceiveChatroomInvitationFrom(const std::string& chatroomId, const std::string& inviter,
                                          const std::string& message) override;
    // The reason arrives as a bare number, as it does in didLeave.
    void beKickedOutFromChatroom(const ChatroomPtr& chatroom, std::int64_t reason) override;
    void occupantDidJoin(const ChatroomPtr& chatroom, const std::string& username) override;
    void occupantDidLeave(const ChatroomPtr& chatroom, const std::string& username) override;

    // ---- Robots ----
    Robots robotList() const override;
    // The answer is handed to the library as it is, so Answer<Robots> has to stay convertible to
    // the library's own completion type.
    void fetchRobots(Answer<Robots> answer) override;

protected:
    // Asked afresh for each use and not stored, so no old manager is kept here. The result can be
    // null, which part() checks.
    static std::shared_ptr<QKChatManager> manager() {
        return Quorvix::sharedInstance()->chatManager();
    }
    // The part's type is deduced from the getter: part(&QKChatManager::groups) gives a shared
    // pointer to whatever groups() returns. The getter must be a const member without parameters.
    template <class Part>
    static std::shared_ptr<Part> part(std::shared_ptr<Part> (QKChatManager::*getter)() const) {
        // The local pointer keeps the manager alive while its getter runs. Null comes back both
        // when there is no manager and when the getter itself gives null, so callers need just one
        // test.
        auto chat = manager();
        return chat ? ((*chat).*getter)() : nullptr;
    }
    // Answers, later, that the library is not there.
    template <class Result>
    static void notReady(Answer<Result> answer) {
        // Result{} is the empty value of whatever was asked for: false for an Answer<bool>, an
        // empty list for an Answer<Names>. Result must therefore be default constructible, and
        // callers should read the error, not the value.
        answerLater(std::move(answer), Result{}, QKError::errorWithCode(QKErrorNotLogin));
    }
    // Passes an event to each listener that still lives; a listener may remove itself (or
    // others) meanwhile.
    template <class Event>
    void each(const Event& event) {
        // The copy keeps the loop valid when a listener changes listeners_. If A, B and C are
        // listed and A removes B and adds D during its call, B still gets this event while it
        // lives, and D gets its first with the next one.
        const auto listeners = listeners_;
        // lock() holds the listener for the length of its call, so it cannot be destroyed halfway
        // by losing its other owners. Expired entries are skipped here but not erased.
        for (const auto& weak : listeners)
            if (auto listener = weak.lock()) event(*listener);
    }

private:
    // Messaging: the messages sent from the screens by the id the screens know, until the send
    // ends (the server's acknowledgement gives them the server's id).
    ChatMessageSnapshot sending(const QKMessagePtr& message, std::vector<ChatMessageBodySnapshot> bodies);
    // Each pair holds the id the screens know and the message. The id is stored separately because
    // the message's own id changes: sent as "a" and then renamed "b" by the server, it is still
    // found under "a". The weak pointer does not keep the message alive, so it must be locked and
    // tested before use.
    std::vector<std::pair<std::string, std::weak_ptr<QKMessage>>> sending_;  // main thread

    // Read by each() without a lock, so an event has to be passed on from the main thread, the
    // same one on which listeners are added and removed.
    std::vector<std::weak_ptr<ChatEvents>> listeners_;  // main thread
    bool registered_ = false;                           // main thread
};

}  // namespace quorvixservices
