/*
 * Answers the contact screens' questions from the values passed in: which rows the list has, what
 * a typed name leads to, whether a friend request may go out and what it says. The functions keep
 * no state and don't call one another, so a screen passes its current lists each time. User names
 * are compared exactly, case included.
 */
#include "Chat/Contacts/Contacts/Parts/ContactsRules.h"

#include "Platform/Core/LocalizedStrings.h"

namespace contacts {

std::vector<QKBuddy> contactsSource(const std::vector<QKBuddy>& buddies,
                                    const std::vector<std::string>& blocked,
                                    const std::string& loginUsername) {
    std::vector<QKBuddy> rows;
    for (const auto& buddy : buddies)
        if (std::find(blocked.begin(), blocked.end(), buddy.username) == blocked.end())
            rows.push_back(buddy);
    // The login name is added without a look at the blocked list, and an empty name means no own
    // row.
    if (!loginUsername.empty()) rows.push_back(QKBuddy::buddyWithUsername(loginUsername));
    return rows;
}

FriendSearch friendSearch(const std::string& typed, const std::string& loginUsername,
                          const std::vector<PendingApplication>& pending) {
    if (typed.empty()) return FriendSearch::nothing;
    if (typed == loginUsername) return FriendSearch::refuseSelf;
    for (const auto& application : pending)
        if (application.style == 0 && application.applicant == typed)
            return FriendSearch::refuseRepeat;
    return FriendSearch::show;
}

FriendRequest friendRequest(const std::string& username, const std::vector<QKBuddy>& roster) {
    for (const auto& buddy : roster)
        if (buddy.username == username && buddy.followState != QKBuddyFollowStateNone)
            return FriendRequest::alreadyBuddy;
    // Reached when no entry of that name has a follow state, so a followed entry wins even if a
    // pending one of the same name stands before it.
    for (const auto& buddy : roster)
        if (buddy.username == username && buddy.followState == QKBuddyFollowStateNone &&
            buddy.isPendingApproval)
            return FriendRequest::alreadyAsked;
    return FriendRequest::ask;
}

std::string friendRequestMessage(const std::string& loginUsername, const std::string& typed) {
    if (!typed.empty()) return loginUsername + "：" + typed;
    return platform::formatString(platform::localizedString("friend.somebodyInvite"), {loginUsername});
}

}  // namespace contacts
