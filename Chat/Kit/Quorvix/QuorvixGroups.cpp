// Groups.
#include "Chat/Kit/Quorvix/QuorvixServices.h"

namespace quorvixservices {

// Turns library groups into snapshots and uses them for the group list, two fetches and three
// group events. A null group on its own becomes an empty snapshot, because a completion or event
// must still deliver its error, while a null inside a list is dropped. The administration code
// relies on the same conversion for its details and events.
ChatGroupSnapshot snapshotOf(const QKGroupPtr& group) {
    if (!group) return {};
    // The fields are filled by position, so this order must follow the member order of
    // ChatGroupSnapshot.
    return {group->groupId(), group->groupSubject(), group->groupDescription(),
            group->owner(),   group->occupants(),    group->isPublic()};
}

std::vector<ChatGroupSnapshot> snapshotsOf(const std::vector<QKGroupPtr>& groups) {
    std::vector<ChatGroupSnapshot> rows;
    for (const auto& group : groups)
        if (group) rows.push_back(snapshotOf(group));
    return rows;
}

ChatServices::Groups QuorvixChatServices::groupList() const {
    auto groups = part(&QKChatManager::groups);
    return groups ? snapshotsOf(groups->groupList()) : Groups{};
}

void QuorvixChatServices::fetchMyGroups(Answer<Groups> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncFetchMyGroupsListWithCompletion(
        [answer = std::move(answer)](const std::optional<std::vector<QKGroupPtr>>& list,
                                     const QKErrorPtr& error) {
            // An absent list is answered as an empty one, and only the error can tell a failed
            // fetch from an account without groups.
            answer(list ? snapshotsOf(*list) : Groups{}, error);
        },
        nullptr);
}

void QuorvixChatServices::fetchGroupInfo(const std::string& groupId, bool withOccupants,
                                         Answer<ChatGroupSnapshot> answer) {
    auto groups = part(&QKChatManager::groups);
    if (!groups) return notReady(std::move(answer));
    groups->asyncFetchGroupInfo(
        groupId, withOccupants,
        [answer = std::move(answer)](const QKGroupPtr& group, const QKErrorPtr& error) {
            answer(snapshotOf(group), error);
        },
        nullptr);
}

void QuorvixChatServices::didUpdateGroupList(const LibraryGroups& groups, const QKErrorPtr& error) {
    const auto rows = snapshotsOf(groups);
    each([&](ChatEvents& listener) { listener.groupListDidChange(rows, error); });
}

void QuorvixChatServices::groupDidUpdateInfo(const GroupPtr& group, const QKErrorPtr& error) {
    const auto row = snapshotOf(group);
    each([&](ChatEvents& listener) { listener.groupDidChange(row, error); });
}

void QuorvixChatServices::didLeave(const GroupPtr& group, std::int64_t reason,
                                   const QKErrorPtr& error) {
    const auto row = snapshotOf(group);
    // The reason is passed on as the library's number, without translation.
    each([&](ChatEvents& listener) { listener.didLeaveGroup(row, reason, error); });
}

}  // namespace quorvixservices
