#pragma once

// The per-group driver behind every QKGroup: it owns the group's room module, turns each group
// operation into a room request followed by a blocking wait for the room's answer, keeps the
// group's state (subject, description, style, counts, owner, admins, members, bans, occupant
// map, blocked flag), refreshes it from the REST group information, and reports what concerns
// the group as a whole to its QKGroupDelegate (the chat manager).
//
// Threads: blocking operations run on the caller's thread and wait at most
// `chat.waits.groupSeconds` (40 s) per request; the room's callbacks arrive on the global queue;
// the REST refreshes of fetchGroupInfo and of the member list run on the driver's serial
// "com.quorvix.updateGroupInfo" queue. The driver's fields are guarded by its own lock, never
// held while waiting or calling out. The group owns the driver; the driver holds its group
// weakly.
//
// Lifetime: a room callback holds the driver for its call, so the last reference may drop on a
// global-queue worker. The driver's work therefore ends in `close`, which its group calls when
// it goes, on the thread that dropped the group; the destructor sends nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Groups/QKGroupDelegate.h"
#include "ChatService/Groups/QKGroupOccupant.h"
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKGroupStyleSetting.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/JsonFwd.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoom.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoomRecords.h"

class QKGroup;
class XMPPManager;

class QKGroupInternal : public XMPPRoomDelegate, public std::enable_shared_from_this<QKGroupInternal> {
public:
    using Names = std::vector<std::string>;

    // A driver for `groupId` owned by `group`. With a non-empty id it makes the room module and
    // the info-update queue and attaches the room to the chat stream (not joined).
    static std::shared_ptr<QKGroupInternal> initWithGroupId(const std::string& groupId,
                                                            const std::shared_ptr<QKGroup>& group);
    ~QKGroupInternal() override;

    // What rooms made from now on send through and how long a blocking wait lasts (the library's
    // default: the shared XMPP manager's stream and `chat.waits.groupSeconds`). For tests.
    static void setRoomOptions(XMPPRoom::Options options);
    // The connection manager rooms made from now on attach to (null: the shared one).
    static void setXMPPManager(std::shared_ptr<XMPPManager> manager);
    static std::shared_ptr<XMPPManager> xmppManager();
    static void setWaitSeconds(std::int64_t seconds);

    void registerNotifications();
    void unregisterNotifications();
    // Ends the driver for good: every pending wait ends with 1009, it stops listening to its
    // room, and the room is detached from the stream (leaving it when joined, unless another
    // driver took the room over). Idempotent.
    void close();
    // Every pending wait ends with 1009.
    void cancelPendingOperations();

    // ---- State (reads prefer the room while there is one) ----
    std::string groupId() const;
    std::string groupSubject() const;
    void setGroupSubject(const std::string& subject);
    std::string groupDescription() const;
    void setGroupDescription(const std::string& description);
    QKGroupStyleSettingPtr groupSetting() const;
    void setGroupSetting(QKGroupStyleSettingPtr setting);
    std::int64_t groupOccupantsCount() const;
    void setGroupOccupantsCount(std::int64_t count);
    std::int64_t groupOnlineOccupantsCount() const;
    void setGroupOnlineOccupantsCount(std::int64_t count);
    bool isPushNotificationEnabled() const;
    bool isChatroom() const;
    void setIsChatroom(bool chatroom);
    bool isShieldGroup() const;
    bool isDestroyingOrLeavingGroup() const;
    std::string owner() const;
    void setOwner(std::string owner);
    std::optional<Names> admins() const;
    void setAdmins(std::optional<Names> admins);
    std::optional<Names> members() const;
    void setMembers(std::optional<Names> members);
    std::optional<Names> bans() const;
    void setBans(std::optional<Names> bans);
    QKGroupOccupantMap occupantMap() const;
    void setOccupantMap(QKGroupOccupantMap map);
    void addOccupantToMap(const QKGroupOccupantPtr& occupant);
    QKGroupOccupantPtr occupantWithUsername(const std::string& username) const;
    std::shared_ptr<QKGroupDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<QKGroupDelegate>& delegate);
    std::shared_ptr<QKGroup> group() const { return group_.lock(); }
    const XMPPRoomPtr& xmppRoom() const { return xmppRoom_; }
    QKSemaphoreTracker& semaphoreTracker() { return semaphoreTracker_; }
    XMPPChatroomConfigInfo configuration() const;

    // ---- Blocking operations: null for success, else the error ----
    QKErrorPtr createGroupWithSubject(const std::string& subject, const std::string& description,
                                      const Names& initialInvitees, const std::string& initialWelcomeMessage,
                                      QKGroupStyleSettingPtr styleSetting);
    QKErrorPtr createAnonymousGroupWithSubject(const std::string& subject, const std::string& description,
                                               const std::string& nickname, const std::string& initialWelcomeMessage,
                                               QKGroupStyleSettingPtr styleSetting);
    QKErrorPtr joinWithNick(const std::string& nickname);
    QKErrorPtr leaveGroup();
    QKErrorPtr exitGroup();
    QKErrorPtr destroyGroup();
    QKErrorPtr invite(const Names& usernames, const std::string& message);
    QKErrorPtr changeAffiliation(QKGroupMemberRole role, const std::string& username);
    QKErrorPtr changeAffiliation(QKGroupMemberRole role, const Names& usernames);
    QKErrorPtr removeOccupants(const Names& usernames);
    QKErrorPtr blockOccupant(const std::string& username);
    QKErrorPtr blockOccupants(const Names& usernames);
    QKErrorPtr unblockOccupant(const std::string& username);
    QKErrorPtr unblockOccupants(const Names& usernames);
    QKErrorPtr changeSubject(const std::string& subject);
    QKErrorPtr changeDescription(const std::string& description);
    QKErrorPtr applyJoinGroupWithGroupSubject(const std::string& groupName, const std::string& message);
    QKErrorPtr fetchGroupOwner();
    QKErrorPtr fetchGroupBans();
    QKErrorPtr searchGroup();

    // ---- Information refresh over REST (QKGroupInternalInfo.cpp) ----
    // The group information with its members, on the info-update queue.
    QKErrorPtr fetchGroupInfo();
    QKErrorPtr fetchGroupInfoWithOccupants(bool withOccupants);
    QKErrorPtr fetchOccupantsList();

    // The error a room answer carries: its legacy code, else the code of its defined condition.
    static QKErrorPtr errorFromAnswer(const XMPPElement::Ptr& answer);
    static QKErrorPtr errorFromJoinFailure(const XMPPElement::Ptr& errorElement);

    // ---- XMPPRoomDelegate (on the global queue) ----
    void xmppRoomDidCreate(Room) override;
    void didFetchConfigurationForm(Room, Stanza form) override;
    void didConfigure(Room, Stanza) override;
    void didNotConfigure(Room, Stanza) override;
    void didFailToJoinWithElement(Room, Stanza) override;
    void didSucceedToJoinWithElement(Room, Stanza) override;
    void xmppRoomDidLeave(Room, XMPPRoomLeaveReason) override;
    void didDestroy(Room, Stanza) override;
    void didChangeDescription(Room, Stanza) override;
    void didNotChangeDescription(Room, Stanza) override;
    void didChangeRoomName(Room, Stanza) override;
    void didNotChangeRoomName(Room, Stanza) override;
    void didKickOccupants(Room, Stanza) override;
    void didNotKickOccupants(Room, Stanza) override;
    void didBlockOccupants(Room, Stanza) override;
    void didNotBlockOccupants(Room, Stanza) override;
    void didUnblockOccupants(Room, Stanza) override;
    void didNotUnblockOccupants(Room, Stanza) override;
    void didChangeAffiliations(Room, Stanza) override;
    void didNotChangeAffiliations(Room, Stanza) override;
    void didChangeRole(Room, Stanza) override;
    void didFetchOccupants(Room, const std::vector<XMPPJID>& jids, const std::string& affiliation) override;
    void didNotFetchOccupants(Room, Stanza, const std::string& affiliation) override;
    void didSearchRoomInfo(Room, Stanza) override;
    void didNotSearchRoomInfo(Room, Stanza) override;
    void didUpdateRoomInfo(Room, Stanza, bool includesOccupants) override;
    void didNotUpdateRoomInfo(Room, Stanza) override;
    void occupantDidJoin(Room, const XMPPJID& occupant, Stanza) override;
    void occupantDidLeave(Room, const XMPPJID& occupant, Stanza) override;

    QKGroupInternal(std::string groupId, const std::shared_ptr<QKGroup>& group);

private:
    QKErrorPtr createGroup(const std::string& subject, const std::string& description, const Names& invitees,
                           const std::string& nickname, bool isAnonymous, const std::string& welcome,
                           QKGroupStyleSettingPtr setting);
    QKErrorPtr checkBeforeExitOrDestroy(bool isDestroy);
    // Sends a request and waits on the action's key for its answer (1004 when none comes in
    // time, 1009 when the key is taken or the wait is cancelled).
    QKErrorPtr requestAndWait(const char* action, const std::function<void()>& send);
    std::string keyFor(const char* action) const;
    bool isOwnRoom(const Room& room) const;
    void signal(const char* action, const Room& room, const QKErrorPtr& error = nullptr);
    std::optional<XMPPJID> jidOf(const std::string& username) const;
    std::vector<XMPPJID> jidsOf(const Names& usernames) const;
    QKErrorPtr changeBlocking(const Names& usernames, bool block);
    void clearMark();
    // REST refresh steps (QKGroupInternalInfo.cpp).
    void updateGroupInfoFromHttpResponse(const platform::Json& answer);
    void updateGroupOccupantsFromOccupantDictionaries(const platform::Json& entries);
    void updateGroupOccupantsWithOnlyOwner(bool onlyOwner);
    std::string restCollection() const;

    const std::string groupId_;
    const std::weak_ptr<QKGroup> group_;
    XMPPRoomPtr xmppRoom_;
    std::shared_ptr<platform::DispatchQueue> updateInfoQueue_;
    QKSemaphoreTracker semaphoreTracker_;
    QKUsernameConverter usernameConverter_;
    std::atomic<bool> closed_{false};
    // A destroy sent from outside the room: no destroy presence comes, its answer ends the wait.
    std::atomic<bool> destroyEndsWithAnswer_{false};

    mutable std::mutex mutex_;  // guards every field below
    bool isDestroyingOrLeavingGroup_ = false;
    std::string groupSubject_;
    std::string groupDescription_;
    XMPPChatroomConfigInfo configuration_;
    bool isChatroom_ = false;
    bool isShieldGroup_ = false;
    std::int64_t groupOccupantsCount_ = 0;
    std::int64_t groupOnlineOccupantsCount_ = 0;
    QKGroupStyleSettingPtr groupSetting_;
    std::string owner_;
    std::optional<Names> admins_;
    std::optional<Names> members_;
    std::optional<Names> bans_;
    std::weak_ptr<QKGroupDelegate> delegate_;
    QKGroupOccupantMap occupantMap_;
};
