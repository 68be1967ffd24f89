/*
 * Thin wrappers over the platform's percent and GB 18030 conversions, where a failed conversion
 * comes back as an empty optional.
 */
#include "App/Backend/StringURLEncoding.h"

#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/Text.h"

std::string URLEncodedString(std::string_view text) {
    return platform::percentEncode(text, platform::PercentAllowedSet::unreserved());
}

std::optional<std::string> URLDecodedString(std::string_view text) {
    return platform::percentDecode(text);
}

std::optional<std::string> GBKFromeUTF8(std::string_view text) {
    return platform::utf8FromGb18030(text);
}

std::optional<std::string> UTF8FromeGBK(std::string_view text) {
    auto bytes = platform::gb18030FromUtf8(text);
    // Rejects bytes like C4 E3: C4 needs a continuation byte and E3 is none.
    if (!bytes || !platform::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}
