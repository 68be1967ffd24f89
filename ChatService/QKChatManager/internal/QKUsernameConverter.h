#pragma once

#include <string>

#include "Platform/Core/Json.h"

// Chat names and XMPP addresses: a user "anna" is "<appkey>_anna@<chat domain>", a group or
// chatroom "g1" is "<appkey>_g1@<group domain>", an occupant adds "/<nickname>". Keeps no state:
// the app key and the domains are read from the configuration at each call. The `info`
// arguments are accepted for callers that pass context and are not used.
class QKUsernameConverter {
public:
    std::string username2Key(const std::string& username, const platform::Json* info = nullptr) const;
    std::string key2Username(const std::string& jid, const platform::Json* info = nullptr) const;
    std::string groupId2Key(const std::string& groupId, const platform::Json* info = nullptr) const;
    std::string groupId2Key(const std::string& groupId, const std::string& nickname,
                            const platform::Json* info = nullptr) const;
    std::string key2GroupId(const std::string& jid, const platform::Json* info = nullptr) const;
    // The group id of a room address, else the user name.
    std::string key2Chatter(const std::string& jid, const platform::Json* info = nullptr) const;
};
