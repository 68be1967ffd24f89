// How the user comes into groups: joining, applications, invitations, blocking a group for
// oneself, and the room notices of other users.
#include <algorithm>

#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/QKGroupRecords.h"
#include "ChatService/Groups/StringGroupId.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/Base/QKAsync.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

namespace {

constexpr const char* kClass = "QKChatManagerGroup";

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

// A notice's two events: the plain form when it came without an error, then the form with its
// error. The forms share a name, so the caller names the texts' count.
template <class... Texts>
void fireNotice(const QKMulticastDelegate<QKChatManagerDelegate>& delegates,
                void (QKChatManagerGroupDelegate::*plain)(const Texts&...),
                void (QKChatManagerGroupDelegate::*withError)(const Texts&..., const QKErrorPtr&),
                const QKErrorPtr& error, const Texts&... texts) {
    // A notice without an error therefore reaches a delegate twice, once through each overload;
    // one with an error arrives once, through the second overload only.
    if (!error) delegates.invoke(plain, texts...);
    delegates.invoke(withError, texts..., error);
}

using Notices = QKChatManagerGroupDelegate;
using S = std::string;

// Joins class, operation, text and the error's description into one line; with a null error the
// line ends after the text.
void logError(const char* operation, const std::string& what, const QKErrorPtr& error) {
    QKLOG_ERROR(kClass, operation, std::string(kClass) + "::" + operation + " -- " + what +
                                       (error ? error->description() : std::string()));
}

}  // namespace

// Gate for the calls that take a group id. The tests run in a fixed order, login, then connection,
// then the id's form, and the first failure wins, so an invalid id given while logged out reports
// QKErrorNotLogin.
bool QKChatManagerGroup::checked(const std::string& groupId, QKErrorPtr* error) const {
    QKErrorPtr failure;
    if (!chatManager_->isLoggedIn()) failure = QKError::errorWithCode(QKErrorNotLogin);
    else if ((failure = checkConnection())) {
    } else if (!isValidGroupId(groupId)) failure = QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    // Passed on in success too, as null, so callers that go on to succeed need not report anything
    // further.
    QKSetError(error, failure);
    return !failure;
}

// ---- Joining ----

QKGroupPtr QKChatManagerGroup::joinPublicGroup(const std::string& groupId, QKErrorPtr* error) {
    // Uses the account name as room nickname. didReceiveGroupInvitationFrom counts on this when it
    // reads the nickname part of an inviter's address as a user name.
    return joinGroup(groupId, loginAccount(), error);
}

QKGroupPtr QKChatManagerGroup::joinAnonymousPublicGroup(const std::string& groupId, const std::string& nickname,
                                                        QKErrorPtr* error) {
    return joinGroup(groupId, nickname, error);
}

// Lists the group, refreshes it, joins the room, and only then stores the record and announces the
// new list. A null result means not joined; a group returned together with an error means joined,
// but with a failed refresh.
QKGroupPtr QKChatManagerGroup::joinGroup(const std::string& groupId, const std::string& nickname, QKErrorPtr* error) {
    if (!checked(groupId, error)) return nullptr;
    // An already listed group is refused with null, unlike applyJoinPublicGroup, which returns the
    // listed object along with the same error.
    if (loginGroupById(groupId)) {
        QKSetError(error, QKError::errorWithCode(QKErrorGroupJoined));
        return nullptr;
    }
    auto group = QKGroup::groupWithId(groupId);
    {
        std::lock_guard lock(groupListLock_);
        // Entered before the network steps, so code that reads the dictionary while the join runs
        // finds this same object. The price is that a failed join has to take the entry out again.
        loginGroupsDictionary_[groupId] = group;
    }
    auto driver = group->internal();
    driver->setDelegate(shared_from_this());
    // A failure here doesn't stop the join; it is kept and handed to the caller at the end.
    auto refresh = driver->fetchGroupInfoWithOccupants(false);
    // The driver answers with an error object, so null means the room was entered. On failure
    // neither the database nor the delegates have heard of the group yet, and erasing the entry
    // undoes the listing.
    if (auto failure = driver->joinWithNick(nickname)) {
        std::lock_guard lock(groupListLock_);
        loginGroupsDictionary_.erase(groupId);
        QKSetError(error, failure);
        return nullptr;
    }
    DXDBManager::sharedInstance().replaceGroup(groupRecord(*driver));
    fireGroupListUpdated();
    QKSetError(error, refresh);
    return group;
}

// ---- Applications ----

QKGroupPtr QKChatManagerGroup::applyJoinPublicGroup(const std::string& groupId, const std::string& groupname,
                                                    const std::string& message, QKErrorPtr* error) {
    if (!checked(groupId, error)) return nullptr;
    // Shared exit for the steps below: logs a failure, passes the outcome on, null included, and
    // still returns the group. Callers must look at the error, since a non-null group doesn't mean
    // that the application went out.
    auto report = [&](QKGroupPtr group, QKErrorPtr failure) {
        if (failure) logError("applyJoinPublicGroup", "--- error:", failure);
        QKSetError(error, failure);
        return group;
    };
    if (auto listed = loginGroupById(groupId)) return report(listed, QKError::errorWithCode(QKErrorGroupJoined));
    auto group = QKGroup::groupWithId(groupId);
    auto driver = group->internal();
    // Brings in the occupant count and the settings that the capacity test below compares.
    if (auto failure = driver->fetchGroupInfoWithOccupants(false)) return report(group, failure);
    if (auto failure = driver->fetchGroupBans()) return report(group, failure);
    auto bans = driver->bans().value_or(Names{});
    // A banned account is turned away here, before an application is sent. An absent ban list
    // counts as empty.
    if (std::find(bans.begin(), bans.end(), loginAccount()) != bans.end()) {
        return report(group, QKError::errorWithCode(QKErrorInsufficientPrivilege));
    }
    auto setting = driver->groupSetting();
    // The limit itself counts as full: with a maximum of 200, 199 occupants pass and 200 are
    // refused. Missing settings are treated as full too, as there is no limit to compare with.
    if (!setting || group->groupOccupantsCount() >= setting->groupMaxUsersCount()) {
        return report(group, QKError::errorWithCode(QKErrorServerMaxCountExceeded));
    }
    return report(group, driver->applyJoinGroupWithGroupSubject(groupname, message));
}

// Admits an applicant in two parts: the member role is granted in the room first, then the
// applicant is told. The cached count and member list are adjusted in between, without another
// fetch.
void QKChatManagerGroup::acceptApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                              const std::string& applicant, QKErrorPtr* error) {
    if (!checked(groupId, error)) return;
    if (applicant.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorInvalidUsernameNULL));
        return;
    }
    const QKUsernameConverter names;
    auto xmpp = QKGroupInternal::xmppManager();
    auto fail = [&](QKErrorPtr failure) {
        logError("acceptApplyJoinGroup", "failed to accept applyJoinGroup, error : ", failure);
        QKSetError(error, failure);
    };
    const auto applicantJid = names.username2Key(applicant);
    if (applicant == loginAccount()) return fail(QKError::errorWithCode(QKErrorGroupInvalidRequired));
    auto group = listedOrLiveGroup(groupId);
    auto driver = group->internal();
    // The capacity test needs current numbers, because the cached group may be older than other
    // admissions.
    if (auto failure = driver->fetchGroupInfoWithOccupants(false)) return fail(failure);
    auto setting = driver->groupSetting();
    if (!setting || group->groupOccupantsCount() >= setting->groupMaxUsersCount()) {
        return fail(QKError::errorWithCode(QKErrorServerMaxCountExceeded));
    }
    // Everything after this relies on the role having been granted; a failure leaves the cached
    // count and members untouched.
    if (auto failure = driver->changeAffiliation(QKGroupMemberRoleMember, std::vector<std::string>{applicant})) return fail(failure);
    // Mirrors the grant locally: a group cached with 12 occupants now shows 13, and the applicant
    // is appended to its members.
    driver->setGroupOccupantsCount(driver->groupOccupantsCount() + 1);
    auto members = driver->members().value_or(Names{});
    members.push_back(applicant);
    driver->setMembers(members);
    const auto roomJid = names.groupId2Key(groupId);
    if (roomJid.empty() || applicantJid.empty()) return fail(QKError::errorWithCode(QKErrorGroupInvalidRequired));
    // Sent last, so the applicant hears of the acceptance only after the member role is in place.
    // The error needs no write here, as checked already passed null.
    xmpp->acceptApplyJoinGroup(roomJid, groupname, applicantJid, "");
}

void QKChatManagerGroup::rejectApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                              const std::string& applicant, const std::string& reason) {
    // With no error parameter, a failed precondition ends the call silently. checkConnection
    // returns an error object, so a non-null result means there is no usable connection.
    if (!chatManager_->isLoggedIn() || checkConnection() || !isValidGroupId(groupId) || applicant.empty() ||
        applicant == loginAccount()) {
        return;
    }
    const QKUsernameConverter names;
    QKGroupInternal::xmppManager()->rejectApplyJoinGroup(names.groupId2Key(groupId), groupname,
                                                        names.username2Key(applicant), reason);
}

// ---- Search and blocking ----

QKGroupPtr QKChatManagerGroup::searchPublicGroupWithGroupId(const std::string& groupId, QKErrorPtr* error) {
    if (!checked(groupId, error)) return nullptr;
    auto group = QKGroup::groupWithId(groupId);
    auto refresh = group->internal()->fetchGroupInfoWithOccupants(false);
    // Tested before the refresh result is reported, so a group that doesn't count as public yields
    // QKErrorNotFound even if the fetch failed as well.
    if (!group->isPublic()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotFound));
        return nullptr;
    }
    QKSetError(error, refresh);
    return group;
}

QKGroupPtr QKChatManagerGroup::blockGroup(const std::string& groupId, QKErrorPtr* error) {
    return changeOwnBlocking(groupId, true, error);
}

QKGroupPtr QKChatManagerGroup::unblockGroup(const std::string& groupId, QKErrorPtr* error) {
    return changeOwnBlocking(groupId, false, error);
}

// Blocking is expressed as a role: the account asks for the admin role to block and for the member
// role to unblock. The cached lists follow once the change has succeeded.
QKGroupPtr QKChatManagerGroup::changeOwnBlocking(const std::string& groupId, bool block, QKErrorPtr* error) {
    if (!checked(groupId, error)) return nullptr;
    auto group = listedOrLiveGroup(groupId);
    auto driver = group->internal();
    // The owner is fetched only when not yet known, as the test below can't be decided with an
    // empty name.
    if (driver->owner().empty()) {
        if (auto failure = driver->fetchGroupOwner()) {
            QKSetError(error, failure);
            return nullptr;
        }
    }
    const auto account = loginAccount();
    // The owner is refused, since the change below would request a different role for the owner's
    // own account.
    if (driver->owner() == account) {
        QKSetError(error, QKError::errorWithCode(QKErrorInsufficientPrivilege));
        return nullptr;
    }
    if (auto failure = driver->changeAffiliation(block ? QKGroupMemberRoleAdmin : QKGroupMemberRoleMember, account)) {
        QKSetError(error, failure);
        return nullptr;
    }
    // Moves the account between copies of the two lists, then writes both back. Blocking for "me"
    // with members {a, me} and admins {b} gives members {a} and admins {b, me}; unblocking
    // reverses it.
    auto from = (block ? driver->members() : driver->admins()).value_or(Names{});
    auto to = (block ? driver->admins() : driver->members()).value_or(Names{});
    std::erase(from, account);
    to.push_back(account);
    if (block) {
        driver->setMembers(from);
        driver->setAdmins(to);
    } else {
        driver->setAdmins(from);
        driver->setMembers(to);
    }
    return group;
}

// ---- Invitations ----

QKGroupPtr QKChatManagerGroup::acceptInvitationFromGroupInternal(const std::string& groupId, QKErrorPtr* error) {
    if (!checked(groupId, error)) return nullptr;
    auto group = listedOrLiveGroup(groupId);
    auto driver = group->internal();
    driver->setDelegate(shared_from_this());
    // Without the group's information no join is tried: the group is returned with the error,
    // neither stored nor listed.
    if (auto failure = driver->fetchGroupInfo()) {
        logError("acceptInvitationFromGroup", "failed to accept invitation, error : ", failure);
        QKSetError(error, failure);
        return group;
    }
    auto failure = driver->joinWithNick("");
    // A timeout leaves open whether the join went through, so the group is stored and listed as if
    // it had, while the error still reaches the caller. Any other failure leaves it unlisted and,
    // if the auto-delete option is on, removes its conversation.
    if (failure && failure->errorCode() != QKErrorServerTimeout) {
        auto chat = chatManager_->chat();
        if (chat && chatManager_->isAutoDeleteConversationWhenLeaveGroup()) chat->removeConversationByChatter(groupId, true, true);
    } else {
        DXDBManager::sharedInstance().replaceGroup(groupRecord(*driver));
        {
            std::lock_guard lock(groupListLock_);
            loginGroupsDictionary_[groupId] = group;
        }
        fireGroupListUpdated();
    }
    if (failure) logError("acceptInvitationFromGroup", "failed to accept invitation, error : ", failure);
    QKSetError(error, failure);
    return group;
}

QKGroupPtr QKChatManagerGroup::acceptInvitationFromGroup(const std::string&, QKErrorPtr* error) {
    QKSetError(error, QKError::errorWithCode(QKErrorFeatureNotImplemented));
    return nullptr;
}

// ---- Notices ----

bool QKChatManagerGroup::comesFromRoomOrOwner(const QKGroupPtr& group, const std::string& senderBareJid) {
    const QKUsernameConverter names;
    auto sender = XMPPJID::parse(senderBareJid);
    auto room = XMPPJID::parse(names.groupId2Key(group->groupId()));
    // An address that can't be parsed proves nothing about the sender, so the answer is no.
    if (!sender || !room) return false;
    // Compares bare addresses, so a resource after the slash plays no part.
    if (sender->isBareEqual(*room)) return true;
    auto driver = group->internal();
    // May go to the network, but only for a sender other than the room and an owner not yet known.
    if (driver->owner().empty()) driver->fetchGroupInfoWithOccupants(false);
    auto owner = XMPPJID::parse(names.username2Key(driver->owner()));
    // The owner is tested for emptiness again because the fetch may have failed; an unknown owner
    // must not match through whatever address an empty name converts to.
    return !driver->owner().empty() && owner && sender->isBareEqual(*owner);
}

void QKChatManagerGroup::didReceiveGroupInvitationFrom(const std::string& room, const std::string& inviter,
                                                       const std::optional<std::string>& message,
                                                       const QKErrorPtr& error) {
    const QKUsernameConverter names;
    const auto groupId = names.key2GroupId(room);
    if (chatManager_->isAutoAcceptGroupInvitation()) {
        // In automatic mode a notice with an error is dropped without any delegate call.
        if (error) return;
        auto self = shared_from_this();
        // Accepting fetches and joins over the network, so it runs off the notice's thread. The
        // captured shared pointer keeps the manager alive until the task ends, and the id is
        // copied because the arguments may be gone by then.
        QKRunInBackground([self, groupId] {
            QKErrorPtr failure;
            auto group = self->acceptInvitationFromGroupInternal(groupId, &failure);
            // Called for failures too, so delegates must check the error; the group is null when
            // the checks at the start of the accept refused it.
            self->chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::didAcceptInvitationFromGroup, group, failure);
        });
        return;
    }
    // An inviter named by room nickname: the library's members use their user names as nicknames.
    const auto slash = inviter.find('/');
    // For room "r1@conf" and inviter "r1@conf/bob" the slash is at 7, the first 7 characters equal
    // the room, and the name becomes "bob". With "bob@host/phone" the part before the slash
    // differs, so the whole address goes through the converter.
    const bool byNickname = slash != std::string::npos && inviter.compare(0, slash, room) == 0;
    const auto username = byNickname ? inviter.substr(slash + 1) : names.key2Username(inviter);
    fireNotice<S, S, S>(chatManager_->delegates(), &Notices::didReceiveGroupInvitationFrom,
                        &Notices::didReceiveGroupInvitationFrom, error, groupId, username, message.value_or(""));
}

void QKChatManagerGroup::didReceiveGroupRejectFrom(const std::string& room, const std::string& invitee,
                                                   const std::optional<std::string>& reason, const QKErrorPtr& error) {
    const QKUsernameConverter names;
    // An absent reason reaches the delegates as an empty string, so they can't tell it from an
    // empty one.
    fireNotice<S, S, S>(chatManager_->delegates(), &Notices::didReceiveGroupRejectFrom, &Notices::didReceiveGroupRejectFrom,
                        error, names.key2GroupId(room), names.key2Username(invitee), reason.value_or(""));
}

void QKChatManagerGroup::didReceiveApplyJoinGroup(const std::string& room, const std::string& applicant,
                                                  const std::string& groupname, const std::string& reason,
                                                  const QKErrorPtr& error) {
    const QKUsernameConverter names;
    // The order changes on the way: the notice brings the applicant before the group name, the
    // delegates get the group name first. All are strings, so a swap here would still compile.
    fireNotice<S, S, S, S>(chatManager_->delegates(), &Notices::didReceiveApplyToJoinGroup,
                           &Notices::didReceiveApplyToJoinGroup, error, names.key2GroupId(room), groupname,
                           names.key2Username(applicant), reason);
}

void QKChatManagerGroup::didReceiveRejectApplyJoinGroupFrom(const std::string& owner, const std::string& groupname,
                                                            const std::string& reason, const QKErrorPtr& error) {
    const QKUsernameConverter names;
    // Unlike the other notices, the first text is a user name, the owner's, and no group id is
    // passed; the group name is what identifies the group.
    fireNotice<S, S, S>(chatManager_->delegates(), &Notices::didReceiveRejectApplyToJoinGroupFrom,
                        &Notices::didReceiveRejectApplyToJoinGroupFrom, error, names.key2Username(owner),
                        groupname, reason);
}

void QKChatManagerGroup::didReceiveAcceptApplyJoinGroup(const std::string& room, const std::string& groupname,
                                                        const std::string& sender, const QKErrorPtr& error) {
    const QKUsernameConverter names;
    const auto groupId = names.key2GroupId(room);
    // An id that can't be derived from the room overrides whatever error came with the notice,
    // since nothing below works without it.
    QKErrorPtr failure = groupId.empty() ? QKError::errorWithCode(QKErrorGroupInvalidIDNULL) : error;
    if (failure) {
        logError("didReceiveAcceptApplyJoinGroup", "failed to accept invitation, error : ", failure);
        // The failure is non-null here, so only the form with an error is fired.
        fireNotice<S, S>(chatManager_->delegates(), &Notices::didReceiveAcceptApplyToJoinGroup,
                         &Notices::didReceiveAcceptApplyToJoinGroup, failure, groupId, groupname);
        return;
    }
    auto group = QKGroup::groupWithId(groupId);
    if (!group) return;
    auto driver = group->internal();
    // The group's information first: it names the owner, the only one who may accept.
    if (driver->fetchGroupInfo() || !comesFromRoomOrOwner(group, sender)) {
        QKLOG_WARN(kClass, "didReceiveAcceptApplyJoinGroup", "not from the group's owner, dropped: " + groupId);
        return;
    }
    driver->setDelegate(shared_from_this());
    driver->joinWithNick("");
    DXDBManager::sharedInstance().replaceGroup(groupRecord(*driver));
    {
        std::lock_guard lock(groupListLock_);
        loginGroupsDictionary_[groupId] = group;
    }
    fireGroupListUpdated();
    // The null error makes fireNotice send both forms, after the group has been listed and the
    // list update announced.
    fireNotice<S, S>(chatManager_->delegates(), &Notices::didReceiveAcceptApplyToJoinGroup,
                     &Notices::didReceiveAcceptApplyToJoinGroup, nullptr, groupId, groupname);
}

void QKChatManagerGroup::didReceiveBeKickFromGroup(const std::string& room, const std::string& sender,
                                                   const QKErrorPtr& error) {
    const QKUsernameConverter names;
    // Only a group that is currently listed can be left; a notice for another one, or one carrying
    // an error, ends without effect.
    auto group = loginGroupById(names.key2GroupId(room));
    if (error || !group) return;
    // Without this test a notice from an ordinary occupant could take the group off the user's
    // list.
    if (!comesFromRoomOrOwner(group, sender)) {
        QKLOG_WARN(kClass, "didReceiveBeKickFromGroup", "not from the room or its owner, dropped: " + group->groupId());
        return;
    }
    // Removal comes before the event, so a delegate that reads the list on didLeave no longer
    // finds the group. The local shared pointer keeps the object valid for the call.
    removeLoginGroupById(group->groupId(), true);
    chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::didLeave, group, std::int64_t{QKGroupLeaveReasonRemoved},
                                     QKErrorPtr());
}
