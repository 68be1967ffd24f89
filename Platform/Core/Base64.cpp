/*
 * Converts bytes to Base64 text and back. Both directions rest on one alphabet string, since the
 * lookup table for decoding is built from it at compile time. Encoding packs three bytes into a
 * 24-bit group and cuts it into four six-bit characters. Decoding refills such a group character
 * by character, emits three bytes each time it is full, and then settles what is left over. Calls
 * share nothing but the constant tables.
 */
#include "Platform/Core/Base64.h"

#include <array>

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps 'A' to 0 and '/' to 63; -1 marks a byte outside the alphabet. The unsigned index matters
// because a plain char may be negative.
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

bool isSkippableSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

std::string base64Encode(ByteView bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(kAlphabet[(group >> 6) & 63]);
        text.push_back(kAlphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Absent bytes count as zero bits. For "f" (0x66) the group is 0x660000, its first two
        // sextets are 25 and 32, and the text is "Zg==".
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

std::optional<Bytes> base64Decode(std::string_view text, Base64Foreign foreign) {
    Bytes out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    int count = 0;    // sextets in the current group
    int padding = 0;  // "=" seen (Reject only)
    for (char c : text) {
        const std::int8_t value = kDecode[static_cast<unsigned char>(c)];
        if (value < 0) {
            // In Skip mode "=" leaves here as well, so the padding counter stays 0.
            if (foreign == Base64Foreign::Skip || isSkippableSpace(c)) continue;
            // Padding may only close a group of two or three characters, at the very end.
            if (c == '=' && (count >= 2 || padding > 0) && count + padding < 4) {
                // After "Zg" two "=" are accepted (2 + 0 and 2 + 1 are below 4); a third is
                // refused.
                ++padding;
                continue;
            }
            return std::nullopt;
        }
        if (padding > 0) return std::nullopt;  // data after padding
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // A single character carries six bits, too few for a byte.
    if (count == 1) {
        if (foreign == Base64Foreign::Reject) return std::nullopt;
    } else if (count == 2) {
        // Two characters hold 12 bits, the low four of them surplus: "Zg" is 1632, and 1632 >> 4
        // is 102, "f".
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    // Skip reports failure even for empty text, where Reject returns an empty result.
    if (foreign == Base64Foreign::Skip && out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> base64DecodeToString(std::string_view text, Base64Foreign foreign) {
    auto bytes = base64Decode(text, foreign);
    if (!bytes) return std::nullopt;
    return bytesToString(*bytes);
}

}  // namespace platform
