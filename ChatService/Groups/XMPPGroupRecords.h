#pragma once

// The group records read from the chat service's REST answers: entries of group lists, the group
// information, and the member list by affiliation. Every reader takes outside JSON: a missing or
// mistyped member is absent.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/JsonFwd.h"
#include "Utility/IMCommon/XMPPManager/XMPPRoomRecords.h"

// One entry of a REST group or chatroom list.
struct XMPPGroupRoughInfo {
    std::string groupJid;  // the room's address
    std::string groupSubject;
    std::string groupDescription;
    std::string owner;
    bool isPublic = false;
    bool isMemberByDefault = false;
    bool isMembersOnly = false;
    bool isAllowInvite = false;
};

// One record per entry that has an id ("id", else "groupid"), in order; the name is "name",
// else "groupname".
std::vector<XMPPGroupRoughInfo> groupRoughInfoListFromDictionaries(const platform::Json& entries);
// The group information entry; null for an empty or non-object entry. Always one online
// occupant and members by default.
XMPPRoomRoughInfoPtr roomRoughInfoFromDictionary(const platform::Json& entry);
// {affiliation: user name}; null for an empty entry. Keys that are no affiliation are skipped.
std::optional<XMPPRoomOccupantQuorvix> roomOccupantFromDictionary(const platform::Json& entry);
// The occupants of a member list by affiliation, in input order.
std::map<std::string, std::vector<XMPPRoomOccupantQuorvix>> roomOccupantMapFromDictionaries(const platform::Json& entries);
