/*
 * Encodes code points as UTF-8 by bit shifts and builds the panel's list from a fixed table.
 */
#include "Chat/Input/Emoji.h"

#include <array>

namespace chatui {

std::string Emoji::emojiWithCode(std::uint32_t code) {
    // Six bits go into each trailing byte: 0x1F60A becomes F0 9F 98 8A.
    const std::array<char, 4> bytes{char(0xF0), char(0x80 | ((code >> 12) & 0x3F)),
                                    char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Emoji::allEmoji() {
    return EmojiEmoticons::allEmoticons();
}

std::vector<std::string> EmojiEmoticons::allEmoticons() {
    // The size must match the list: missing entries would be filled with zeros and come out as the
    // invalid bytes F0 80 80 80.
    static constexpr std::array<std::uint32_t, 35> kPanel{
        0x1F60A, 0x1F603, 0x1F609, 0x1F62E, 0x1F60B, 0x1F60E, 0x1F621, 0x1F616, 0x1F633,
        0x1F61E, 0x1F62D, 0x1F610, 0x1F607, 0x1F62C, 0x1F606, 0x1F631, 0x1F385, 0x1F634,
        0x1F615, 0x1F637, 0x1F62F, 0x1F60F, 0x1F611, 0x1F496, 0x1F494, 0x1F319, 0x1F31F,
        0x1F31E, 0x1F308, 0x1F60D, 0x1F61A, 0x1F48B, 0x1F339, 0x1F342, 0x1F44D};
    std::vector<std::string> emoji;
    emoji.reserve(kPanel.size());
    for (const auto code : kPanel) emoji.push_back(Emoji::emojiWithCode(code));
    return emoji;
}

}  // namespace chatui
