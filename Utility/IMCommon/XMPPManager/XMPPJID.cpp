#include "Utility/IMCommon/XMPPManager/XMPPJID.h"

#include <stringprep.h>

#include <unordered_map>

namespace {

constexpr std::size_t kMaxPart = 1023;

enum Profile { nodeprep, nameprep, resourceprep, profileCount };

const Stringprep_profile* profileTable(Profile profile) {
    switch (profile) {
        case nodeprep: return stringprep_xmpp_nodeprep;
        case nameprep: return stringprep_nameprep;
        default: return stringprep_xmpp_resourceprep;
    }
}

std::optional<std::string> prepareUncached(std::string_view part, Profile profile) {
    // stringprep works in place on a NUL-terminated buffer; profiles may grow the text.
    std::string buffer(part);
    if (buffer.find('\0') != std::string::npos) return std::nullopt;
    buffer.resize(kMaxPart * 4 + 1, '\0');
    if (stringprep(buffer.data(), buffer.size(), STRINGPREP_NO_UNASSIGNED, profileTable(profile)) != STRINGPREP_OK) {
        return std::nullopt;
    }
    buffer.resize(buffer.find('\0'));
    if (buffer.size() > kMaxPart) return std::nullopt;
    return buffer;
}

// Preparing normalises and maps through Unicode tables, which costs far more than the rest of a
// stanza's handling, while the same few addresses come back with every stanza. Each thread keeps
// the answers for the parts it prepared recently (a pure function of the text), emptied when full.
std::optional<std::string> prepare(std::string_view part, Profile profile) {
    if (part.size() > kMaxPart) return std::nullopt;
    constexpr std::size_t kCacheEntries = 1024;
    thread_local std::unordered_map<std::string, std::optional<std::string>> cache[profileCount];
    auto& entries = cache[profile];
    std::string key(part);
    if (auto found = entries.find(key); found != entries.end()) return found->second;
    if (entries.size() >= kCacheEntries) entries.clear();
    auto prepared = prepareUncached(part, profile);
    entries.emplace(std::move(key), prepared);
    return prepared;
}

}  // namespace

std::optional<XMPPJID> XMPPJID::make(std::string_view user, std::string_view domain,
                                     std::string_view resource) {
    XMPPJID jid;
    if (!user.empty()) {
        auto prepared = prepare(user, nodeprep);
        if (!prepared || prepared->empty()) return std::nullopt;
        jid.user_ = std::move(*prepared);
    }
    if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
    auto preparedDomain = prepare(domain, nameprep);
    if (!preparedDomain || preparedDomain->empty()) return std::nullopt;
    if (preparedDomain->find_first_of("@/") != std::string::npos) return std::nullopt;
    // Labels joined by dots: an empty label (".d", "d..e", "d..") names no host, and would
    // not read back as the same address once the root's dot is dropped.
    if (preparedDomain->front() == '.' || preparedDomain->back() == '.' ||
        preparedDomain->find("..") != std::string::npos)
        return std::nullopt;
    jid.domain_ = std::move(*preparedDomain);
    if (!resource.empty()) {
        auto prepared = prepare(resource, resourceprep);
        if (!prepared || prepared->empty()) return std::nullopt;
        jid.resource_ = std::move(*prepared);
    }
    return jid;
}

std::optional<XMPPJID> XMPPJID::parse(std::string_view text) {
    std::string_view resource;
    auto slash = text.find('/');
    if (slash != std::string_view::npos) {
        resource = text.substr(slash + 1);
        if (resource.empty()) return std::nullopt;
        text = text.substr(0, slash);
    }
    std::string_view user;
    auto at = text.find('@');
    if (at != std::string_view::npos) {
        user = text.substr(0, at);
        if (user.empty()) return std::nullopt;
        text = text.substr(at + 1);
    }
    return make(user, text, resource);
}

std::string XMPPJID::bare() const {
    return user_.empty() ? domain_ : user_ + "@" + domain_;
}

std::string XMPPJID::full() const {
    return resource_.empty() ? bare() : bare() + "/" + resource_;
}

XMPPJID XMPPJID::bareJID() const {
    XMPPJID jid = *this;
    jid.resource_.clear();
    return jid;
}

XMPPJID XMPPJID::withResource(std::string_view resource) const {
    auto jid = make(user_, domain_, resource);
    return jid ? *jid : XMPPJID();
}
