/*
 * Answers the group screens' questions about style, limits, ownership and rows from the arguments
 * alone, with no state and no calls to the services. Labels come back as text keys, not as
 * finished text. The result of isOwner() is the kind of `owner` flag that showsAddButton(),
 * detailRows() and settingRows() take.
 */
#include "Chat/Contacts/Groups/GroupRules.h"

namespace grouprules {

std::int64_t groupStyle(bool isPublic, bool membersOn) {
    return (isPublic ? 2 : 0) + (membersOn ? 1 : 0);
}

StyleLabels styleLabels(bool isPublic, bool membersOn) {
    if (isPublic)
        return {"group.create.public", "group.create.occupantJoinPermissions",
                membersOn ? "group.create.open" : "group.create.needApply"};
    return {"group.create.private", "group.create.occupantPermissions",
            membersOn ? "group.create.allowedOccupantInvite"
                      : "group.create.unallowedOccupantInvite"};
}

// `chosen` leaves out the owner, so 199 friends make a full group of 200 and 200 friends are
// already too many.
bool tooManyToCreate(std::size_t chosen) {
    return chosen >= static_cast<std::size_t>(kMaxUsersCount);
}

bool isOwner(const std::string& owner, const std::string& loginUsername) {
    return !owner.empty() && owner == loginUsername;
}

bool showsAddButton(bool owner, std::int64_t style) { return owner || style == 1; }

// Reaching the maximum is allowed, only passing it is not: 2 + 198 = 200 fits, 3 + 198 = 201 does
// not.
bool tooManyToAdd(std::size_t chosen, std::int64_t occupantsCount, std::int64_t maxUsersCount) {
    return static_cast<std::uint64_t>(chosen) + static_cast<std::uint64_t>(occupantsCount) >
           static_cast<std::uint64_t>(maxUsersCount);
}

std::string occupantCountText(std::size_t occupants, std::int64_t maxUsersCount) {
    return std::to_string(occupants) + " / " + std::to_string(maxUsersCount);
}

std::vector<DetailRow> detailRows(bool owner) {
    std::vector<DetailRow> rows{DetailRow::grid, DetailRow::groupId, DetailRow::occupantCount,
                                DetailRow::settings, DetailRow::subject};
    if (owner) rows.push_back(DetailRow::bans);
    return rows;
}

std::vector<SettingRow> settingRows(bool owner, bool blockOn) {
    // Ownership is decided first, so `blockOn` makes no difference for an owner.
    if (owner) return {SettingRow::push};
    if (blockOn) return {SettingRow::blockMessages};
    return {SettingRow::blockMessages, SettingRow::push};
}

}  // namespace grouprules
