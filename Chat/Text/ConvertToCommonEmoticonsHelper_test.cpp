/*
 * Checks the emoticon conversions against a second table kept here, in which emoji are given as
 * code points and not as UTF-8 text. Each pair is tried alone among neighbouring characters, then
 * all pairs together in two orders, then texts that must stay as they are. The last test checks
 * the helper's own table for duplicates and for the bracket form of its codes.
 */
#include "Chat/Text/ConvertToCommonEmoticonsHelper.h"

#include <gtest/gtest.h>

#include <set>

#include "Platform/Core/Text.h"

namespace chatui {
namespace {

using Helper = ConvertToCommonEmoticonsHelper;

// The code point is turned into text by emoji(), so a mistyped escape in the helper's table cannot
// be repeated here by copying.
struct Pair {
    char32_t codePoint;
    const char* code;
};

// The table as the wire knows it, written independently of the one in the helper.
constexpr Pair kPairs[] = {
    {0x1F60A, "[):]"},  {0x1F603, "[:D]"},  {0x1F609, "[;)]"},  {0x1F62E, "[:-o]"},
    {0x1F60B, "[:p]"},  {0x1F60E, "[(H)]"}, {0x1F621, "[:@]"},  {0x1F616, "[:s]"},
    {0x1F633, "[:$]"},  {0x1F61E, "[:(]"},  {0x1F62D, "[:'(]"}, {0x1F610, "[:|]"},
    {0x1F607, "[(a)]"}, {0x1F62C, "[8o|]"}, {0x1F606, "[8-|]"}, {0x1F631, "[+o(]"},
    {0x1F385, "[<o)]"}, {0x1F634, "[|-)]"}, {0x1F615, "[*-)]"}, {0x1F637, "[:-#]"},
    {0x1F62F, "[:-*]"}, {0x1F60F, "[^o)]"}, {0x1F611, "[8-)]"}, {0x1F496, "[(|)]"},
    {0x1F494, "[(u)]"}, {0x1F319, "[(S)]"}, {0x1F31F, "[(*)]"}, {0x1F31E, "[(#)]"},
    {0x1F308, "[(R)]"}, {0x1F61A, "[(})]"}, {0x1F60D, "[({)]"}, {0x1F48B, "[(k)]"},
    {0x1F339, "[(F)]"}, {0x1F342, "[(W)]"}, {0x1F44D, "[(D)]"},
};

std::string emoji(char32_t codePoint) {
    // Builds the surrogate pair by hand, which holds for code points from 0x10000 up. For 0x1F60A
    // the offset is 0xF60A, giving 0xD83D and 0xDE0A.
    return platform::fromUtf16(std::u16string{static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)),
                                              static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF))});
}

TEST(ConvertToCommonEmoticonsHelper, EachOfTheThirtyFivePairsConvertsBothWaysAmongNeighbours) {
    // With equal sizes, a pair added to the helper alone fails here instead of going untested.
    ASSERT_EQ(std::size(kPairs), Helper::emoticons().size());
    for (const auto& pair : kPairs) {
        SCOPED_TRACE(pair.code);
        // The emoji appears twice to show that each occurrence is replaced, and the lone "[" at
        // the end must not be taken for the start of a code.
        const std::string shown = "a" + emoji(pair.codePoint) + "b " + emoji(pair.codePoint) + "[";
        const std::string sent = std::string("a") + pair.code + "b " + pair.code + "[";
        EXPECT_EQ(sent, Helper::convertToCommonEmoticons(shown));
        EXPECT_EQ(shown, Helper::convertToSystemEmoticons(sent));
        EXPECT_EQ(2u, platform::utf16Length(emoji(pair.codePoint)));
    }
}

TEST(ConvertToCommonEmoticonsHelper, AllEmojiInOneTextRoundTripInTableOrderAndReverse) {
    std::string forward, backward, codes;
    for (const auto& pair : kPairs) {
        forward += emoji(pair.codePoint) + "x";
        codes += std::string(pair.code) + "x";
    }
    // The passes run in table order whatever the text's order, so the reversed text must survive
    // too. Here the emoji stand without separators, so their codes touch as well.
    for (auto it = std::rbegin(kPairs); it != std::rend(kPairs); ++it) backward += emoji(it->codePoint);
    EXPECT_EQ(codes, Helper::convertToCommonEmoticons(forward));
    EXPECT_EQ(forward, Helper::convertToSystemEmoticons(codes));
    EXPECT_EQ(backward, Helper::convertToSystemEmoticons(Helper::convertToCommonEmoticons(backward)));
}

TEST(ConvertToCommonEmoticonsHelper, TextsThatAreNotCodesOrTableEmojiPassUnchanged) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"[:D][:D]", emoji(0x1F603) + emoji(0x1F603)},
        {":D and (D)", ":D and (D)"},
        {"[(D)][:D]", emoji(0x1F44D) + emoji(0x1F603)},
        {emoji(0x1F600) + "[:x]", emoji(0x1F600) + "[:x]"},
        {"[:p]", emoji(0x1F60B)},  // typed by hand, every receiver shows the face
        {"中文[:", "中文[:"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.shown, Helper::convertToSystemEmoticons(c.text));
    }
    EXPECT_EQ(emoji(0x1F600) + "中文", Helper::convertToCommonEmoticons(emoji(0x1F600) + "中文"));
}

TEST(ConvertToCommonEmoticonsHelper, CodesAndEmojiAreDistinctAndWellFormed) {
    std::set<std::string_view> codes, emojis;
    // A set drops repeated entries, so a size of 35 for each proves that no code and no emoji
    // occurs twice. A repeated code could not be turned back into both of its emoji.
    for (const auto& e : Helper::emoticons()) {
        codes.insert(e.code);
        emojis.insert(e.emoji);
        EXPECT_EQ('[', e.code.front());
        EXPECT_EQ(']', e.code.back());
    }
    EXPECT_EQ(35u, codes.size());
    EXPECT_EQ(35u, emojis.size());
}

}  // namespace
}  // namespace chatui
