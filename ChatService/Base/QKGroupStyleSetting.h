#pragma once

#include <cstdint>
#include <memory>

// How a group is reached and who may invite: stored in the account database and sent to the
// room as its configuration.
enum QKGroupStyle : std::int64_t {
    QKGroupStyleOwnerInvitesOnly = 0,  // private; only the owner invites
    QKGroupStyleMembersInvite = 1,     // private; members may invite
    QKGroupStyleApprovalJoin = 2,      // public; joining needs the owner's approval
    QKGroupStyleOpenJoin = 3,          // public; anyone may join
    QKGroupStyleAnonymous = 4,         // public and anonymous
};

// Every style other than the two private ones counts as public.
inline bool QKGroupStyleIsPublic(std::int64_t style) {
    return style != QKGroupStyleOwnerInvitesOnly && style != QKGroupStyleMembersInvite;
}

// A group's style and maximum size. A plain value object: the group driver and its room share
// one instance, so a change made through either is seen by both. Not synchronised.
class QKGroupStyleSetting {
public:
    static constexpr std::int64_t kDefaultMaxUsersCount = 200;

    std::int64_t groupStyle() const { return groupStyle_; }
    void setGroupStyle(std::int64_t style) { groupStyle_ = style; }
    std::int64_t groupMaxUsersCount() const { return groupMaxUsersCount_; }
    // Stores any value unchanged (the server may report sizes such as 2000).
    void setGroupMaxUsersCount(std::int64_t count) { groupMaxUsersCount_ = count; }
    // The size a user may ask for: clamped to 3..500.
    void setgroupMaxUsersCount(std::int64_t count);

private:
    std::int64_t groupStyle_ = QKGroupStyleOwnerInvitesOnly;
    std::int64_t groupMaxUsersCount_ = kDefaultMaxUsersCount;
};
using QKGroupStyleSettingPtr = std::shared_ptr<QKGroupStyleSetting>;
