/*
 * Converts between raw bytes and their percent-encoded form. Encoding looks up each byte in a set
 * of allowed ASCII characters, and sets are built by copying and changing, so the shared
 * predefined ones stay constant. Decoding works on bytes first, and the text variant then also
 * checks the result for UTF-8.
 */
#include "Platform/Core/PercentEncoding.h"

#include "Platform/Core/Text.h"

namespace platform {

PercentAllowedSet PercentAllowedSet::alphanumericsAnd(std::string_view extra) {
    PercentAllowedSet set;
    for (int c = 0; c < 128; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            set.bits_.set(static_cast<std::size_t>(c));
        }
    }
    return set.adding(extra);
}

PercentAllowedSet PercentAllowedSet::with(std::string_view characters, bool allowed) const {
    PercentAllowedSet set = *this;
    for (char c : characters) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and let them pass
        // the range check below.
        const auto byte = static_cast<unsigned char>(c);
        // Skipping larger bytes also keeps bitset::set() from throwing for an index out of range.
        if (byte < 128) set.bits_.set(byte, allowed);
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
            // High half first: byte 0xE4 gives digits E and 4, so "%E4".
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> percentDecodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Needs the "%" and two more characters. In "%4" only 2 remain, so it fails before reading
        // past the end.
        if (text.size() - i < 3) return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "%41" the digits 4 and 1 give (4 << 4) | 1 = 0x41, the letter A.
        out.push_back(static_cast<char>((high << 4) | low));
        // The loop's own step passes the third character. Output is not scanned again, so "%2525"
        // becomes "%25".
        i += 2;
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    auto out = percentDecodeBytes(text);
    // Validity is judged on the decoded bytes, since one character may be spread over several
    // escapes.
    if (!out || !isValidUtf8(*out)) return std::nullopt;
    return out;
}

}  // namespace platform
