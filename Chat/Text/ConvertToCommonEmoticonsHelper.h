#pragma once

#include <array>
#include <string>
#include <string_view>

namespace chatui {

// The 35 emoji of the emoticon panel and the bracketed ASCII codes they travel and are stored as.
// Any other emoji passes both conversions unchanged.
class ConvertToCommonEmoticonsHelper {
public:
    struct Emoticon {
        std::string_view emoji;  // one code point outside the Basic Multilingual Plane, UTF-8
        std::string_view code;   // ASCII, "[" ... "]"
    };
    // In the order the conversions apply them.
    static const std::array<Emoticon, 35>& emoticons();

    // Every emoji of the table replaced by its code (before a text message is sent).
    static std::string convertToCommonEmoticons(std::string_view text);
    // Every code of the table replaced by its emoji (before a text is shown).
    static std::string convertToSystemEmoticons(std::string_view text);
};

}  // namespace chatui
