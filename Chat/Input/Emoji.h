#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chatui {

class Emoji {
public:
    // The character of a code point from U+10000 to U+3FFFF as UTF-8: a four-byte sequence whose
    // lead byte carries no bits of the code point, which holds every emoji of the panel.
    static std::string emojiWithCode(std::uint32_t code);
    // The panel's emoji, in the panel's order.
    static std::vector<std::string> allEmoji();
};

class EmojiEmoticons {
public:
    // The 35 emoji of the panel in its own order (the emoticon-code table orders them otherwise).
    static std::vector<std::string> allEmoticons();
};

}  // namespace chatui
