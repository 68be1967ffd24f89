/*
 * Checks the bubble size rules against numbers worked out by hand and against the text layout
 * itself. Text results depend on the font, so those cases compare with a fresh measurement, while
 * pictures, voice and content frames are compared with fixed figures. Where a size and a row
 * height exist for the same message, both are checked, because the list and the cell take them
 * from different functions.
 */
#include "Chat/Cells/BubbleSizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/Graphics/TextLayout.h"

namespace chatui::bubbles {
namespace {

using platform::Size;

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Uses the same style and box as measuredText; with others the count would say nothing about the
// bubble.
std::size_t lineCount(const std::string& text) {
    return platform::TextLayout({text, textStyle(), {}}, {kTextBoxWidth, 0}).lineCount();
}

TEST(BubbleSizes, TextBubblesWrapInTheTwoHundredPointBoxAndKeepTheirMinimumHeight) {
    // A `lines` of 0 means that the number of lines is not checked for that case.
    struct Case {
        const char* name;
        std::string text;
        std::size_t lines;
    };
    // The texts mix one-unit letters, wide characters, emoji and a line break, so that wrapping is
    // tried on each. Thirty characters at 14 points need 420 points, hence three lines in a box of
    // 200.
    const Case cases[] = {
        {"one word", "hi", 1},
        {"latin, wrapping at characters", repeated("abcdefghij", 12), 0},
        {"thirty CJK characters", repeated("中", 30), 3},
        {"three emoji", "😊😊😊", 1},
        {"CJK with emoji", repeated("好😊", 6), 0},
        {"two paragraphs", "first\nsecond", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Size measured = measuredText(c.text);
        Size bubble = textBubbleSize(c.text);
        // Cases without a fixed count still go through the width and height checks below.
        if (c.lines) {
            EXPECT_EQ(lineCount(c.text), c.lines);
        }
        EXPECT_LE(measured.width, kTextBoxWidth);
        // The figures are written out instead of using the constants, so a changed inset makes the
        // test fail: 24 is three insets and 16 is two.
        EXPECT_DOUBLE_EQ(bubble.width, measured.width + 24);
        EXPECT_DOUBLE_EQ(bubble.height, std::max(measured.height + 16, 40.0));
        // The row takes the text's own height, without the bubble's minimum.
        EXPECT_DOUBLE_EQ(textBubbleHeight(c.text), measured.height + 16);
    }
}

TEST(BubbleSizes, AOneLineTextIsFortyHighWhileItsRowShareIsSmaller) {
    // One line of 14-point text plus 16 stays under 40, so the bubble shows its minimum while the
    // row height does not.
    EXPECT_DOUBLE_EQ(textBubbleSize("hi").height, 40);
    EXPECT_LT(textBubbleHeight("hi"), 40);
    // Character wrapping fills the box: a long word still breaks near 200 points.
    EXPECT_GT(measuredText(repeated("w", 80)).width, kTextBoxWidth - 20);
    // The word has no spaces, so more than one line proves that it breaks between characters.
    EXPECT_GT(lineCount(repeated("w", 80)), 1u);
}

TEST(BubbleSizes, PicturesFitTheirLongerSideInto120Points) {
    struct Case {
        Size picture;
        Size bubble;
        double rowHeight;
    };
    // Each bubble is the scaled picture plus 21 by 16. For 1200 by 300 the height is 300 × 120 /
    // 1200 = 30, which gives 46; for 100 by 200 the width is 60, which gives 81.
    const Case cases[] = {
        {{200, 100}, {141, 76}, 76},    // landscape
        {{100, 200}, {81, 136}, 136},   // portrait
        {{100, 100}, {141, 136}, 136},  // square
        {{0, 0}, {141, 136}, 136},      // no size: a 120 × 120 square
        {{300, 0}, {141, 136}, 136},    // one zero side
        {{0, 50}, {141, 136}, 136},
        {{1200, 300}, {141, 46}, 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width << " x " << c.picture.height);
        EXPECT_EQ(pictureBubbleSize(c.picture), c.bubble);
        EXPECT_DOUBLE_EQ(pictureBubbleHeight(c.picture), c.rowHeight);
        // Goes through bubbleSize with a video row, which shows that videos share the rule for
        // pictures.
        MessageRow video;
        video.kind = BodyKind::video;
        video.size = c.picture;
        EXPECT_EQ(bubbleSize(video, false), c.bubble);
    }
}

TEST(BubbleSizes, VoiceAndLocationBubbles) {
    MessageRow voice;
    voice.kind = BodyKind::voice;
    // A default row is enough, since the size of a voice bubble doesn't depend on the length of
    // the recording.
    EXPECT_EQ(bubbleSize(voice, false), Size(81, 41));
    EXPECT_DOUBLE_EQ(bubbleHeight(voice, false), 41);

    MessageRow location;
    location.kind = BodyKind::location;
    location.address = "Park";
    // Makes sure that the short address falls below the limit, so the next line really tests the
    // minimum width.
    EXPECT_LT(addressWidth("Park"), 95);
    EXPECT_EQ(bubbleSize(location, false), Size(116, 111));
    location.address = "Beijing, Haidian District, Zhongguancun Street 27";
    // The width depends on the font, so it is measured here; the two bounds after it confirm that
    // the long address takes the growing branch and stays inside its box.
    double t = addressWidth(location.address);
    EXPECT_GE(t, 95);
    EXPECT_LE(t, 130);  // measured in its 130-point box
    EXPECT_EQ(bubbleSize(location, false), Size(t + 21, 111));
    EXPECT_DOUBLE_EQ(bubbleHeight(location, false), 111);
}

TEST(BubbleSizes, TheContentFrameLeavesTheTailOnTheSendersRight) {
    // 141 less 5 for the tail and 16 for the insets is 120, and 76 less 16 is 60. The two sides
    // differ just in x, by the 5 points of the tail.
    EXPECT_EQ(contentFrame({141, 76}, true), platform::Rect(8, 8, 120, 60));
    EXPECT_EQ(contentFrame({141, 76}, false), platform::Rect(13, 8, 120, 60));
}

TEST(BubbleSizes, ARobotMenuIsMeasuredAsItsMenuInTheRobotConversation) {
    MessageRow row;
    row.content = "x";
    // The content "x" and the menu differ on purpose, so the result tells which of the two was
    // used.
    row.ext = platform::Json::parse(
        R"({"qk_robot_message": true, "msgtype": {"choice": {"title": "Pick", "list": ["one", "two", "three"]}}})");
    // The title and the entries are joined by line breaks; RobotTextBubbleView later searches this
    // text for the entries.
    EXPECT_EQ(bubbleText(row, true), "Pick\none\ntwo\nthree");
    EXPECT_EQ(bubbleText(row, false), "x");
    // Both the height and the size must come from the menu text, or the row would be too low for
    // its bubble.
    EXPECT_DOUBLE_EQ(bubbleHeight(row, true), textBubbleHeight("Pick\none\ntwo\nthree"));
    EXPECT_EQ(bubbleSize(row, true), textBubbleSize("Pick\none\ntwo\nthree"));
}

}  // namespace
}  // namespace chatui::bubbles
