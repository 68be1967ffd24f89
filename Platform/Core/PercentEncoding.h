#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The ASCII characters that percent-encoding leaves as they are. Every other byte, and every
// byte of a non-ASCII character's UTF-8 form, becomes "%" and two upper-case hex digits.
class PercentAllowedSet {
public:
    // Letters, digits and "-._~" (RFC 3986 unreserved): everything else is escaped, including
    // "!*'();:@&=+$,/?%#[]". The signed backend query and REST path segments use this.
    static const PercentAllowedSet& unreserved();
    // What may stand in a URL's query: unreserved plus "!$&'()*+,/:;=?@".
    static const PercentAllowedSet& urlQueryAllowed();

    // Letters and digits plus the given ASCII characters (non-ASCII ones are ignored).
    static PercentAllowedSet alphanumericsAnd(std::string_view extra);
    PercentAllowedSet adding(std::string_view characters) const { return with(characters, true); }
    PercentAllowedSet removing(std::string_view characters) const {
        return with(characters, false);
    }

    bool allows(unsigned char byte) const { return byte < 128 && bits_.test(byte); }

private:
    PercentAllowedSet with(std::string_view characters, bool allowed) const;

    std::bitset<128> bits_;
};

std::string percentEncode(std::string_view text,
                          const PercentAllowedSet& allowed = PercentAllowedSet::unreserved());

// Replaces every "%" with two hex digits (either case) by its byte; "+" stays "+". Fails (empty
// result) on a "%" not followed by two hex digits.
std::optional<std::string> percentDecodeBytes(std::string_view text);
// The same for text: also fails when the bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace platform
