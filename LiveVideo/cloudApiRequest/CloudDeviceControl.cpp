/*
 * Builds the JSON commands for a camera and turns the hexadecimal parameter block in its replies
 * into result dictionaries. On a read, parameterBlock digs the block out of the reply, repairing
 * broken escapes on the way, and decode picks the reader for the requested kind. On a write, the
 * light and rotation blocks are fixed texts, while withAudioState edits a block that was read
 * before. Offsets count characters, two per byte, and a block that does not fit gives an empty
 * optional. Nothing is shared between calls.
 */
#include "LiveVideo/cloudApiRequest/CloudDeviceControl.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include <fmt/core.h>

using platform::Json;

namespace devicecontrol {
namespace {

// The cast matters: passing a negative char to isxdigit is undefined behaviour.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::uint32_t hexValue(char c) {
    return static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
}

// [from, to) of the block as an unsigned hexadecimal number; empty unless every digit is hex.
std::optional<std::uint32_t> hexAt(const std::string& block, std::size_t from, std::size_t to) {
    // Eight digits are the most that fit 32 bits. The empty range is refused too, so an empty
    // block is not read as 0.
    if (to > block.size() || from >= to || to - from > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (auto i = from; i < to; ++i) {
        if (!isHex(block[i])) return std::nullopt;
        value = value * 16 + hexValue(block[i]);
    }
    return value;
}

// [from, to) read as a decimal number the way the camera's firmware writes it: an optional
// sign, then digits up to the first other character (none gives 0).
std::optional<int> decimalAt(const std::string& block, std::size_t from, std::size_t to) {
    if (to > block.size()) return std::nullopt;
    const auto part = block.substr(from, to - from);
    std::size_t i = 0;
    bool negative = false;
    // "-1" gives -1, "05" gives 5 and "zz" gives 0. The callers pass two characters, so the sum
    // below cannot overflow.
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
    int value = 0;
    for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i) value = value * 10 + (part[i] - '0');
    return negative ? -value : value;
}

// Each pair of hexadecimal digits of [from, to) taken as one character; zero bytes are dropped.
std::optional<std::string> charactersAt(const std::string& block, std::size_t from, std::size_t to) {
    if (to > block.size()) return std::nullopt;
    std::string out;
    // Dropping zero bytes removes the padding of fixed-size fields: "534e0000" becomes "SN". An
    // odd last digit is ignored.
    for (auto i = from; i + 1 < to; i += 2) {
        auto byte = hexAt(block, i, i + 2);
        if (!byte) return std::nullopt;
        if (*byte != 0) out += static_cast<char>(*byte);
    }
    return out;
}

std::optional<Json> deviceInfo(const std::string& block) {
    auto version = hexAt(block, 64, 72);
    auto date = hexAt(block, 72, 80);
    auto ip = hexAt(block, 128, 136);
    // The furthest field read, so its length check also guarantees that the MAC digits at 136 to
    // 148 exist.
    auto serial = charactersAt(block, 148, 212);
    if (!version || !date || !ip || !serial) return std::nullopt;
    std::string mac;
    for (std::size_t i = 136; i < 148; i += 2) mac += (mac.empty() ? "" : ":") + block.substr(i, 2);
    // Version 2002 becomes "2.2", as the remainder is not padded. The date packs years since 1984
    // in the top 6 bits, then 4 bits of month and 5 of day, so a top value of 31 means 2015.
    return Json{{"firmware_version", fmt::format("{}.{}", *version / 1000, *version % 1000)},
                {"firmware_date", fmt::format("{:04d}-{:02d}-{:02d}", 1984 + (*date >> 26), (*date >> 22) & 15,
                                              (*date >> 17) & 31)},
                {"ip", fmt::format("{}.{}.{}.{}", *ip >> 24, (*ip >> 16) & 255, (*ip >> 8) & 255, *ip & 255)},
                {"mac", mac},
                {"serial_number", *serial}};
}

// An on/off state read as a decimal number at [from, from + 2).
std::optional<Json> onOff(const std::string& block, std::size_t from, const char* key, bool nonZeroIsOn) {
    auto n = decimalAt(block, from, from + 2);
    if (!n) return std::nullopt;
    // The light passes nonZeroIsOn as false because its block is inverted: "00" is on and "01" is
    // off.
    return Json{{key, (*n != 0) == nonZeroIsOn ? "on" : "off"}};
}

std::optional<Json> infrared(const std::string& block) {
    auto n = decimalAt(block, 8, 10);
    if (!n) return std::nullopt;
    Json out{{"scene", *n >= 3 ? "out" : "in"}};
    // A negative remainder would index before the array, so a negative value gets a scene but no
    // mode. For 5 the scene is "out" and the mode modes[2], "on".
    if (*n >= 0) {
        static const char* const modes[] = {"auto", "off", "on"};
        out["mode"] = modes[*n % 3];
    }
    return out;
}

std::optional<Json> wifi(const std::string& block) {
    auto ssid = charactersAt(block, 16, 80);
    auto signal = hexAt(block, 8, 12);
    if (!ssid || !signal) return std::nullopt;
    return Json{{"ssid", *ssid}, {"signal_strength", fmt::format("{}%", *signal)}};
}

}  // namespace

std::string command(const std::string& mainCmd, const std::string& subCmd, const std::string& paramLen,
                    const std::string& params) {
    // All four values travel as JSON strings, the length included; it is not checked against
    // params, so the caller must keep the two in step.
    return platform::json::serialize(
        Json{{"main_cmd", mainCmd}, {"sub_cmd", subCmd}, {"param_len", paramLen}, {"params", params}});
}

std::string repairUnicodeEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto codeAt = [&](std::size_t i) -> std::optional<unsigned> {  // the four digits after "\u" at i
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
        for (std::size_t k = i + 2; k < i + 6; ++k)
            if (!isHex(text[k])) return std::nullopt;
        return static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] != 'u') {  // another escape: keep both characters
            out += text.substr(i, 2);
            ++i;
            continue;
        }
        auto code = codeAt(i);
        if (code && *code >= 0xD800 && *code <= 0xDBFF) {
            // A high surrogate is valid only with a low one straight after it. The pair is copied
            // as 12 characters; i moves 11 and the loop adds the last one.
            auto low = codeAt(i + 6);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                out += text.substr(i, 12);
                i += 11;
                continue;
            }
            code.reset();
        } else if (code && *code >= 0xDC00 && *code <= 0xDFFF) {
            code.reset();
        }
        if (code) {
            out += text.substr(i, 6);
            i += 5;
        } else {
            out += "\\ufffd";
            ++i;  // skip the "u"; the malformed digits stay as plain text
        }
    }
    return out;
}

std::optional<std::string> parameterBlock(const Json& reply) {
    const auto* data = platform::json::array(reply, "data");
    if (!data || data->size() < 2) return std::nullopt;
    auto userData = platform::json::string((*data)[1], "userData");
    if (!userData) return std::nullopt;
    // userData is a string that itself holds JSON, hence the second parse.
    auto parsed = platform::json::parse(repairUnicodeEscapes(*userData));
    if (!parsed) return std::nullopt;
    return platform::json::string(*parsed, "params");
}

std::optional<Json> decode(int kind, const std::string& block) {
    switch (kind) {
        case 1: return deviceInfo(block);
        case 2: return onOff(block, 26, "audio_status", true);
        case 3: return onOff(block, 2, "light_status", false);
        case 4: return onOff(block, 4, "rotate_status", true);
        case 5: return infrared(block);
        case 6: {
            // The whole block is the number, so it must have one to eight digits: "0001f400" gives
            // 128000.
            auto value = hexAt(block, 0, block.size());
            if (!value) return std::nullopt;
            return Json{{"bandwidth", std::to_string(*value)}};
        }
        case 7: return wifi(block);
        default: return std::nullopt;
    }
}

std::optional<std::string> withAudioState(const std::string& block, bool on) {
    // The block goes back to the camera as it was read: only a hexadecimal one is sent.
    if (block.size() < 28 || !std::all_of(block.begin(), block.end(), isHex)) return std::nullopt;
    auto out = block;
    // Two characters replace two, so the length stays the same; decode kind 2 reads the state at
    // this same offset.
    out.replace(26, 2, on ? "01" : "00");
    return out;
}

// The state sits at offset 2, where decode kind 3 reads it, with 00 for on.
std::string lightBlock(bool on) { return on ? "ff00ffffffffffff" : "ff01ffffffffffff"; }

// The state sits at offset 4, where decode kind 4 reads it, with 01 for on.
std::string rotateBlock(bool on) { return on ? "ffff01ffffffffff" : "ffff00ffffffffff"; }

}  // namespace devicecontrol
