// Group administration as the library does it, on the fake's groups.
#include <algorithm>

#include "Testing/ChatScreens/FakeChatServices.h"

namespace chatscreens {

namespace {

// Puts commas between the names for the recorded call lines: a and b give "a,b", and no names give
// an empty string.
std::string joined(const ChatServices::Names& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

bool contains(const ChatServices::Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Drops every one of `names` from `list`.
void drop(ChatServices::Names& list, const ChatServices::Names& names) {
    std::erase_if(list, [&](const std::string& name) { return contains(names, name); });
}

}  // namespace

// Runs `change` on the stored group itself and within this call, so callers can capture locals by
// reference and read flags set there once it returns. An unknown group or an error from failureOf
// is answered before `change` is reached. `change` returns 0 when done or an error code when it
// refuses, and it must check before it edits, since nothing is rolled back here.
void FakeChatServices::changeGroup(const std::string& operation, const std::string& groupId,
                                   const std::function<int(GroupDetail&)>& change,
                                   Answer<GroupDetail> answer) {
    auto it = groupDetails.find(groupId);
    if (it == groupDetails.end()) {
        // The parameter `answer` hides the member function of the same name, so the member needs
        // `this->`.
        this->answer(operation, std::move(answer), GroupDetail{},
                     QKError::errorWithCode(QKErrorGroupInvalidIDNULL));
        return;
    }
    if (auto error = failureOf(operation)) {
        this->answer(operation, std::move(answer), GroupDetail{}, std::move(error));
        return;
    }
    const int code = change(it->second);
    // A refused change still answers with the group, as the library does.
    auto detail = it->second;
    // The answer holds copies of the detail and of `ready` as they are now, so later edits to the
    // group, or its removal in destroyGroup, don't alter it. Not being ready outranks the code
    // from `change`: the caller then gets an empty detail with QKErrorNotLogin.
    deliver([answer = std::move(answer), detail, code, ready = ready] {
        answer(ready ? detail : GroupDetail{},
               !ready ? QKError::errorWithCode(QKErrorNotLogin)
                      : code ? QKError::errorWithCode(code) : nullptr);
    });
}

void FakeChatServices::fetchGroupDetail(const std::string& groupId, Answer<GroupDetail> answer) {
    calls.push_back("fetchGroupDetail " + groupId);
    // A change that does nothing gives this read the same unknown-group, failure and login answers
    // as the edits.
    changeGroup("fetchGroupDetail", groupId, [](GroupDetail&) { return 0; }, std::move(answer));
}

void FakeChatServices::createGroup(const NewGroup& group, Answer<GroupDetail> answer) {
    calls.push_back("createGroup " + group.subject + " style " + std::to_string(group.style) +
                    " [" + joined(group.invitees) + "] " + group.welcomeMessage);
    // The user is counted by the + 1 below and placed first among the occupants, so their own name
    // in the invitees would count twice. With maxUsersCount 3, two invitees fit (2 + 1 = 3) and
    // three are refused (4 > 3).
    auto invitees = group.invitees;
    drop(invitees, {username});
    if (static_cast<std::int64_t>(invitees.size()) + 1 > group.maxUsersCount) {
        this->answer("createGroup", std::move(answer), GroupDetail{},
                     QKError::errorWithCode(QKErrorServerMaxCountExceeded));
        return;
    }
    GroupDetail detail;
    // The id is used up here even if failureOf then gives an error, while a refusal for size
    // returns earlier and uses none. Styles from 2 up set the last field, the same bound the
    // public group listing uses.
    detail.group = {"g" + std::to_string(nextGroupId++), group.subject, group.description,
                    username, {username}, group.style >= 2};
    detail.group.occupants.insert(detail.group.occupants.end(), invitees.begin(), invitees.end());
    detail.occupantsCount = static_cast<std::int64_t>(detail.group.occupants.size());
    detail.style = group.style;
    detail.maxUsersCount = group.maxUsersCount;
    // Asked before anything is stored, so a failed creation adds no group to groupDetails or
    // groups.
    auto error = failureOf("createGroup");
    if (!error && ready) {
        groupDetails[detail.group.groupId] = detail;
        groups.push_back(detail.group);  // the user's group list has it, as the library's does
    }
    this->answer("createGroup", std::move(answer), detail, std::move(error));
}

void FakeChatServices::addOccupants(const Names& usernames, const std::string& groupId,
                                    const std::string& welcomeMessage, Answer<GroupDetail> answer) {
    calls.push_back("addOccupants " + groupId + " [" + joined(usernames) + "] " + welcomeMessage);
    changeGroup("addOccupants", groupId, [&](GroupDetail& detail) {
        auto added = usernames;
        drop(added, {username});
        // The request is refused as a whole, before the first name is added. With 3 occupants and
        // a limit of 5, two names pass (5 is not over 5) and three don't (6 is).
        if (static_cast<std::int64_t>(added.size()) + detail.occupantsCount > detail.maxUsersCount)
            return int(QKErrorServerMaxCountExceeded);
        for (const auto& name : added)
            if (!contains(detail.group.occupants, name)) detail.group.occupants.push_back(name);
        // Counted from the list again, because names already in the group were skipped and the
        // number requested may be too high.
        detail.occupantsCount = static_cast<std::int64_t>(detail.group.occupants.size());
        return 0;
    }, std::move(answer));
}

void FakeChatServices::removeOccupants(const Names& usernames, const std::string& groupId,
                                       Answer<GroupDetail> answer) {
    calls.push_back("removeOccupants " + groupId + " [" + joined(usernames) + "]");
    changeGroup("removeOccupants", groupId, [&](GroupDetail& detail) {
        auto removed = usernames;
        // The user's own name is taken out of the request, so they can't remove themselves this
        // way; leaveGroup does that.
        drop(removed, {username});
        drop(detail.group.occupants, removed);
        detail.occupantsCount = static_cast<std::int64_t>(detail.group.occupants.size());
        return 0;
    }, std::move(answer));
}

void FakeChatServices::blockOccupants(const Names& usernames, const std::string& groupId,
                                      Answer<GroupDetail> answer) {
    calls.push_back("blockOccupants " + groupId + " [" + joined(usernames) + "]");
    changeGroup("blockOccupants", groupId, [&](GroupDetail& detail) {
        auto banned = usernames;
        drop(banned, {username});
        // A ban also ends membership. Names that weren't occupants are banned all the same, and
        // the check against the growing list keeps a name given twice from being entered twice.
        drop(detail.group.occupants, banned);
        detail.occupantsCount = static_cast<std::int64_t>(detail.group.occupants.size());
        for (const auto& name : banned)
            if (!contains(detail.bans, name)) detail.bans.push_back(name);
        return 0;
    }, std::move(answer));
}

void FakeChatServices::unblockOccupants(const Names& usernames, const std::string& groupId,
                                        Answer<GroupDetail> answer) {
    calls.push_back("unblockOccupants " + groupId + " [" + joined(usernames) + "]");
    changeGroup("unblockOccupants", groupId, [&](GroupDetail& detail) {
        // Lifts the ban without making the names occupants again.
        drop(detail.bans, usernames);
        return 0;
    }, std::move(answer));
}

void FakeChatServices::fetchGroupBans(const std::string& groupId, Answer<GroupDetail> answer) {
    calls.push_back("fetchGroupBans " + groupId);
    changeGroup("fetchGroupBans", groupId, [&](GroupDetail& detail) {
        // Changes nothing and uses the returned code as a permission check: a user who isn't the
        // owner gets the error.
        return detail.group.owner == username ? 0 : int(QKErrorInsufficientPrivilege);
    }, std::move(answer));
}

// There is no callback here, so the outcome arrives as a groupDidChange event. When the user isn't
// the owner, the event carries the old subject and an error; an unknown group raises none.
void FakeChatServices::changeGroupSubject(const std::string& subject, const std::string& groupId) {
    calls.push_back("changeGroupSubject " + groupId + " " + subject);
    auto it = groupDetails.find(groupId);
    if (it == groupDetails.end()) return;
    const bool owner = it->second.group.owner == username;
    if (owner) it->second.group.subject = subject;
    const auto group = it->second.group;
    raise([group, owner](ChatEvents& listener) {
        listener.groupDidChange(group, owner ? nullptr
                                             : QKError::errorWithCode(QKErrorInsufficientPrivilege));
    });
}

void FakeChatServices::leaveGroup(const std::string& groupId, Answer<GroupDetail> answer) {
    calls.push_back("leaveGroup " + groupId);
    bool left = false;
    changeGroup("leaveGroup", groupId, [&](GroupDetail& detail) {
        if (detail.group.owner == username) return int(QKErrorInsufficientPrivilege);
        drop(detail.group.occupants, {username});
        left = true;
        return 0;
    }, std::move(answer));
    // `left` stays false for an unknown group, a failure or an owner's refusal, and the group then
    // stays listed. After leaving, the detail remains in groupDetails, unlike after destroyGroup.
    if (left && ready) dropListedGroup(groupId);
}

void FakeChatServices::destroyGroup(const std::string& groupId, Answer<GroupDetail> answer) {
    calls.push_back("destroyGroup " + groupId);
    bool destroyed = false;
    changeGroup("destroyGroup", groupId, [&](GroupDetail& detail) {
        destroyed = detail.group.owner == username;
        return destroyed ? 0 : int(QKErrorInsufficientPrivilege);
    }, std::move(answer));
    // Erased after changeGroup returns, because it still copies the detail once the change has
    // run; erasing inside the change would leave its iterator dangling.
    if (destroyed && ready) {
        dropListedGroup(groupId);
        groupDetails.erase(groupId);
    }
}

void FakeChatServices::dropListedGroup(const std::string& groupId) {
    std::erase_if(groups, [&](const ChatGroupSnapshot& group) { return group.groupId == groupId; });
}

void FakeChatServices::blockGroupMessages(const std::string& groupId, bool block,
                                          Answer<GroupDetail> answer) {
    calls.push_back(std::string(block ? "blockGroup " : "unblockGroup ") + groupId);
    // The two directions go by different operation names, so failureOf is asked about each
    // separately.
    changeGroup(block ? "blockGroup" : "unblockGroup", groupId, [&](GroupDetail& detail) {
        if (detail.group.owner == username) return int(QKErrorInsufficientPrivilege);
        detail.isBlocked = block;
        return 0;
    }, std::move(answer));
}

void FakeChatServices::ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                                   Answer<Names> answer) {
    calls.push_back("ignoreGroupPushNotification " + groupId + (ignore ? " ignore" : " prompt"));
    auto error = failureOf("ignoreGroupPushNotification");
    if (!error && ready) {
        // Dropped first in both cases, so ignoring the same group twice still leaves one entry.
        drop(ignoredPushGroups, {groupId});
        if (ignore) ignoredPushGroups.push_back(groupId);
        if (auto it = groupDetails.find(groupId); it != groupDetails.end())
            it->second.isPushNotificationEnabled = !ignore;
    }
    // Answers with the whole list of ignored groups, not just this one; after an error it is the
    // unchanged list.
    this->answer("ignoreGroupPushNotification", std::move(answer), ignoredPushGroups,
                 std::move(error));
}

}  // namespace chatscreens
