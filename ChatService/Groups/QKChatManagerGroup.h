#pragma once

// The chat manager's group part: the logged-in user's group list (loaded from the account
// database at login, refreshed from REST), public groups, one group's information, members and
// bans, and the administration of groups (create, leave, destroy, add, remove, block and unblock
// occupants, subject and description). It is the QKGroupDelegate of every listed group's driver.
//
// Threads: blocking forms run on the caller's thread (never the main thread: they wait for the
// server); "async" forms run them on the global queue and report to the chat manager's listeners,
// or to a completion on the given queue (main when none). The group list is guarded by
// groupListLock_, which a refresh holds across its database writes and conversation removals
// (order: group list, database queue, conversations); it is never held while waiting for the
// server.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Groups/QKCursorResult.h"
#include "ChatService/Groups/QKGroup.h"
#include "ChatService/Groups/QKGroupDelegate.h"
#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKGroupStyleSetting.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/JsonFwd.h"

class QKChatManager;
class QKLibraryKey;

class QKChatManagerGroup : public QKGroupDelegate, public std::enable_shared_from_this<QKChatManagerGroup> {
public:
    using Groups = std::vector<QKGroupPtr>;
    using Names = std::vector<std::string>;
    using QueuePtr = std::shared_ptr<platform::DispatchQueue>;
    template <class Result>
    using Completion = std::function<void(const Result&, const QKErrorPtr&)>;
    using GroupCompletion = Completion<QKGroupPtr>;
    // (group, QKGroupLeaveReason, error)
    using LeaveCompletion = std::function<void(const QKGroupPtr&, const std::int64_t&, const QKErrorPtr&)>;
    // (occupants as given, group, welcome text, error)
    using AddCompletion = std::function<void(const Names&, const QKGroupPtr&, const std::string&, const QKErrorPtr&)>;
    using ErrorCompletion = std::function<void(const QKErrorPtr&)>;

    // Over QKChatManager::sharedInstance(), with its login hooks installed.
    static std::shared_ptr<QKChatManagerGroup> sharedInstance();
    // One of its own (tests); its login hooks wait for installLoginHooks().
    static std::shared_ptr<QKChatManagerGroup> create(std::shared_ptr<QKChatManager> chatManager);
    explicit QKChatManagerGroup(std::shared_ptr<QKChatManager> chatManager);
    ~QKChatManagerGroup() override;
    // The XMPP manager's events reach the part through this inner adapter, library-internal
    // ("ChatService/Groups/internal/QKGroupsXmppEvents.h"): no public header names the XMPP layer.
    class XmppEvents;
    // Adds the group steps to the chat manager's loadData and clearMemoryInfo hooks (keeping the
    // ones there) and the group nicknames to the message payload (library-internal).
    void installLoginHooks(QKLibraryKey);

    // ---- The group list ----
    Groups groupList() const;
    QKGroupPtr loginGroupById(const std::string& groupId) const;
    // Library-internal: the list as loaded or fetched.
    void resetLoginGroups(const Groups& groups, QKLibraryKey);
    std::optional<Groups> loadAllMyGroupsFromDatabaseWithAppend2Chat(bool append2Chat);
    std::optional<Groups> loadAllMyGroupsFromDatabase() { return loadAllMyGroupsFromDatabaseWithAppend2Chat(false); }

    // ---- Lists and information over REST ----
    // The refreshed list; the current one with 1003 while disconnected; null with 1002 logged out.
    std::optional<Groups> fetchMyGroupsListWithError(QKErrorPtr* error);
    void asyncFetchMyGroupsList();
    void asyncFetchMyGroupsListWithCompletion(Completion<std::optional<Groups>> completion, QueuePtr queue);
    std::optional<Groups> fetchAllPrivateGroupsWithError(QKErrorPtr* error) { return fetchMyGroupsListWithError(error); }
    void asyncFetchAllPrivateGroups() { asyncFetchMyGroupsList(); }
    void asyncFetchAllPrivateGroupsWithCompletion(Completion<std::optional<Groups>> completion, QueuePtr queue) {
        asyncFetchMyGroupsListWithCompletion(std::move(completion), std::move(queue));
    }
    std::optional<Groups> fetchAllPublicGroupsWithError(QKErrorPtr* error);
    void asyncFetchAllPublicGroups();
    void asyncFetchAllPublicGroupsWithCompletion(Completion<std::optional<Groups>> completion, QueuePtr queue);
    std::optional<QKCursorResult<QKGroupPtr>> fetchPublicGroupsFromServerWithCursor(const std::string& cursor,
                                                                                   std::int64_t pageSize,
                                                                                   QKErrorPtr* error);
    // The completion runs on the main queue.
    void asyncFetchPublicGroupsFromServerWithCursor(const std::string& cursor, std::int64_t pageSize,
                                                    Completion<std::optional<QKCursorResult<QKGroupPtr>>> completion);
    QKGroupPtr fetchGroupInfo(const std::string& groupId, QKErrorPtr* error);
    QKGroupPtr fetchGroupInfo(const std::string& groupId, bool includesOccupantList, QKErrorPtr* error);
    void asyncFetchGroupInfo(const std::string& groupId);
    void asyncFetchGroupInfo(const std::string& groupId, GroupCompletion completion, QueuePtr queue);
    void asyncFetchGroupInfo(const std::string& groupId, bool includesOccupantList);
    void asyncFetchGroupInfo(const std::string& groupId, bool includesOccupantList, GroupCompletion completion,
                             QueuePtr queue);
    std::optional<Names> fetchOccupantList(const std::string& groupId, QKErrorPtr* error);
    void asyncFetchOccupantList(const std::string& groupId);
    void asyncFetchOccupantList(const std::string& groupId, Completion<std::optional<Names>> completion, QueuePtr queue);
    std::optional<Names> fetchGroupBansList(const std::string& groupId, QKErrorPtr* error);
    void asyncFetchGroupBansList(const std::string& groupId);
    void asyncFetchGroupBansList(const std::string& groupId, Completion<std::optional<Names>> completion, QueuePtr queue);

    // ---- Administration ----
    QKGroupPtr createGroupWithSubject(const std::string& subject, const std::string& description, const Names& invitees,
                                      const std::string& initialWelcomeMessage, QKGroupStyleSettingPtr styleSetting,
                                      QKErrorPtr* error);
    void asyncCreateGroupWithSubject(const std::string& subject, const std::string& description, const Names& invitees,
                                     const std::string& initialWelcomeMessage, QKGroupStyleSettingPtr styleSetting);
    void asyncCreateGroupWithSubject(const std::string& subject, const std::string& description, const Names& invitees,
                                     const std::string& initialWelcomeMessage, QKGroupStyleSettingPtr styleSetting,
                                     GroupCompletion completion, QueuePtr queue);
    QKGroupPtr createAnonymousGroupWithSubject(const std::string& subject, const std::string& description,
                                               const std::string& initialWelcomeMessage, const std::string& nickname,
                                               QKGroupStyleSettingPtr styleSetting, QKErrorPtr* error);
    void asyncCreateAnonymousGroupWithSubject(const std::string& subject, const std::string& description,
                                              const std::string& initialWelcomeMessage, const std::string& nickname,
                                              QKGroupStyleSettingPtr styleSetting);
    void asyncCreateAnonymousGroupWithSubject(const std::string& subject, const std::string& description,
                                              const std::string& initialWelcomeMessage, const std::string& nickname,
                                              QKGroupStyleSettingPtr styleSetting, GroupCompletion completion,
                                              QueuePtr queue);
    // Older forms: a private (owner invites) or public (open) group of 200 users.
    QKGroupPtr createPrivateGroupWithSubject(const std::string& subject, const std::string& description,
                                             const Names& invitees, const std::string& welcome, QKErrorPtr* error);
    QKGroupPtr createPublicGroupWithSubject(const std::string& subject, const std::string& description,
                                            const Names& invitees, const std::string& welcome, QKErrorPtr* error);
    void asyncCreatePrivateGroupWithSubject(const std::string& subject, const std::string& description,
                                            const Names& invitees, const std::string& welcome);
    void asyncCreatePrivateGroupWithSubject(const std::string& subject, const std::string& description,
                                            const Names& invitees, const std::string& welcome,
                                            GroupCompletion completion, QueuePtr queue);
    void asyncCreatePublicGroupWithSubject(const std::string& subject, const std::string& description,
                                           const Names& invitees, const std::string& welcome);
    void asyncCreatePublicGroupWithSubject(const std::string& subject, const std::string& description,
                                           const Names& invitees, const std::string& welcome,
                                           GroupCompletion completion, QueuePtr queue);
    QKGroupPtr leaveGroup(const std::string& groupId, QKErrorPtr* error);
    void asyncLeaveGroup(const std::string& groupId);
    void asyncLeaveGroup(const std::string& groupId, LeaveCompletion completion, QueuePtr queue);
    QKGroupPtr destroyGroup(const std::string& groupId, QKErrorPtr* error);
    void asyncDestroyGroup(const std::string& groupId);
    void asyncDestroyGroup(const std::string& groupId, LeaveCompletion completion, QueuePtr queue);
    QKGroupPtr addOccupants(const Names& occupants, const std::string& groupId, const std::string& welcomeMessage,
                            QKErrorPtr* error);
    void asyncAddOccupants(const Names& occupants, const std::string& groupId, const std::string& welcomeMessage);
    void asyncAddOccupants(const Names& occupants, const std::string& groupId, const std::string& welcomeMessage,
                           AddCompletion completion, QueuePtr queue);
    QKGroupPtr removeOccupants(const Names& occupants, const std::string& groupId, QKErrorPtr* error);
    void asyncRemoveOccupants(const Names& occupants, const std::string& groupId);
    void asyncRemoveOccupants(const Names& occupants, const std::string& groupId, GroupCompletion completion,
                              QueuePtr queue);
    QKGroupPtr blockOccupants(const Names& occupants, const std::string& groupId, QKErrorPtr* error);
    void asyncBlockOccupants(const Names& occupants, const std::string& groupId);
    void asyncBlockOccupants(const Names& occupants, const std::string& groupId, GroupCompletion completion,
                             QueuePtr queue);
    QKGroupPtr unblockOccupants(const Names& occupants, const std::string& groupId, QKErrorPtr* error);
    void asyncUnblockOccupants(const Names& occupants, const std::string& groupId);
    void asyncUnblockOccupants(const Names& occupants, const std::string& groupId, GroupCompletion completion,
                               QueuePtr queue);
    QKGroupPtr changeGroupSubject(const std::string& subject, const std::string& groupId, QKErrorPtr* error);
    void asyncChangeGroupSubject(const std::string& subject, const std::string& groupId);
    void asyncChangeGroupSubject(const std::string& subject, const std::string& groupId, GroupCompletion completion,
                                 QueuePtr queue);
    QKGroupPtr changeDescription(const std::string& description, const std::string& groupId, QKErrorPtr* error);
    void asyncChangeDescription(const std::string& description, const std::string& groupId);
    void asyncChangeDescription(const std::string& description, const std::string& groupId, GroupCompletion completion,
                                QueuePtr queue);
    // Older operations: nothing is sent, 1038.
    QKGroupPtr changePassword(const std::string& password, const std::string& groupId, QKErrorPtr* error);
    void asyncChangePassword(const std::string& password, const std::string& groupId);
    void asyncChangePassword(const std::string& password, const std::string& groupId, GroupCompletion completion,
                             QueuePtr queue);
    QKGroupPtr changeAffiliation(std::int64_t affiliation, const Names& occupants, const std::string& groupId,
                                 QKErrorPtr* error);
    void asyncChangeAffiliation(std::int64_t affiliation, const Names& occupants, const std::string& groupId);
    void asyncChangeAffiliation(std::int64_t affiliation, const Names& occupants, const std::string& groupId,
                                GroupCompletion completion, QueuePtr queue);

    // ---- Joining, applications and invitations (QKChatManagerGroupJoin.cpp) ----
    QKGroupPtr joinPublicGroup(const std::string& groupId, QKErrorPtr* error);
    QKGroupPtr joinAnonymousPublicGroup(const std::string& groupId, const std::string& nickname, QKErrorPtr* error);
    void asyncJoinPublicGroup(const std::string& groupId);
    void asyncJoinPublicGroup(const std::string& groupId, GroupCompletion completion, QueuePtr queue);
    void asyncJoinAnonymousPublicGroup(const std::string& groupId, const std::string& nickname);
    void asyncJoinAnonymousPublicGroup(const std::string& groupId, const std::string& nickname,
                                       GroupCompletion completion, QueuePtr queue);
    QKGroupPtr applyJoinPublicGroup(const std::string& groupId, const std::string& groupname, const std::string& message,
                                    QKErrorPtr* error);
    void asyncApplyJoinPublicGroup(const std::string& groupId, const std::string& groupname, const std::string& message);
    void asyncApplyJoinPublicGroup(const std::string& groupId, const std::string& groupname, const std::string& message,
                                   GroupCompletion completion, QueuePtr queue);
    void acceptApplyJoinGroup(const std::string& groupId, const std::string& groupname, const std::string& applicant,
                              QKErrorPtr* error);
    void asyncAcceptApplyJoinGroup(const std::string& groupId, const std::string& groupname, const std::string& applicant);
    void asyncAcceptApplyJoinGroup(const std::string& groupId, const std::string& groupname, const std::string& applicant,
                                   ErrorCompletion completion, QueuePtr queue);
    void rejectApplyJoinGroup(const std::string& groupId, const std::string& groupname, const std::string& applicant,
                              const std::string& reason);
    QKGroupPtr searchPublicGroupWithGroupId(const std::string& groupId, QKErrorPtr* error);
    void asyncSearchPublicGroupWithGroupId(const std::string& groupId, GroupCompletion completion, QueuePtr queue);
    QKGroupPtr blockGroup(const std::string& groupId, QKErrorPtr* error);
    void asyncBlockGroup(const std::string& groupId, GroupCompletion completion, QueuePtr queue);
    QKGroupPtr unblockGroup(const std::string& groupId, QKErrorPtr* error);
    void asyncUnblockGroup(const std::string& groupId, GroupCompletion completion, QueuePtr queue);
    // Joins, on the global queue, the rooms of the given groups that are listed (only while
    // logged in and connected). Groups are not joined at login by themselves.
    void asyncJoinMyGroups(const Groups& groups);
    // Older operations: 1038, and nothing sent.
    QKGroupPtr acceptInvitationFromGroup(const std::string& groupId, QKErrorPtr* error);
    void asyncAcceptInvitationFromGroup(const std::string& groupId);
    void asyncAcceptInvitationFromGroup(const std::string& groupId, GroupCompletion completion, QueuePtr queue);
    void rejectInvitationForGroup(const std::string&, const std::string&, const std::string&) {}

    // QKGroupDelegate: a listed group's room left the user (handled on "chat_queue").
    void didLeaveWithReason(const QKGroupPtr& group, QKGroupLeaveReason reason) override;

private:
    // Drops a group from the list and the database and, by setting, its conversation.
    void removeLoginGroupById(const std::string& groupId, bool append2Chat);
    void resetLoginGroups(const Groups& groups);
    // Joins the group of an invitation (the automatic acceptance).
    QKGroupPtr acceptInvitationFromGroupInternal(const std::string& groupId, QKErrorPtr* error);
    // The room notices, from the adapter (on "chat_queue"). A removal or an acceptance is acted on
    // only when it comes from the room or from the group's owner.
    void didReceiveGroupInvitationFrom(const std::string& room, const std::string& inviter,
                                       const std::optional<std::string>& message, const QKErrorPtr& error);
    void didReceiveGroupRejectFrom(const std::string& room, const std::string& invitee,
                                   const std::optional<std::string>& reason, const QKErrorPtr& error);
    void didReceiveApplyJoinGroup(const std::string& room, const std::string& applicant, const std::string& groupname,
                                  const std::string& reason, const QKErrorPtr& error);
    void didReceiveRejectApplyJoinGroupFrom(const std::string& owner, const std::string& groupname,
                                            const std::string& reason, const QKErrorPtr& error);
    void didReceiveAcceptApplyJoinGroup(const std::string& room, const std::string& groupname, const std::string& sender,
                                        const QKErrorPtr& error);
    void didReceiveBeKickFromGroup(const std::string& room, const std::string& sender, const QKErrorPtr& error);
    // Runs a blocking form on the global queue and fires `event` with its result and error.
    template <class Operation, class Event>
    void reportToListeners(Operation operation, Event event);
    // The event of the group changes (add, remove, block, subject, ...): groupDidUpdateInfo.
    template <class Operation>
    void reportGroupUpdate(Operation operation);
    // The setting of the older private and public create forms.
    static QKGroupStyleSettingPtr olderStyleSetting(QKGroupStyle style);
    QKErrorPtr checkConnection() const;
    // The listed group, else the live group of the id.
    QKGroupPtr listedOrLiveGroup(const std::string& groupId) const;
    QKGroupPtr createGroup(const std::string& subject, std::string description, const Names& invitees,
                           const std::string& welcome, QKGroupStyleSettingPtr setting, const std::string& nickname,
                           bool isAnonymous, QKErrorPtr* error);
    // The common checks of joining: logged in (1002), connected (1003), a valid id (1015).
    bool checked(const std::string& groupId, QKErrorPtr* error) const;
    QKGroupPtr joinGroup(const std::string& groupId, const std::string& nickname, QKErrorPtr* error);
    QKGroupPtr changeOwnBlocking(const std::string& groupId, bool block, QKErrorPtr* error);
    // Whether the sender of a notice about the group is its room or its owner.
    bool comesFromRoomOrOwner(const QKGroupPtr& group, const std::string& senderBareJid);
    QKGroupPtr checkBeforeExitOrDestroy(const std::string& groupId, QKErrorPtr* error);
    using DriverOperation = std::function<QKErrorPtr(QKGroupInternal&)>;
    // The listed (else live) group after `refresh`; a listed one is stored again.
    QKGroupPtr refreshGroup(const std::string& groupId, const DriverOperation& refresh, QKErrorPtr* error);
    QKGroupPtr leaveOrDestroy(const std::string& groupId, const DriverOperation& operation, QKErrorPtr* error);
    // The listed group for a change of it: 1002, 1003, 1015, or 1008 for a group not listed.
    QKGroupPtr listedGroupForChange(const std::string& groupId, QKErrorPtr* error);
    QKGroupPtr changeListedGroup(const Names& occupants, const std::string& groupId,
                                 const std::function<QKErrorPtr(QKGroupInternal&, const Names&)>& operation,
                                 QKErrorPtr* error);
    QKGroupPtr changeListedText(const std::string& text, const std::string& groupId, bool subject, QKErrorPtr* error);
    std::optional<Groups> groupsFromEntries(const platform::Json& answer);
    void clearMemoryInfo();
    void loadForLogin();
    void fireGroupListUpdated();

    const std::shared_ptr<QKChatManager> chatManager_;
    const std::unique_ptr<XmppEvents> xmppEvents_;
    mutable std::mutex groupListLock_;
    std::map<std::string, QKGroupPtr> loginGroupsDictionary_;  // guarded by groupListLock_
};
