/*
 * Edits a caller's buddy list in place or filters it into a new one. Entries match through
 * QKBuddy's equality, so the user name alone decides.
 */
#include "ChatService/Base/QKBuddy.h"

#include <algorithm>

namespace qkbuddies {

bool addBuddy(std::vector<QKBuddy>& list, const QKBuddy& buddy) {
    if (std::find(list.begin(), list.end(), buddy) != list.end()) return false;
    list.push_back(buddy);
    return true;
}

bool removeBuddy(std::vector<QKBuddy>& list, const QKBuddy& buddy) {
    return std::erase(list, buddy) > 0;
}

void updateBuddy(std::vector<QKBuddy>& list, const QKBuddy& buddy) {
    auto it = std::find(list.begin(), list.end(), buddy);
    // A name not in the list changes nothing; an update never appends.
    if (it == list.end()) return;
    it->followState = buddy.followState;
    it->isPendingApproval = buddy.isPendingApproval;
}

std::vector<QKBuddy> validBuddiesFromBuddyList(const std::vector<QKBuddy>& list) {
    std::vector<QKBuddy> valid;
    // None and To are dropped: the buddy must receive the user's presence.
    std::copy_if(list.begin(), list.end(), std::back_inserter(valid), [](const QKBuddy& buddy) {
        return buddy.followState == QKBuddyFollowStateBoth ||
               buddy.followState == QKBuddyFollowStateFrom;
    });
    return valid;
}

}  // namespace qkbuddies
