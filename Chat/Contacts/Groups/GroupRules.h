#pragma once
// The decisions of the group screens, pure: the style a new group gets from the creation
// screen's two switches, the member limits, who owns a group and what that opens, and the rows
// of the group settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grouprules {

// ---- Creation ----
inline constexpr std::int64_t kMaxUsersCount = 200;

// What the creation screen's labels say for its switches (text keys).
struct StyleLabels {
    std::string_view groupType;
    std::string_view memberTitle;
    std::string_view member;
    bool operator==(const StyleLabels&) const = default;
};

// The group's style from "public" and the member switch: 0 private where only the owner
// invites, 1 private where members invite, 2 public with approval, 3 public and open.
std::int64_t groupStyle(bool isPublic, bool membersOn);
StyleLabels styleLabels(bool isPublic, bool membersOn);

// Too many friends chosen for a new group: they and the owner would pass the maximum.
bool tooManyToCreate(std::size_t chosen);

// ---- Detail ----
// Whether the logged-in user owns the group (nobody owns a group whose owner is not known yet).
bool isOwner(const std::string& owner, const std::string& loginUsername);
// The owner always adds members; others only in a group where members invite (style 1).
bool showsAddButton(bool owner, std::int64_t style);
// Adding would pass the group's maximum (the counts compared as unsigned, as the library does).
bool tooManyToAdd(std::size_t chosen, std::int64_t occupantsCount, std::int64_t maxUsersCount);
// "occupants / maximum".
std::string occupantCountText(std::size_t occupants, std::int64_t maxUsersCount);

enum class DetailRow { grid, groupId, occupantCount, settings, subject, bans };
// The owner alone has the ban list's row.
std::vector<DetailRow> detailRows(bool owner);

// ---- Settings ----
enum class SettingRow { blockMessages, push };
// The owner has only the push row; another member the block row and, while messages are not
// blocked, the push row.
std::vector<SettingRow> settingRows(bool owner, bool blockOn);

}  // namespace grouprules
