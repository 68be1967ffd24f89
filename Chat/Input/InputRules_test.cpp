// The pure decisions of the input toolbar and its panels, as tables.
#include <gtest/gtest.h>

#include "Chat/Input/Emoji.h"
#include "Chat/Input/FaceGridRules.h"
#include "Chat/Input/ToolbarRules.h"
#include "Chat/Input/VoiceMeterRules.h"
#include "Chat/Text/ConvertToCommonEmoticonsHelper.h"
#include "Platform/Core/Text.h"

namespace chatui {
namespace {

using platform::Rect;

// Covers three frame helpers: the 46-point minimum of the bar, the limits on the text height, and
// resizing with a fixed bottom edge.
TEST(ToolbarRules, TheBarIsNeverLowerThanItsStripAndTheTextStaysBetween36AndTheCap) {
    // Only the height is raised; the origin stays, so the bottom edge moves from 530 to 546.
    EXPECT_EQ(Rect(0, 500, 320, 46), toolbarFrame({0, 500, 320, 30}));
    EXPECT_EQ(Rect(0, 500, 320, 90), toolbarFrame({0, 500, 320, 90}));
    struct Case {
        double fitting, cap, height;
    };
    // Both limits are tested at, below and above their value. The last row lowers the cap to 80,
    // which shows that the cap is taken from the argument and is not fixed at 200.
    for (const auto& c : std::vector<Case>{{0, 200, 36},
                                           {30, 200, 36},
                                           {36, 200, 36},
                                           {37.5, 200, 37.5},
                                           {199, 200, 199},
                                           {200, 200, 200},
                                           {640, 200, 200},
                                           {120, 80, 80}}) {
        EXPECT_EQ(c.height, clampedTextHeight(c.fitting, c.cap))
            << c.fitting << " capped at " << c.cap;
    }
    // The bottom edge stays at 568 both ways: 522 + 46 when low and 422 + 146 when tall, so growth
    // moves the top edge.
    EXPECT_EQ(Rect(0, 422, 320, 146), keepingBottom({0, 522, 320, 46}, 146));
    EXPECT_EQ(Rect(0, 522, 320, 46), keepingBottom({0, 422, 320, 146}, 46));
}

// The first value expected is the height to keep free below the bar. The second is true only where
// the keyboard starts at the screen's bottom edge, whether or not a panel is open.
TEST(ToolbarRules, KeyboardFramesDecideWhatLiesBelowTheBar) {
    const double s = 568;
    struct Case {
        const char* what;
        Rect begin, end;
        double panel;
        KeyboardChange change;
    };
    // A keyboard that ends at y = 568 is off the screen, so its own 216 points no longer count and
    // the panel's height takes over, 80 in the last row and 0 with nothing open. While it is up,
    // the end frame decides: 252, not the earlier 216.
    const std::vector<Case> cases{
        {"comes up from the bottom edge and closes a panel",
         {0, s, 320, 216},
         {0, s - 216, 320, 216},
         200,
         {216, true}},
        {"comes up with nothing open", {0, s, 320, 216}, {0, s - 216, 320, 216}, 0, {216, true}},
        {"changes its height while up",
         {0, s - 216, 320, 216},
         {0, s - 252, 320, 252},
         0,
         {252, false}},
        {"goes down with nothing open", {0, s - 216, 320, 216}, {0, s, 320, 216}, 0, {0, false}},
        {"goes down after a panel took its place",
         {0, s - 216, 320, 216},
         {0, s, 320, 216},
         80,
         {80, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.change, keyboardChange(c.begin, c.end, s, c.panel)) << c.what;
}

TEST(ToolbarRules, DeleteRemovesTheLastWholeCharacterNeverHalfASurrogatePair) {
    const std::string smile = Emoji::emojiWithCode(0x1F60A);  // a panel emoji
    const std::string grin = "\U0001F600";                    // a keyboard emoji, not in the panel
    struct Case {
        std::string text, after;
    };
    // Deletion goes by code point, not by byte or by visible glyph: the 4 bytes of an emoji go
    // together, yet a thumb with a skin tone needs two deletions.
    const std::vector<Case> cases{
        {"", ""},
        {"a", ""},
        {"ab", "a"},
        {"你好", "你"},
        {"好" + smile, "好"},
        {smile + smile, smile},
        {"hi" + grin, "hi"},
        {"\U00020BB7", ""},  // a CJK character outside the Basic Multilingual Plane
        {"x\U00020BB7", "x"},
        {"\U0001F44D\U0001F3FD", "\U0001F44D"},  // a skin tone is a code point of its own
        {"é", ""},                               // two bytes
        {"a\xC3", "a"},                          // a broken tail goes byte by byte
    };
    for (const auto& c : cases) {
        const std::string after = deletingLastCharacter(c.text);
        EXPECT_EQ(c.after, after) << c.text;
        // Valid text must stay valid after a deletion; text that was broken before is exempt.
        EXPECT_TRUE(platform::isValidUtf8(after) || !platform::isValidUtf8(c.text)) << c.text;
    }
}

// Steps are open below and closed above: 0.05 still shows picture 002 and 0.0501 shows 003.
TEST(VoiceMeterRules, EachTwentiethOfTheLevelHasItsPictureAndABoundBelongsToTheStepBelow) {
    struct Case {
        double level;
        const char* image;
    };
    // A level of 0.5 is ten twentieths, hence picture 011. Level 1 would make 021 by the same
    // count, so the top two steps share 020, and levels below 0 share 001 with silence.
    const std::vector<Case> cases{
        {-1, "VoiceSearchFeedback001"},     {0, "VoiceSearchFeedback001"},
        {0.0001, "VoiceSearchFeedback002"}, {0.05, "VoiceSearchFeedback002"},
        {0.0501, "VoiceSearchFeedback003"}, {0.10, "VoiceSearchFeedback003"},
        {0.15, "VoiceSearchFeedback004"},   {0.5, "VoiceSearchFeedback011"},
        {0.85, "VoiceSearchFeedback018"},   {0.9, "VoiceSearchFeedback019"},
        {0.9001, "VoiceSearchFeedback020"}, {0.95, "VoiceSearchFeedback020"},
        {1, "VoiceSearchFeedback020"}};
    for (const auto& c : cases) EXPECT_EQ(c.image, voiceMeterImageName(c.level)) << c.level;
    // Every picture of the twenty is reachable.
    std::set<std::string> seen;
    // Hundredths put five samples in each twentieth, and i = 0 is the one sample that yields the
    // first picture.
    for (int i = 0; i <= 100; ++i) seen.insert(voiceMeterImageName(i / 100.0));
    EXPECT_EQ(20u, seen.size());
}

TEST(FaceGridRules, EightByFiveCellsWithDeleteInTheLastAndSendOverTheTwoBefore) {
    // 310 / 8 = 38.75 and 190 / 5 = 38 are exact in binary, so the frames can be compared without
    // a tolerance.
    const FaceGrid grid{{310, 190}};
    EXPECT_EQ(platform::Size(38.75, 38), grid.cellSize());
    EXPECT_EQ(Rect(7 * 38.75, 152, 38.75, 38), grid.deleteFrame());
    EXPECT_EQ(Rect(6 * 38.75 - 10, 157, 48.75, 28), grid.sendFrame());
    struct Case {
        std::size_t index;
        Rect frame;
    };
    // Cells 7 and 8 check the wrap from the end of one row to the start of the next. Cell 34 holds
    // the last of the 35 panel emoji: 34 % 8 = 2 and 34 / 8 = 4.
    for (const auto& c : std::vector<Case>{{0, {0, 0, 38.75, 38}},
                                           {7, {7 * 38.75, 0, 38.75, 38}},
                                           {8, {0, 38, 38.75, 38}},
                                           {34, {2 * 38.75, 152, 38.75, 38}}}) {
        EXPECT_EQ(c.frame, grid.cellFrame(c.index)) << c.index;
    }
    // The last emoji ends before the send button begins.
    EXPECT_LE(grid.cellFrame(34).maxX(), grid.sendFrame().x());
    EXPECT_EQ(35u, FaceGrid::shownCount(35));
    // With 8 x 5 = 40 cells, the 41st emoji gets no button.
    EXPECT_EQ(40u, FaceGrid::shownCount(41));
}

TEST(Emoji, CodePointsBecomeFourByteCharactersAndThePanelHoldsTheCodeTablesEmojiInItsOwnOrder) {
    EXPECT_EQ("\U0001F60A", Emoji::emojiWithCode(0x1F60A));
    // This and the next line test the two ends of the range the encoder accepts.
    EXPECT_EQ("\U00010000", Emoji::emojiWithCode(0x10000));
    EXPECT_EQ("\U0003FFFF", Emoji::emojiWithCode(0x3FFFF));
    const auto panel = EmojiEmoticons::allEmoticons();
    // An assertion that ends the test, because front() and back() must not be called on an empty
    // vector.
    ASSERT_EQ(35u, panel.size());
    EXPECT_EQ("\U0001F60A", panel.front());
    EXPECT_EQ("\U0001F44D", panel.back());
    EXPECT_EQ(panel, Emoji::allEmoji());
    std::set<std::string> table;
    std::vector<std::string> tableOrder;
    for (const auto& e : ConvertToCommonEmoticonsHelper::emoticons()) {
        table.insert(std::string(e.emoji));
        tableOrder.emplace_back(e.emoji);
    }
    // Compared as sets because the two orders differ, which the next line requires.
    EXPECT_EQ(table, std::set<std::string>(panel.begin(), panel.end()));
    EXPECT_NE(tableOrder, panel);
    // Each is a single code point above U+FFFF, which takes two UTF-16 units.
    for (const auto& e : panel) EXPECT_EQ(2u, platform::utf16Length(e));
}

TEST(Emoji, TheNamedAccessorsCoverTheirTwoRangesInCodePointOrder) {
    std::vector<std::uint32_t> codes;
// Expands the same list that makes the accessors, this time to gather the codes in their written
// order.
#define CHATUI_COLLECT(name, code) codes.push_back(code);
    CHATUI_NAMED_EMOJI(CHATUI_COLLECT)
#undef CHATUI_COLLECT
    std::vector<std::uint32_t> expected;
    for (std::uint32_t c = 0x1F600; c <= 0x1F640; ++c) expected.push_back(c);
    for (std::uint32_t c = 0x1F645; c <= 0x1F64F; ++c) expected.push_back(c);
    // Comparing ordered vectors makes a gap, a repeated code or two swapped entries fail.
    EXPECT_EQ(expected, codes);
    // 65 codes in the first range and 11 in the second.
    EXPECT_EQ(76u, codes.size());
    // The codes say nothing about the names, so three accessors, the first and last among them,
    // are checked by name.
    EXPECT_EQ("\U0001F618", EmojiEmoticons::faceThrowingAKiss());
    EXPECT_EQ("\U0001F600", EmojiEmoticons::grinningFace());
    EXPECT_EQ("\U0001F64F", EmojiEmoticons::personWithFoldedHands());
}

}  // namespace
}  // namespace chatui
