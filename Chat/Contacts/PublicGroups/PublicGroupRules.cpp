/*
 * Answers the public-group screens' questions about styles, membership, loaded ids and row height
 * from the arguments alone.
 */
#include "Chat/Contacts/PublicGroups/PublicGroupRules.h"

#include <algorithm>

namespace publicgrouprules {

JoinAction joinActionFor(std::int64_t style) {
    switch (style) {
    case 2:
        return JoinAction::apply;
    case 3:
        return JoinAction::join;
    // A style without its own case lands here too, so it offers no action.
    default:
        return JoinAction::none;
    }
}

bool isJoined(const std::vector<ChatGroupSnapshot>& myGroups,
              const std::optional<ChatGroupSnapshot>& group) {
    if (!group) return false;
    return std::any_of(myGroups.begin(), myGroups.end(), [&](const ChatGroupSnapshot& mine) {
        return mine.groupId == group->groupId && mine.isPublic == group->isPublic;
    });
}

std::optional<ChatGroupSnapshot> loadedGroupWithId(const std::vector<ChatGroupSnapshot>& groups,
                                                   const std::string& groupId) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const ChatGroupSnapshot& group) { return group.groupId == groupId; });
    if (it == groups.end()) return std::nullopt;
    // Returns a copy, which stays valid when the loaded rows are replaced.
    return *it;
}

double descriptionRowHeight(double descriptionHeight) {
    // A height of 30 gives 50 and 31 gives 51, so the row never drops below 50.
    return descriptionHeight > 30 ? descriptionHeight + 20 : 50;
}

}  // namespace publicgrouprules
