/*
 * Turns decoded JSON answers about groups into records, without failing on bad input: an unusable
 * list gives an empty result and an unusable single entry gives nothing. Group ids and user names
 * go through QKUsernameConverter to become addresses, which the single-entry readers then parse.
 * The map reader builds on the single-occupant reader and groups its results.
 */
#include "ChatService/Groups/XMPPGroupRecords.h"

#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Platform/Core/Json.h"

namespace pj = platform::json;

std::vector<XMPPGroupRoughInfo> groupRoughInfoListFromDictionaries(const platform::Json& entries) {
    std::vector<XMPPGroupRoughInfo> list;
    if (!entries.is_array()) return list;
    const QKUsernameConverter names;
    for (const auto& entry : entries) {
        // An "id" that is there but can't be read as text falls through to "groupid"; only when
        // both fail is the entry dropped.
        auto id = pj::value(entry, "id") ? pj::asString(*pj::value(entry, "id")) : std::nullopt;
        if (!id && pj::value(entry, "groupid")) id = pj::asString(*pj::value(entry, "groupid"));
        if (!id) continue;
        XMPPGroupRoughInfo info;
        info.groupJid = names.groupId2Key(*id);
        // The presence of "name" decides, not its type: a "name" that is no text gives an empty
        // subject, and "groupname" isn't consulted.
        info.groupSubject = pj::value(entry, "name") ? pj::string(entry, "name").value_or("")
                                                      : pj::string(entry, "groupname").value_or("");
        info.owner = pj::string(entry, "owner").value_or("");
        list.push_back(std::move(info));
    }
    return list;
}

XMPPRoomRoughInfoPtr roomRoughInfoFromDictionary(const platform::Json& entry) {
    if (!entry.is_object() || entry.empty()) return nullptr;
    const QKUsernameConverter names;
    auto info = std::make_shared<XMPPRoomRoughInfo>();
    info->roomSubject = pj::string(entry, "groupname").value_or("");
    info->roomDescription = pj::string(entry, "description").value_or("");
    // A description of exactly "true" also switches private messages on; the text itself stays in
    // roomDescription.
    if (info->roomDescription == "true") info->isAllowPrivateMessage = true;
    info->maxUsers = pj::integer(entry, "maxusers").value_or(0);
    info->occupantsCount = pj::integer(entry, "affiliations_count").value_or(0);
    if (auto id = pj::value(entry, "groupid") ? pj::asString(*pj::value(entry, "groupid")) : std::nullopt) {
        // An address that doesn't parse leaves roomJid at its default, and the record is still
        // returned.
        if (auto jid = XMPPJID::parse(names.groupId2Key(*id))) info->roomJid = *jid;
    }
    info->isPublic = pj::boolean(entry, "public").value_or(false);
    info->isMembersOnly = pj::boolean(entry, "membersonly").value_or(false);
    info->isAllowInvite = pj::boolean(entry, "allowinvites").value_or(false);
    if (auto owner = pj::string(entry, "owner"); owner && !owner->empty()) {
        // The owner's user name as its address gives it back (normalised by the address rules).
        if (auto jid = XMPPJID::parse(names.username2Key(*owner))) info->roomOwner = names.key2Username(jid->bare());
    }
    info->isMemberByDefault = true;
    info->onlineOccupantsCount = 1;
    return info;
}

std::optional<XMPPRoomOccupantQuorvix> roomOccupantFromDictionary(const platform::Json& entry) {
    if (!entry.is_object() || entry.empty()) return std::nullopt;
    const QKUsernameConverter names;
    XMPPRoomOccupantQuorvix occupant;
    for (const auto& [key, value] : entry.items()) {
        if (key != "member" && key != "admin" && key != "owner" && key != "outcast" && key != "none") continue;
        auto username = pj::asString(value);
        if (!username) continue;
        // Set before the address is parsed, so the affiliation stands even if the name makes no
        // valid address. With several affiliation keys, the last one visited with a readable name
        // wins.
        occupant.affiliation = key;
        if (auto jid = XMPPJID::parse(names.username2Key(*username))) occupant.jid = *jid;
    }
    return occupant;
}

std::map<std::string, std::vector<XMPPRoomOccupantQuorvix>> roomOccupantMapFromDictionaries(const platform::Json& entries) {
    std::map<std::string, std::vector<XMPPRoomOccupantQuorvix>> map;
    if (!entries.is_array()) return map;
    for (const auto& entry : entries) {
        // For {"owner": "ann"} the occupant lands under "owner". std::move is only a cast here:
        // the map key is read before push_back takes the occupant's contents.
        if (auto occupant = roomOccupantFromDictionary(entry)) map[occupant->affiliation].push_back(std::move(*occupant));
    }
    return map;
}
