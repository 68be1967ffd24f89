#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The subscription between the user and a buddy.
enum QKBuddyFollowState : std::int64_t {
    QKBuddyFollowStateNone = 0,
    QKBuddyFollowStateTo = 1,    // the user receives the buddy's presence
    QKBuddyFollowStateFrom = 2,  // the buddy receives the user's presence
    QKBuddyFollowStateBoth = 3,
};

// What a block shuts out: everything (both, and "to", which the list cannot tell apart) or only
// the buddy's messages (from).
enum QKBuddyBlockRelationship : std::int64_t {
    QKBuddyBlockRelationshipBoth = 0,
    QKBuddyBlockRelationshipFrom = 1,
    QKBuddyBlockRelationshipTo = 2,
};

// One buddy of the logged-in user. Buddies are equal when their user names are.
struct QKBuddy {
    std::string username;
    std::int64_t followState = QKBuddyFollowStateNone;
    bool isPendingApproval = false;  // the user's own request to this buddy awaits an answer

    static QKBuddy buddyWithUsername(std::string username) { return QKBuddy{std::move(username)}; }
    bool operator==(const QKBuddy& other) const { return username == other.username; }
};

// List helpers that keep at most one buddy per user name.
namespace qkbuddies {
// Appends unless a buddy of that name is there; true when appended.
bool addBuddy(std::vector<QKBuddy>& list, const QKBuddy& buddy);
// Removes every buddy of that name; true when one was there.
bool removeBuddy(std::vector<QKBuddy>& list, const QKBuddy& buddy);
// Copies the follow state and pending flag onto the first buddy of that name.
void updateBuddy(std::vector<QKBuddy>& list, const QKBuddy& buddy);
// The buddies offered to the app: follow state both or from, in order.
std::vector<QKBuddy> validBuddiesFromBuddyList(const std::vector<QKBuddy>& list);
}  // namespace qkbuddies
