#include "Platform/Core/PercentEncoding.h"

#include "Platform/Core/Text.h"

namespace platform {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

PercentAllowedSet PercentAllowedSet::alphanumericsAnd(std::string_view extra) {
    PercentAllowedSet set;
    for (int c = 0; c < 128; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            set.bits_.set(static_cast<std::size_t>(c));
        }
    }
    return set.adding(extra);
}

PercentAllowedSet PercentAllowedSet::adding(std::string_view characters) const {
    PercentAllowedSet set = *this;
    for (char c : characters) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 128) set.bits_.set(byte);
    }
    return set;
}

PercentAllowedSet PercentAllowedSet::removing(std::string_view characters) const {
    PercentAllowedSet set = *this;
    for (char c : characters) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 128) set.bits_.reset(byte);
    }
    return set;
}

const PercentAllowedSet& PercentAllowedSet::unreserved() {
    static const PercentAllowedSet set = alphanumericsAnd("-._~");
    return set;
}

const PercentAllowedSet& PercentAllowedSet::urlQueryAllowed() {
    static const PercentAllowedSet set = alphanumericsAnd("-._~!$&'()*+,/:;=?@");
    return set;
}

std::string percentEncode(std::string_view text, const PercentAllowedSet& allowed) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (allowed.allows(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (text.size() - i < 3) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>((high << 4) | low));
        i += 2;
    }
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

}  // namespace platform
