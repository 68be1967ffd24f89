// Public groups.
#include <algorithm>
#include <iterator>

#include "Testing/ChatScreens/FakeChatServices.h"

namespace chatscreens {

namespace {

// 404 is the HTTP status for something not found.
QKErrorPtr notFound() { return QKError::errorWithCode(404); }

}  // namespace

// The pointer leads into publicGroups and holds until that list changes; it is null for an unknown
// id.
const ChatGroupSnapshot* FakeChatServices::publicGroup(const std::string& groupId) const {
    auto it = std::find_if(publicGroups.begin(), publicGroups.end(),
                           [&](const ChatGroupSnapshot& group) { return group.groupId == groupId; });
    return it == publicGroups.end() ? nullptr : &*it;
}

// A group without a style entry counts as style 3, which is above the bound of 2, so it is listed
// and can be found by search.
std::int64_t FakeChatServices::publicGroupStyle(const std::string& groupId) const {
    auto it = publicGroupStyles.find(groupId);
    return it == publicGroupStyles.end() ? 3 : it->second;
}

// Membership is read from the user's own group list, which joinPublicGroup adds to and leaveGroup
// and destroyGroup take from.
bool FakeChatServices::isMember(const std::string& groupId) const {
    return std::any_of(groups.begin(), groups.end(),
                       [&](const ChatGroupSnapshot& group) { return group.groupId == groupId; });
}

void FakeChatServices::fetchPublicGroups(const std::string& cursor, std::int64_t pageSize,
                                         Answer<ChatPage<ChatGroupSnapshot>> answer) {
    calls.push_back("fetchPublicGroups " + cursor + " " + std::to_string(pageSize));
    Groups listed;
    std::copy_if(publicGroups.begin(), publicGroups.end(), std::back_inserter(listed),
                 [&](const ChatGroupSnapshot& group) { return publicGroupStyle(group.groupId) >= 2; });
    // The cursor is the index of the next row written as text, and an empty one starts at the top.
    // With five listed groups, cursor "2" and page size 2, the page holds rows 2 and 3 and its
    // cursor is "4". The minimum keeps a cursor past the end from reading beyond the list, giving
    // an empty page.
    const std::size_t first = std::min(listed.size(), cursor.empty() ? 0 : std::stoul(cursor));
    // A page size below 1 means all the remaining rows.
    const std::size_t end =
        pageSize < 1 ? listed.size()
                     : std::min(listed.size(), first + static_cast<std::size_t>(pageSize));
    ChatPage<ChatGroupSnapshot> page;
    page.rows.assign(listed.begin() + first, listed.begin() + end);
    // Left unset on the last page, which is how the caller knows to stop.
    if (end < listed.size()) page.cursor = std::to_string(end);
    this->answer("fetchPublicGroups", std::move(answer), page);
}

void FakeChatServices::searchPublicGroup(const std::string& groupId,
                                         Answer<ChatGroupSnapshot> answer) {
    calls.push_back("searchPublicGroup " + groupId);
    const auto* group = publicGroup(groupId);
    // The server finds the public styles only.
    if (!group || publicGroupStyle(groupId) < 2) {
        this->answer("searchPublicGroup", std::move(answer), ChatGroupSnapshot{}, notFound());
        return;
    }
    this->answer("searchPublicGroup", std::move(answer), *group);
}

void FakeChatServices::fetchPublicGroupInfo(const std::string& groupId,
                                            Answer<PublicGroupInfo> answer) {
    calls.push_back("fetchPublicGroupInfo " + groupId);
    // Unlike searchPublicGroup, this answers for a group of any style and passes the style along.
    const auto* group = publicGroup(groupId);
    if (!group) {
        this->answer("fetchPublicGroupInfo", std::move(answer), PublicGroupInfo{}, notFound());
        return;
    }
    this->answer("fetchPublicGroupInfo", std::move(answer),
                 PublicGroupInfo{*group, publicGroupStyle(groupId)});
}

void FakeChatServices::joinPublicGroup(const std::string& groupId,
                                       Answer<ChatGroupSnapshot> answer) {
    calls.push_back("joinPublicGroup " + groupId);
    const auto* group = publicGroup(groupId);
    if (!group) {
        this->answer("joinPublicGroup", std::move(answer), ChatGroupSnapshot{}, notFound());
        return;
    }
    // Refused before the list is touched, so a group joined already isn't listed twice. The answer
    // still carries the group beside the error.
    if (isMember(groupId)) {
        this->answer("joinPublicGroup", std::move(answer), *group,
                     QKError::errorWithCode(QKErrorGroupJoined));
        return;
    }
    const auto joined = *group;
    // The failure is asked for before the list changes, so a failed join, or one made when not
    // ready, doesn't make the user a member.
    auto error = failureOf("joinPublicGroup");
    if (!error && ready) groups.push_back(joined);
    this->answer("joinPublicGroup", std::move(answer), joined, std::move(error));
}

void FakeChatServices::applyToJoinPublicGroup(const std::string& groupId,
                                              const std::string& groupName,
                                              const std::string& message,
                                              Answer<ChatGroupSnapshot> answer) {
    calls.push_back("applyToJoinPublicGroup " + groupId);
    const auto* group = publicGroup(groupId);
    if (!group) {
        this->answer("applyToJoinPublicGroup", std::move(answer), ChatGroupSnapshot{}, notFound());
        return;
    }
    if (isMember(groupId)) {
        this->answer("applyToJoinPublicGroup", std::move(answer), *group,
                     QKError::errorWithCode(QKErrorGroupJoined));
        return;
    }
    const auto applied = *group;
    auto error = failureOf("applyToJoinPublicGroup");
    // Applying doesn't make the user a member: the request is kept as a line of id, name and
    // message, such as "g1 Chess hello", and `groups` stays as it is. A later application for the
    // same group is therefore accepted and adds another line.
    if (!error && ready) applications.push_back(groupId + " " + groupName + " " + message);
    this->answer("applyToJoinPublicGroup", std::move(answer), applied, std::move(error));
}

}  // namespace chatscreens
