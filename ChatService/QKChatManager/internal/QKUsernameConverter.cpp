/*
 * Builds XMPP addresses from plain names and takes them apart again. Outward, the app key and "_"
 * go in front of the name and the configured chat or group domain behind it; inward, split() drops
 * the resource and domain and withoutAppKey() removes the prefix. Empty input gives an empty
 * string in both directions.
 */
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"

#include "Platform/Core/Text.h"
#include "Utility/DNS/QKConfigManager.h"

namespace {

struct Parts {
    std::string local;
    std::string domain;
};

// The local part and the domain of a JID, without its resource.
Parts split(const std::string& jid) {
    // The resource is cut first, so an "@" inside a nickname cannot be taken for the domain
    // separator.
    auto bare = jid.substr(0, jid.find('/'));
    auto at = bare.find('@');
    if (at == std::string::npos) return {bare, {}};
    return {bare.substr(0, at), bare.substr(at + 1)};
}

// Strips the known "<appkey>_" prefix; names may contain "_" themselves.
std::string withoutAppKey(const std::string& local) {
    // Only the whole prefix at the very start is removed, so "velto#kindergarten_velto_12" becomes
    // "velto_12". With no app key the prefix would be a bare "_", and the size check keeps names
    // that begin with one intact.
    auto prefix = QKConfigManager::shareManager().appkey() + "_";
    if (prefix.size() > 1 && local.rfind(prefix, 0) == 0) return local.substr(prefix.size());
    return local;
}

}  // namespace

std::string QKUsernameConverter::username2Key(const std::string& username, const platform::Json*) const {
    if (username.empty()) return {};
    auto& config = QKConfigManager::shareManager();
    return config.appkey() + "_" + username + "@" + config.sdkConfig().chatDomain;
}

std::string QKUsernameConverter::key2Username(const std::string& jid, const platform::Json*) const {
    if (jid.empty()) return {};
    return withoutAppKey(split(jid).local);
}

std::string QKUsernameConverter::groupId2Key(const std::string& groupId, const platform::Json*) const {
    if (groupId.empty()) return {};
    auto& config = QKConfigManager::shareManager();
    return config.appkey() + "_" + groupId + "@" + config.sdkConfig().groupDomain;
}

std::string QKUsernameConverter::groupId2Key(const std::string& groupId, const std::string& nickname,
                                             const platform::Json* info) const {
    auto room = groupId2Key(groupId, info);
    // Without a room there is no occupant address; otherwise the result would be just "/" and the
    // nickname.
    if (room.empty()) return {};
    return room + "/" + nickname;
}

std::string QKUsernameConverter::key2GroupId(const std::string& jid, const platform::Json*) const {
    if (jid.empty()) return {};
    return withoutAppKey(split(jid).local);
}

std::string QKUsernameConverter::key2Chatter(const std::string& jid, const platform::Json* info) const {
    auto parts = split(jid);
    auto groupDomain = QKConfigManager::shareManager().sdkConfig().groupDomain;
    // Domains are compared without regard to case. An unset group domain must match nothing, or a
    // bare name, whose domain is empty too, would count as a room.
    if (!groupDomain.empty() && platform::lowercased(parts.domain) == platform::lowercased(groupDomain)) {
        return key2GroupId(jid, info);
    }
    return key2Username(jid, info);
}
