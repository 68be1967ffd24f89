#pragma once
// The decisions of the public-group screens, kept pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Kit/ChatSnapshots.h"

namespace publicgrouprules {

inline constexpr std::int64_t kPageSize = 50;

// What the detail's button does for a group of this style.
enum class JoinAction { none, join, apply };
// 2 (joining needs the owner's approval): an application; 3 (open): a join; 0, 1, 4 and any
// other: nothing.
JoinAction joinActionFor(std::int64_t style);

// Whether the user's groups hold this group: the same id and the same public flag.
bool isJoined(const std::vector<ChatGroupSnapshot>& myGroups,
              const std::optional<ChatGroupSnapshot>& group);

// The loaded group whose id is exactly `groupId` (case and all), if any.
std::optional<ChatGroupSnapshot> loadedGroupWithId(const std::vector<ChatGroupSnapshot>& groups,
                                                   const std::string& groupId);

// The description row: the description's height plus 20 when that is over 30, else 50.
double descriptionRowHeight(double descriptionHeight);

}  // namespace publicgrouprules
