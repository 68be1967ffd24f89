// Group administration: creation, the detail, members, bans, the subject, leaving and
// destroying, and the user's own settings of a group.
#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

namespace {

using GroupDetail = ChatServices::GroupDetail;
using DetailAnswer = ChatServices::Answer<GroupDetail>;

// Carries out group administration through the groups part and reports group events to the
// listeners. A request looks the part up, hands its answer to notReady if the part is null, and
// otherwise moves the answer into a library completion. Most completions turn the library's group
// into a GroupDetail here, and a null group gives a default detail, so a failed request can still
// deliver its error. The events take the other direction: they turn a group into a snapshot where
// one is given and pass the values on through each.
GroupDetail detailOf(const QKGroupPtr& group) {
    GroupDetail detail;
    if (!group) return detail;
    detail.group = snapshotOf(group);
    detail.occupantsCount = group->groupOccupantsCount();
    // A group may come without a setting. The style and the user limit then keep the defaults of
    // GroupDetail.
    if (auto setting = group->groupSetting()) {
        detail.style = setting->groupStyle();
        detail.maxUsersCount = setting->groupMaxUsersCount();
    }
    // An absent ban list becomes an empty one, so a reader of the detail cannot tell the two
    // apart.
    detail.bans = group->bans().value_or(ChatServices::Names{});
    detail.isBlocked = group->isBlocked();
    detail.isPushNotificationEnabled = group->isPushNotificationEnabled();
    return detail;
}

// A library completion (group, error) as the screens' answer; it runs on the main queue.
QKChatManagerGroup::GroupCompletion toDetail(DetailAnswer answer) {
    // The closure owns the answer, because the method that started the request has returned by the
    // time a later completion runs. The error is passed on beside the detail even when the group
    // is null.
    return [answer = std::move(answer)](const QKGroupPtr& group, const QKErrorPtr& error) {
        answer(detailOf(group), error);
    };
}

// Leave completions carry an extra integer between the group and the error, so toDetail does not
// fit them. The integer is dropped here, and leaving and destroying answer in the same form as the
// other requests.
QKChatManagerGroup::LeaveCompletion leaving(DetailAnswer answer) {
    return [answer = std::move(answer)](const QKGroupPtr& group, const std::int64_t&,
                                        const QKErrorPtr& error) {
        answer(detailOf(group), error);
    };
}

}  // namespace

ChatServices::Names QuorvixChatServices::friendsToPick() const {
    Names names;
    // Buddies whose follow state is None are left out and those in any other state are offered, in
    // the order of the buddy list. Without a buddies part the result is empty.
    if (auto buddies = part(&QKChatManager::buddies))
        for (const auto& buddy : buddies->buddyList())
            if (buddy.followState != QKBuddyFollowStateNone) names.push_back(buddy.username);
    return names;
}

void QuorvixChatServices::fetchGroupDetail(const std::string& groupId, Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    // The return matters: past this point groups is dereferenced and the answer is moved a second
    // time. The other requests in this file that take an answer keep the same order of check,
    // return and move.
    if (!groups) return notReady(std::move(answer));
    // This overload takes no occupants flag, unlike the one that fetchGroupInfo calls.
    groups->asyncFetchGroupInfo(groupId, toDetail(std::move(answer)), nullptr);
}

void QuorvixChatServices::createGroup(const NewGroup& group, Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    // The style and the user limit travel together in one setting object, while the subject,
    // description, invitees and welcome message are separate arguments.
    auto setting = std::make_shared<QKGroupStyleSetting>();
    setting->setGroupStyle(group.style);
    setting->setGroupMaxUsersCount(group.maxUsersCount);
    groups->asyncCreateGroupWithSubject(group.subject, group.description, group.invitees,
                                        group.welcomeMessage, setting,
                                        toDetail(std::move(answer)), nullptr);
}

void QuorvixChatServices::addOccupants(const Names& usernames, const std::string& groupId,
                                       const std::string& welcomeMessage,
                                       Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    // The completion for adding members has a shape of its own, with the names and a string around
    // the group. Both are ignored, and only the group and the error reach the answer.
    groups->asyncAddOccupants(
        usernames, groupId, welcomeMessage,
        [answer = std::move(answer)](const Names&, const QKGroupPtr& group, const std::string&,
                                     const QKErrorPtr& error) { answer(detailOf(group), error); },
        nullptr);
}

void QuorvixChatServices::removeOccupants(const Names& usernames, const std::string& groupId,
                                          Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncRemoveOccupants(usernames, groupId, toDetail(std::move(answer)), nullptr);
}

// Acts on the named members of the group, whereas blockGroupMessages passes only the group id and
// acts on the group as a whole.
void QuorvixChatServices::blockOccupants(const Names& usernames, const std::string& groupId,
                                         Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncBlockOccupants(usernames, groupId, toDetail(std::move(answer)), nullptr);
}

void QuorvixChatServices::unblockOccupants(const Names& usernames, const std::string& groupId,
                                           Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncUnblockOccupants(usernames, groupId, toDetail(std::move(answer)), nullptr);
}

void QuorvixChatServices::fetchGroupBans(const std::string& groupId, Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    // The id is captured by value, since the caller's string may be gone when the completion runs.
    // It is needed there because this completion brings only the names and no group.
    groups->asyncFetchGroupBansList(
        groupId,
        [groupId, answer = std::move(answer)](const std::optional<Names>& bans,
                                              const QKErrorPtr& error) {
            // The group is looked up when the result arrives, not when the request starts. If the
            // lookup gives null, the detail holds defaults apart from the bans set next.
            auto detail = detailOf(QKGroup::groupWithId(groupId));
            // The fetched list replaces the one detailOf read from the group. If the group held
            // two bans and the fetch brings no list, the detail shows none, so the error has to be
            // checked before an empty list is read as no bans.
            detail.bans = bans.value_or(Names{});
            answer(detail, error);
        },
        nullptr);
}

void QuorvixChatServices::changeGroupSubject(const std::string& subject,
                                             const std::string& groupId) {
    // No completion is passed and the method has no answer, so the caller learns nothing here
    // about the outcome. Without a groups part the call does nothing.
    if (auto groups = part(&QKChatManager::groups)) groups->asyncChangeGroupSubject(subject, groupId);
}

void QuorvixChatServices::leaveGroup(const std::string& groupId, Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncLeaveGroup(groupId, leaving(std::move(answer)), nullptr);
}

void QuorvixChatServices::destroyGroup(const std::string& groupId, Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    // Destroying uses the same completion shape as leaving, hence the shared adapter.
    groups->asyncDestroyGroup(groupId, leaving(std::move(answer)), nullptr);
}

void QuorvixChatServices::blockGroupMessages(const std::string& groupId, bool block,
                                             Answer<GroupDetail> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    // Only one branch runs, so the answer is moved once although both branches name it.
    if (block)
        groups->asyncBlockGroup(groupId, toDetail(std::move(answer)), nullptr);
    else
        groups->asyncUnblockGroup(groupId, toDetail(std::move(answer)), nullptr);
}

void QuorvixChatServices::ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                                      Answer<Names> answer) {
    // This setting belongs to the manager itself and not to its groups part. The local is named
    // chat but holds the manager.
    auto chat = manager();
    if (!chat) return notReady(std::move(answer));
    // The answer gets the list of names the library passes back, not a group detail.
    chat->asyncIgnoreGroupPushNotification(
        groupId, ignore,
        [answer = std::move(answer)](const std::vector<std::string>& ignored,
                                     const QKErrorPtr& error) { answer(ignored, error); },
        nullptr);
}

void QuorvixChatServices::didCreateWithError(const GroupPtr& group, const QKErrorPtr& error) {
    // A null group gives an empty row, so listeners still hear of a creation that brought only an
    // error.
    const auto row = snapshotOf(group);
    // The lambda borrows the row and the error by reference, so the listeners must be called
    // before this method returns. The same holds for the other events that capture by reference.
    each([&](ChatEvents& listener) { listener.groupWasCreated(row, error); });
}

void QuorvixChatServices::didFetchGroupInfo(const GroupPtr& group, const QKErrorPtr& error) {
    const auto row = snapshotOf(group);
    each([&](ChatEvents& listener) { listener.groupInfoWasFetched(row, error); });
}

void QuorvixChatServices::didFetchGroupOccupantsList(const std::vector<std::string>& occupants,
                                                     const QKErrorPtr& error) {
    // The event carries no group id, so a listener gets the names without the group they belong
    // to. The bans event below does pass the id.
    each([&](ChatEvents& listener) { listener.groupOccupantsWereFetched(occupants, error); });
}

void QuorvixChatServices::didFetchGroupBans(const std::string& groupId,
                                            const std::vector<std::string>& bans,
                                            const QKErrorPtr& error) {
    each([&](ChatEvents& listener) { listener.groupBansWereFetched(groupId, bans, error); });
}

void QuorvixChatServices::didAcceptInvitationFromGroup(const GroupPtr& group,
                                                       const QKErrorPtr& error) {
    const auto row = snapshotOf(group);
    each([&](ChatEvents& listener) { listener.didAcceptGroupInvitation(row, error); });
}

void QuorvixChatServices::didAcceptApplyJoinGroup(const std::string& groupId,
                                                  const std::string& username,
                                                  const QKErrorPtr& error) {
    each([&](ChatEvents& listener) { listener.didAcceptGroupApplication(groupId, username, error); });
}

void QuorvixChatServices::didReceiveGroupInvitationFrom(const std::string& groupId,
                                                        const std::string& inviter,
                                                        const std::string& message,
                                                        const QKErrorPtr& error) {
    // The event brings an id and no group object, so the strings go on as received and no snapshot
    // is made.
    each([&](ChatEvents& listener) {
        listener.didReceiveGroupInvitation(groupId, inviter, message, error);
    });
}

void QuorvixChatServices::didReceiveGroupRejectFrom(const std::string& groupId,
                                                    const std::string& invitee,
                                                    const std::string& reason,
                                                    const QKErrorPtr& error) {
    // What the library calls a reject reaches the listeners as a declined invitation, and the name
    // passed is that of the invitee.
    each([&](ChatEvents& listener) {
        listener.didReceiveGroupInvitationDeclined(groupId, invitee, reason, error);
    });
}

void QuorvixChatServices::didReceiveApplyToJoinGroup(const std::string& groupId,
                                                     const std::string& groupname,
                                                     const std::string& applicant,
                                                     const std::string& reason,
                                                     const QKErrorPtr& error) {
    // Four strings stand side by side here, so swapping two of them would still compile. The order
    // must match the listener's parameters.
    each([&](ChatEvents& listener) {
        listener.didReceiveGroupApplication(groupId, groupname, applicant, reason, error);
    });
}

void QuorvixChatServices::didReceiveRejectApplyToJoinGroupFrom(const std::string& owner,
                                                               const std::string& groupname,
                                                               const std::string& reason,
                                                               const QKErrorPtr& error) {
    // The first string is the owner and not a group id as in the neighbouring events. The compiler
    // cannot tell them apart.
    each([&](ChatEvents& listener) {
        listener.didReceiveGroupApplicationRefused(owner, groupname, reason, error);
    });
}

void QuorvixChatServices::didReceiveAcceptApplyToJoinGroup(const std::string& groupId,
                                                           const std::string& groupname,
                                                           const QKErrorPtr& error) {
    each([&](ChatEvents& listener) {
        listener.didReceiveGroupApplicationAccepted(groupId, groupname, error);
    });
}

}  // namespace quorvixservices
