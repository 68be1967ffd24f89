#pragma once

#include "Platform/Core/Crypto.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Standard alphabet (A-Z a-z 0-9 + /), "=" padding, one line; empty input gives "".
std::string base64Encode(ByteView bytes);
inline std::string base64Encode(std::string_view text) {
    return base64Encode(asBytes(text));
}

enum class Base64Foreign {
    // Spaces, tabs and line breaks are skipped; any other character outside the alphabet (or
    // misplaced padding) makes the whole text invalid.
    Reject,
    // Every character outside the alphabet is skipped, "=" included, and a dangling last
    // character is dropped; the result is empty (invalid) when no byte decodes. This is the
    // chat payload reader's rule, kept for what peers send.
    Skip,
};

// Tolerant decoding: line breaks and white space are skipped and missing padding is accepted.
// Empty text (or only white space) decodes to no bytes under Reject. Leftover bits of the last
// group are ignored.
std::optional<Bytes> base64Decode(std::string_view text,
                                  Base64Foreign foreign = Base64Foreign::Reject);
// The decoded bytes as a text (no UTF-8 check).
std::optional<std::string> base64DecodeToString(std::string_view text,
                                                Base64Foreign foreign = Base64Foreign::Reject);

}  // namespace platform
