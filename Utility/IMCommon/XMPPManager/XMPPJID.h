#pragma once

#include <optional>
#include <string>
#include <string_view>

// An XMPP address, node@domain/resource, each part normalised with its stringprep profile
// (nodeprep, nameprep, resourceprep). Parsing refuses what the profiles refuse and parts longer
// than 1023 bytes.
class XMPPJID {
public:
    XMPPJID() = default;
    static std::optional<XMPPJID> parse(std::string_view text);
    static std::optional<XMPPJID> make(std::string_view user, std::string_view domain,
                                       std::string_view resource = {});

    const std::string& user() const { return user_; }
    const std::string& domain() const { return domain_; }
    const std::string& resource() const { return resource_; }
    bool empty() const { return domain_.empty(); }

    std::string bare() const;
    std::string full() const;
    XMPPJID bareJID() const;
    XMPPJID withResource(std::string_view resource) const;  // empty JID if refused

    bool operator==(const XMPPJID&) const = default;
    bool isBareEqual(const XMPPJID& other) const {
        return user_ == other.user_ && domain_ == other.domain_;
    }

private:
    std::string user_;
    std::string domain_;
    std::string resource_;
};
