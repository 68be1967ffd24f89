/*
 * Checks text layout through its public interface with real fonts, so expectations compare layouts
 * with each other or allow a small tolerance instead of fixing glyph sizes. The cases go from
 * wrapping, line limits, truncation and alignment to hit-testing in UTF-16 indices, styled runs
 * and odd input such as ill-formed bytes and infinite boxes. The last ones cover measuring and the
 * per-thread cache. Most build a request with the helper below, lay it out in a box where 0 means
 * unbounded, and read back lines, sizes or indices.
 */
#include "Platform/Graphics/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "Platform/Core/Text.h"

namespace platform {
namespace {

// The defaults leave the line count unlimited and the alignment natural; tests change the returned
// request where they need more.
TextRequest request(const std::string& text, double size = 14, LineBreakMode mode = LineBreakMode::wordWrap) {
    TextRequest r;
    r.text = text;
    r.style.font = Font::systemFont(size);
    r.style.lineBreakMode = mode;
    return r;
}

const std::string kLong =
    "The quick brown fox jumps over the lazy dog while the kindergarten bell rings for lunch and "
    "everybody lines up at the door.";
// Mixes characters of one, three and four UTF-8 bytes, so byte offsets and UTF-16 indices drift
// apart early in the string.
const std::string kMixed = "Hi 你好，世界 😀👍 ok 今天的午饭是米饭和青菜 🎉 done";

TEST(TextLayoutTest, HeightGrowsAsTheWidthShrinks) {
    double previousHeight = 0;
    std::size_t previousLines = 0;
    // Width 0 comes first because it is unbounded and gives the fewest lines; from there the box
    // narrows, so height and line count may not fall.
    for (double width : {0.0, 640.0, 320.0, 160.0, 80.0, 40.0}) {
        TextLayout layout(request(kLong), {width, 0});
        SCOPED_TRACE(width);
        EXPECT_GE(layout.size().height, previousHeight);
        EXPECT_GE(layout.lineCount(), previousLines);
        // The unbounded layout has no width to stay within.
        if (width > 0) {
            EXPECT_LE(layout.usedRect().maxX(), width + 0.01);
        }
        // Without a line limit or a bounded height nothing may be left out, however narrow the
        // box.
        EXPECT_FALSE(layout.isTruncated());
        previousHeight = layout.size().height;
        previousLines = layout.lineCount();
    }
    EXPECT_EQ(TextLayout(request(kLong), {0, 0}).lineCount(), 1u);
    // previousLines still holds the count from the narrowest box, 40 points.
    EXPECT_GT(previousLines, 5u);
}

TEST(TextLayoutTest, LinesLineSpacingAndEmptyText) {
    Font font = Font::systemFont(14);
    TextLayout one(request("Hello"), {200, 0});
    ASSERT_EQ(one.lineCount(), 1u);
    EXPECT_NEAR(one.size().height, font.lineHeight(), 1.0);
    EXPECT_EQ(one.lines()[0].location, 0u);
    EXPECT_EQ(one.lines()[0].length, 5u);

    TextRequest three = request("a\nb\nc");
    EXPECT_EQ(TextLayout(three, {200, 0}).lineCount(), 3u);
    double plain = TextLayout(three, {200, 0}).size().height;
    three.style.lineSpacing = 10;
    // Three lines have two gaps, so a spacing of 10 adds 20 points and not 30.
    EXPECT_NEAR(TextLayout(three, {200, 0}).size().height, plain + 20, 0.5);

    TextLayout empty(request(""), {200, 0});
    // The constructor returns before collecting lines for an empty text, so there is no line to
    // hit either.
    EXPECT_EQ(empty.lineCount(), 0u);
    EXPECT_EQ(empty.size(), (Size{0, 0}));
    EXPECT_FALSE(empty.characterIndexAtPoint({1, 1}));
}

TEST(TextLayoutTest, LineLimitsAndBoxHeight) {
    TextRequest r = request(kLong);
    TextLayout all(r, {120, 0});
    ASSERT_GT(all.lineCount(), 3u);
    r.style.numberOfLines = 2;
    TextLayout two(r, {120, 0});
    EXPECT_EQ(two.lineCount(), 2u);
    EXPECT_TRUE(two.isTruncated());
    // The used area starts at the top of the box, so the height of two lines equals the bottom
    // edge of the second line in the unlimited layout.
    EXPECT_NEAR(two.size().height, all.lines()[1].baseline + all.lines()[1].descent, 0.5);

    // A bounded height keeps the lines that fit, and always the first one.
    r.style.numberOfLines = 0;
    double threeLines = all.lines()[2].baseline + all.lines()[2].descent;
    // The extra 0.2 points let the third line fit but fall far short of a fourth, even with the
    // half point of slack.
    TextLayout bounded(r, {120, threeLines + 0.2});
    EXPECT_EQ(bounded.lineCount(), 3u);
    EXPECT_TRUE(bounded.isTruncated());
    // Two points are less than one line's height, yet the first line is kept.
    EXPECT_EQ(TextLayout(r, {120, 2}).lineCount(), 1u);
}

TEST(TextLayoutTest, TruncatingModesKeepOneLineWithinTheWidth) {
    for (LineBreakMode mode : {LineBreakMode::truncateHead, LineBreakMode::truncateMiddle, LineBreakMode::truncateTail}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TextLayout layout(request(kLong, 14, mode), {100, 0});
        // With no line limit and no bounded height, truncating modes hold a paragraph to one line.
        EXPECT_EQ(layout.lineCount(), 1u);
        EXPECT_TRUE(layout.isTruncated());
        EXPECT_LE(layout.size().width, 100.01);
        TextLayout fits(request("short", 14, mode), {100, 0});
        EXPECT_FALSE(fits.isTruncated());
    }
    // With a line limit the tail mode wraps, then truncates the last line.
    TextRequest r = request(kLong, 14, LineBreakMode::truncateTail);
    // Three lines are now allowed per paragraph, and the text has a single paragraph, so the
    // ellipsis falls on the third line.
    r.style.numberOfLines = 3;
    TextLayout three(r, {100, 0});
    EXPECT_EQ(three.lineCount(), 3u);
    EXPECT_TRUE(three.isTruncated());
    // A bounded box without a line limit: the last line that fits ends in the ellipsis and
    // stands for the rest of the text.
    TextRequest boxed = request(kLong, 16, LineBreakMode::truncateTail);
    TextLayout inBox(boxed, {280, 30});
    ASSERT_EQ(inBox.lineCount(), 1u);
    EXPECT_TRUE(inBox.isTruncated());
    // The ellipsized line's range reaches the end of the text, because the characters hidden
    // behind the ellipsis still count as part of it.
    EXPECT_EQ(inBox.lines()[0].location + inBox.lines()[0].length, inBox.utf16Length());
    // Clipping never wraps a paragraph.
    TextLayout clipped(request(kLong + "\nsecond", 14, LineBreakMode::clip), {100, 0});
    // The newline still starts a new line: two paragraphs, two lines, although the first is far
    // wider than 100 points.
    EXPECT_EQ(clipped.lineCount(), 2u);
}

TEST(TextLayoutTest, CharacterWrapBreaksInsideWords) {
    std::string text = "abc defghijklmnop";
    // Wide enough for part of the long word after "abc ", so the two wrap modes must break at
    // different places.
    double width = measureText("abc defgh", Font::systemFont(14)).width + 1;
    TextLayout words(request(text, 14, LineBreakMode::wordWrap), {width, 0});
    TextLayout chars(request(text, 14, LineBreakMode::charWrap), {width, 0});
    ASSERT_GE(words.lineCount(), 2u);
    ASSERT_GE(chars.lineCount(), 2u);
    EXPECT_EQ(words.lines()[0].length, 4u);  // "abc " then the long word
    EXPECT_GT(chars.lines()[0].length, 4u);
}

TEST(TextLayoutTest, AlignmentMovesLinesWithinTheBox) {
    TextRequest r = request("centre me");
    r.style.alignment = TextAlignment::center;
    TextLayout centred(r, {300, 0});
    const TextLine& line = centred.lines()[0];
    // The free space is split evenly: a 60-point line in this box would start at 120.
    EXPECT_NEAR(line.x, (300 - line.width) / 2, 0.01);
    r.style.alignment = TextAlignment::right;
    TextLayout right(r, {300, 0});
    EXPECT_NEAR(right.lines()[0].x + right.lines()[0].width, 300, 0.01);
    // Hit-testing follows the shift.
    auto index = right.characterIndexAtPoint({299, right.lines()[0].baseline - 2});
    ASSERT_TRUE(index);
    // "centre me" has 9 units, so the last character, just inside the right edge, is index 8.
    EXPECT_EQ(*index, 8u);
    // Two points from the left is empty space once the line has moved right.
    EXPECT_FALSE(right.characterIndexAtPoint({2, right.lines()[0].baseline - 2}));
}

// Takes the rectangle of each character, hits its centre and expects the same index back. The
// narrow box spreads the text over several lines, so line lookup is tested as well as the position
// within a line.
TEST(TextLayoutTest, HitTestingRoundTripsOverCjkAndEmoji) {
    TextRequest r = request(kMixed, 14, LineBreakMode::charWrap);
    r.style.lineSpacing = 6;
    TextLayout layout(r, {90, 0});
    ASSERT_GT(layout.lineCount(), 2u);
    std::u16string units = toUtf16(kMixed);
    ASSERT_EQ(layout.utf16Length(), units.size());
    int checked = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The range of low surrogates, the second unit of a pair.
        bool secondHalf = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        auto rect = layout.rectForCharacter(i);
        ASSERT_TRUE(rect) << i;
        if (secondHalf) {
            // The second unit of a pair answers for the whole character.
            EXPECT_EQ(*rect, *layout.rectForCharacter(i - 1)) << i;
            continue;
        }
        if (units[i] == u' ' || rect->width() < 1) continue;  // a space at a break may have no width
        // The centre keeps the point clear of edges shared with neighbours.
        auto hit = layout.characterIndexAtPoint(rect->center());
        ASSERT_TRUE(hit) << i;
        EXPECT_EQ(*hit, i);
        ++checked;
    }
    // The text has 27 characters that are not spaces, so at most one may have been passed over as
    // too narrow. This keeps the loop from passing without checking much.
    EXPECT_GT(checked, 25);
    // The caret after the last character.
    auto end = layout.rectForCharacter(units.size());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->width(), 0);
    EXPECT_FALSE(layout.rectForCharacter(units.size() + 1));
}

TEST(TextLayoutTest, PointsOffTheLinesFindNoCharacter) {
    TextRequest r = request(kLong);
    r.style.lineSpacing = 8;
    TextLayout layout(r, {150, 0});
    ASSERT_GE(layout.lineCount(), 2u);
    const TextLine& first = layout.lines()[0];
    const TextLine& second = layout.lines()[1];
    // Halfway between the first line's bottom and the second line's top, inside the space that
    // lineSpacing opened.
    double gap = (first.baseline + first.descent + second.baseline - second.ascent) / 2;
    EXPECT_FALSE(layout.characterIndexAtPoint({10, gap}));                       // between lines
    EXPECT_FALSE(layout.characterIndexAtPoint({10, -1}));                        // above
    EXPECT_FALSE(layout.characterIndexAtPoint({10, layout.size().height + 1}));  // below
    EXPECT_FALSE(layout.characterIndexAtPoint({first.width + 1, first.baseline}));  // beside
    EXPECT_EQ(layout.characterIndexAtPoint({0.5, first.baseline - 1}), std::optional<std::size_t>(0));
    // The caret position at a wrapped line's far end is its end, before the space it broke at.
    EXPECT_EQ(layout.indexForPositionInLine(0, 1000), first.location + first.length - 1);
    // The last line ends with the text and has no break space, so the caret goes to the very end.
    EXPECT_EQ(layout.indexForPositionInLine(layout.lineCount() - 1, 1000), layout.utf16Length());
    // Left of the line, the caret stays at the line's first index.
    EXPECT_EQ(layout.indexForPositionInLine(0, -5), first.location);
    EXPECT_EQ(layout.lineForCharacter(second.location), std::optional<std::size_t>(1));
}

TEST(TextLayoutTest, RunsApplyOverUtf16Ranges) {
    TextRequest r = request("😀ab");
    // 'a' is at UTF-16 index 2, after the emoji's surrogate pair.
    r.runs.push_back(TextRun{.location = 2, .length = 1, .font = Font::systemFont(40)});
    TextLayout layout(r, {0, 0});
    auto a = layout.rectForCharacter(2);
    auto b = layout.rectForCharacter(3);
    ASSERT_TRUE(a && b);
    // 40 points against the default 14 is a ratio of about 2.9; asking for 1.8 leaves room for the
    // two letters' different shapes.
    EXPECT_GT(a->width(), 1.8 * b->width());
    EXPECT_GT(layout.size().height, Font::systemFont(40).lineHeight() - 1);
    // A run that starts in the middle of a pair or runs past the end is clamped, not refused.
    r.runs = {TextRun{.location = 1, .length = 100, .color = Color::red()}};
    EXPECT_EQ(TextLayout(r, {0, 0}).lineCount(), 1u);
}

TEST(TextLayoutTest, EveryCharacterOfChineseAndEmojiHasAFont) {
    EXPECT_EQ(TextLayout(request("你好，世界。幼儿园的通知"), {0, 0}).unknownGlyphCount(), 0);
    EXPECT_EQ(TextLayout(request("😀👍🎉"), {0, 0}).unknownGlyphCount(), 0);
    EXPECT_EQ(TextLayout(request("Helvetica-BoldOblique"), {0, 0}).unknownGlyphCount(), 0);
    // An unassigned code point has no glyph anywhere.
    EXPECT_GT(TextLayout(request("\xCD\xB8"), {0, 0}).unknownGlyphCount(), 0);
}

TEST(TextLayoutTest, IllFormedBytesAreReadAsReplacementCharacters) {
    TextLayout layout(request(std::string("ab\xFF\xC0z")), {0, 0});
    // The expected length is counted from the same raw bytes, so the layout's repair and that
    // count must agree on how many replacement characters the bad bytes become.
    EXPECT_EQ(layout.utf16Length(), utf16Length(std::string("ab\xFF\xC0z")));
    EXPECT_EQ(layout.lineCount(), 1u);
}

TEST(TextLayoutTest, HugeAndInfiniteBoxesAreUnbounded) {
    TextRequest r = request(kLong);
    Size unbounded = TextLayout(r, {200, 0}).size();
    // One value is finite but beyond the limit of a million points by far, one is infinite and one
    // is just past the limit; each must act like height 0.
    for (double height : {3.4e38, std::numeric_limits<double>::infinity(), 1e7})
        EXPECT_EQ(TextLayout(r, {200, height}).size(), unbounded) << height;
    EXPECT_EQ(TextLayout(r, {std::numeric_limits<double>::infinity(), 0}).lineCount(), 1u);
    // NaN is not finite, so both extents count as unbounded and the text stays on one line.
    EXPECT_EQ(TextLayout(r, {std::nan(""), std::nan("")}).lineCount(), 1u);
    // A point far beyond the line is rejected before its x is converted to layout units.
    EXPECT_FALSE(TextLayout(r, {200, 0}).characterIndexAtPoint({1e300, 5}));
}

TEST(TextLayoutTest, MeasureTextMatchesALayout) {
    Font font = Font::boldSystemFont(16);
    Size measured = measureText(kLong, font, 200);
    TextRequest r;
    r.text = kLong;
    r.style.font = font;
    // Compared without a tolerance: the same text, font and width must give identical numbers,
    // whether laid out directly or through the cache.
    EXPECT_EQ(measured, TextLayout(r, {200, 0}).size());
    EXPECT_EQ(boundingRectForText(r, {200, 0}).size, measured);
    EXPECT_GT(measureText("WWW", Font::systemFont(20)).width, measureText("WWW", Font::systemFont(10)).width);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(TextLayoutTest, SharedLayoutsAreReusedPerRequestAndBox) {
    TextRequest r = request("cached label");
    auto first = TextLayout::shared(r, {100, 0});
    // Compares pointers, not contents: the second call must return the very same layout.
    EXPECT_EQ(TextLayout::shared(r, {100, 0}), first);
    EXPECT_NE(TextLayout::shared(r, {50, 0}), first);
    r.runs.push_back(TextRun{.location = 0, .length = 3, .color = Color::red()});
    // A colored run does not change the text's size, but it does change the request, so the cached
    // layout must not be used for it.
    EXPECT_NE(TextLayout::shared(r, {100, 0}), first);
    // Another thread lays out with its own shaper and cache.
    std::shared_ptr<const TextLayout> other;
    // Joined at once, so other is set before it is read. The pointer keeps the layout alive after
    // the thread and its cache are gone.
    std::thread([&] { other = TextLayout::shared(request("cached label"), {100, 0}); }).join();
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    // size() just reads the stored area, so this comparison does no text shaping.
    EXPECT_EQ(other->size(), first->size());
}

}  // namespace
}  // namespace platform
