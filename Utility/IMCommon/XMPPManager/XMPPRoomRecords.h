#pragma once

// The records the room parts exchange: a room summary, one occupant of an affiliation list, and
// the values written into a room's owner configuration form.
#include <cstdint>
#include <memory>
#include <string>

#include "Utility/IMCommon/XMPPManager/XMPPElement.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"

// A room summary, from service discovery or from the REST group information.
struct XMPPRoomRoughInfo {
    bool isPublic = false;
    bool isMemberByDefault = false;
    bool isMembersOnly = false;
    bool isAllowInvite = false;
    bool isAllowPrivateMessage = false;
    std::string roomSubject;
    XMPPJID roomJid;
    std::string roomOwner;
    std::string roomDescription;
    std::int64_t maxUsers = 0;
    std::int64_t occupantsCount = 0;
    std::int64_t onlineOccupantsCount = 0;

    // The group style these flags describe: private rooms are 1 with invitations, else 0;
    // public ones 4 with private messages, else 2 when members-only, else 3.
    std::int64_t groupStyle() const;
};
using XMPPRoomRoughInfoPtr = std::shared_ptr<XMPPRoomRoughInfo>;

// One occupant of a room's affiliation list.
struct XMPPRoomOccupantQuorvix {
    XMPPJID jid;
    std::string affiliation;  // "owner", "admin", "member", "outcast" or "none"
    std::string groupNick;

    // Occupants are the same when their addresses are, compared as bare addresses.
    bool operator==(const XMPPRoomOccupantQuorvix& other) const { return jid.isBareEqual(other.jid); }
};

// The values a new room's owner configuration form is filled with, with their defaults.
struct XMPPChatroomConfigInfo {
    std::string muc_roomconfig_roomname;
    std::string muc_roomconfig_roomdesc;
    bool is_muc_roomconfig_persistentroom = true;
    bool is_muc_roomconfig_publicroom = false;
    bool is_public_list = true;
    bool is_muc_roomconfig_passwordprotectedroom = false;
    std::string muc_roomconfig_roomsecret;
    std::int64_t muc_roomconfig_maxusers = 500;
    std::string muc_roomconfig_whois = "moderators";
    bool is_muc_roomconfig_membersonly = true;
    bool is_muc_roomconfig_moderatedroom = true;
    bool is_members_by_default = true;
    bool is_muc_roomconfig_changesubject = true;
    bool is_allow_private_message = false;
    bool is_muc_private_message = false;  // not written into the form
    std::string allow_private_messages_from_visitors = "nobody";
    bool is_allow_query_users = true;
    bool is_muc_roomconfig_allowinvites = true;
    bool is_muc_roomconfig_allowvisitorstatus = false;
    bool is_muc_roomconfig_allowvisitornickchange = false;

    // Writes every value into the field of the server's form that carries its "var", when that
    // field has a <value/>; fields the form lacks are skipped and nothing is added.
    void fillForm(XMPPElement& form) const;
};
