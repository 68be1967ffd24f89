#pragma once

// UTF-8 <-> ICU string conversions shared by the Core sources that call ICU. Internal to
// Platform/Core: the public headers stay free of ICU.
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace platform::icu_text {

// Texts beyond ICU's 32-bit length are cut at that length.
inline icu::UnicodeString toIcu(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(std::min<std::size_t>(
                                          text.size(), std::numeric_limits<std::int32_t>::max()))));
}

inline std::string fromIcu(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace platform::icu_text
