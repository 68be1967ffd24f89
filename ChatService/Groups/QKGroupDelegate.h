#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QKGroup;

// The role an affiliation change gives a user; any other value counts as a member.
enum QKGroupMemberRole : std::int64_t {
    QKGroupMemberRoleMember = 0,
    QKGroupMemberRoleAdmin = 1,  // for this library: a member who has blocked the group
    QKGroupMemberRoleOwner = 2,
};

// Why a group left the user.
enum QKGroupLeaveReason : std::int64_t {
    QKGroupLeaveReasonRemoved = 1,
    QKGroupLeaveReasonLeft = 2,
    QKGroupLeaveReasonDestroyed = 3,
};

// What a group driver reports about its group as a whole (the chat manager listens). Every
// operation is optional; calls come on the thread of the room event that caused them.
class QKGroupDelegate {
public:
    using GroupPtr = std::shared_ptr<QKGroup>;
    virtual ~QKGroupDelegate() = default;
    // A group (not a chatroom) lost the user: removed, left or destroyed.
    virtual void didLeaveWithReason(const GroupPtr&, QKGroupLeaveReason) {}
    // Chatrooms only: another occupant came or went (by nickname).
    virtual void occupantDidJoin(const GroupPtr&, const std::string& /*nickname*/) {}
    virtual void occupantDidLeave(const GroupPtr&, const std::string& /*nickname*/) {}
    // Chatrooms only: the user was removed, or the room was destroyed.
    virtual void beKickedOutFromGroup(const GroupPtr&) {}
    virtual void groupDidDestroy(const GroupPtr&) {}
};
