/*
 * Translates between room records and XMPP XML in both directions. A service discovery reply goes
 * in and a room summary comes out, whose flags then decide the group style; a configuration record
 * is written into a form the server has already sent. The code keeps no state of its own, so no
 * call depends on an earlier one. Missing or unusable input leaves the record's defaults or the
 * form's existing text in place.
 */
#include "Utility/IMCommon/XMPPManager/XMPPRoomRecords.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"

namespace {

// Reads the leading integer and ignores what follows it, so "30x" gives 30. Empty text, text that
// starts with something else, such as "x" or " 5", and values beyond 64 bits give nullopt.
std::optional<std::int64_t> integerOf(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || text.empty()) return std::nullopt;
    (void)end;
    return value;
}

}  // namespace

// The order of the tests sets the precedence: a private room never gets past the first line,
// whatever its other flags, and a public room with both private messages and members-only is 4,
// not 2.
std::int64_t XMPPRoomRoughInfo::groupStyle() const {
    if (!isPublic) return isAllowInvite ? 1 : 0;
    if (isAllowPrivateMessage) return 4;
    return isMembersOnly ? 2 : 3;
}

void XMPPChatroomConfigInfo::fillForm(XMPPElement& form) const {
    auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    // Pairs each form variable with its text. A new setting needs an entry here to reach the
    // server, and the name must match the form's "var" exactly.
    const std::vector<std::pair<const char*, std::string>> values = {
        {"muc#roomconfig_roomname", muc_roomconfig_roomname},
        {"muc#roomconfig_roomdesc", muc_roomconfig_roomdesc},
        {"muc#roomconfig_persistentroom", flag(is_muc_roomconfig_persistentroom)},
        {"muc#roomconfig_publicroom", flag(is_muc_roomconfig_publicroom)},
        {"public_list", flag(is_public_list)},
        {"muc#roomconfig_passwordprotectedroom", flag(is_muc_roomconfig_passwordprotectedroom)},
        {"muc#roomconfig_roomsecret", muc_roomconfig_roomsecret},
        {"muc#roomconfig_maxusers", std::to_string(static_cast<int>(muc_roomconfig_maxusers))},
        {"muc#roomconfig_whois", muc_roomconfig_whois},
        {"muc#roomconfig_membersonly", flag(is_muc_roomconfig_membersonly)},
        {"muc#roomconfig_moderatedroom", flag(is_muc_roomconfig_moderatedroom)},
        {"members_by_default", flag(is_members_by_default)},
        {"muc#roomconfig_changesubject", flag(is_muc_roomconfig_changesubject)},
        {"allow_private_messages", flag(is_allow_private_message)},
        {"allow_private_messages_from_visitors", allow_private_messages_from_visitors},
        {"allow_query_users", flag(is_allow_query_users)},
        {"muc#roomconfig_allowinvites", flag(is_muc_roomconfig_allowinvites)},
        {"muc#roomconfig_allowvisitorstatus", flag(is_muc_roomconfig_allowvisitorstatus)},
        {"muc#roomconfig_allowvisitornickchange", flag(is_muc_roomconfig_allowvisitornickchange)},
    };
    const auto fields = form.childrenNamed("field");
    for (const auto& [var, text] : values) {
        for (const auto& field : fields) {
            if (field->attributeOr("var") != var) continue;
            if (auto value = field->child("value")) value->setText(text);
            // Stops at the first field with this "var", even when it has no <value/>, so a later
            // field of the same name stays as it was.
            break;
        }
    }
}

// Returns null just for a null iq. A reply without a query still gives a summary, with the
// sender's address if it parses and the flags set at the end.
XMPPRoomRoughInfoPtr XMPPMUC::generateRoughInfoFromIQ(const XMPPElement::Ptr& iq) {
    if (!iq) return nullptr;
    auto info = std::make_shared<XMPPRoomRoughInfo>();
    auto query = iq->child("query");
    if (query) {
        if (auto identity = query->child("identity")) {
            auto name = identity->attributeOr("name");
            if (!name.empty()) info->roomSubject = name;
        }
        if (auto form = query->child("x", xmppns::kDataForm)) {
            for (const auto& field : form->childrenNamed("field")) {
                const auto var = field->attributeOr("var");
                const auto text = field->childText("value");
                if (text.empty()) continue;
                const auto number = integerOf(text);
                if (var == "muc#roominfo_description") {
                    info->roomDescription = text;
                    // The text "true" doubles as a switch: it stays the description and also turns
                    // private messages on, which makes a public room style 4.
                    if (text == "true") info->isAllowPrivateMessage = true;
                } else if (var == "muc#roominfo_maxusers") {
                    if (number && *number > 0) info->maxUsers = *number;
                } else if (var == "muc#roominfo_affiliations") {
                    if (number && *number >= 0) info->occupantsCount = *number;
                } else if (var == "muc#roominfo_occupants") {
                    if (number && *number >= 0) info->onlineOccupantsCount = *number;
                } else if (var == "muc#roominfo_owner") {
                    info->roomOwner = text;
                }
            }
        }
    }
    if (auto sender = XMPPJID::parse(iq->attributeOr("from"))) info->roomJid = *sender;
    // Members count as default unless "muc_open" is listed, so a reply with no features yields
    // true here although the record itself starts with false.
    bool membersOnly = false, isPublic = false, allowInvite = false, memberByDefault = true;
    if (query) {
        for (const auto& feature : query->childrenNamed("feature")) {
            const auto var = feature->attributeOr("var");
            if (var == "muc_membersonly") membersOnly = true;
            else if (var == "muc_public") isPublic = true;
            else if (var == "muc_allowinvites") allowInvite = true;
            else if (var == "muc_open") memberByDefault = false;
        }
    }
    info->isMembersOnly = membersOnly;
    info->isPublic = isPublic;
    info->isAllowInvite = allowInvite;
    info->isMemberByDefault = memberByDefault;
    return info;
}
