/*
 * Checks name resolution, system fonts, metrics, the icon font's drawing and the registering of
 * folders. The tests use real fonts: DejaVu, WenQuanYi Micro Hei and Noto Color Emoji must be
 * installed, and the resources must supply "iconfont".
 */
#include "Platform/Graphics/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/TextLayout.h"

namespace platform {
namespace {

// Each row takes a route through the lookup: an alias, an alias with style words after the dash,
// an installed family under its own name, or the emoji rule.
TEST(FontTest, NamesMapToInstalledFamilies) {
    struct Case {
        const char* name;
        const char* family;
        bool bold;
        bool italic;
    } cases[] = {
        {"Helvetica", "DejaVu Sans", false, false},
        {"Helvetica-Bold", "DejaVu Sans", true, false},
        {"Helvetica-BoldOblique", "DejaVu Sans", true, true},
        {"Helvetica-Oblique", "DejaVu Sans", false, true},
        {"Arial-BoldMT", "DejaVu Sans", true, false},
        {"Courier", "DejaVu Sans Mono", false, false},
        {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei", false, false},
        {"SomeColorEmoji", "Noto Color Emoji", false, false},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, as the checks below look the same for every
        // row.
        SCOPED_TRACE(c.name);
        auto font = Font::withName(c.name, 14);
        // An assertion rather than an expectation, because the lines below dereference the font.
        ASSERT_TRUE(font);
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->isBold(), c.bold);
        EXPECT_EQ(font->isItalic(), c.italic);
        EXPECT_EQ(font->pointSize(), 14);
        EXPECT_EQ(font->name(), c.name);
    }
}

TEST(FontTest, UnknownNameFallsBackToTheSystemFont) {
    EXPECT_FALSE(Font::withName("NoSuchFontAnywhere", 12));
    Font font = Font::named("NoSuchFontAnywhere", 12);
    // Equality covers the name too, so this also shows that the fallback doesn't keep the unknown
    // name.
    EXPECT_EQ(font, Font::systemFont(12));
}

TEST(FontTest, SystemFontsAndSizes) {
    EXPECT_FALSE(Font::systemFont(14).isBold());
    EXPECT_TRUE(Font::boldSystemFont(14).isBold());
    EXPECT_TRUE(Font::italicSystemFont(14).isItalic());
    EXPECT_EQ(Font().pointSize(), 17);
    // withSize changes the size alone; a changed name, family or style would break this equality.
    EXPECT_EQ(Font::systemFont(14).withSize(20), Font::systemFont(20));
    EXPECT_EQ(Font::systemFont(-3).pointSize(), 17);  // a nonsense size gets the default
}

TEST(FontTest, MetricsArePositiveAndGrowWithTheSize) {
    Font small = Font::systemFont(10);
    Font large = Font::systemFont(20);
    EXPECT_GT(small.ascender(), 0);
    EXPECT_LT(small.descender(), 0);
    // May be equal: the line height is the larger of Pango's own height and ascent plus descent.
    EXPECT_GE(small.lineHeight(), small.ascender() - small.descender());
    // The tolerance leaves room for rounding of the metrics at either size.
    EXPECT_NEAR(large.lineHeight(), 2 * small.lineHeight(), 0.1);
    EXPECT_NEAR(large.ascender(), 2 * small.ascender(), 0.1);
    EXPECT_GT(small.lineHeight(), 10);
    EXPECT_LT(small.lineHeight(), 15);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The resources' icon font answers to its name and draws each glyph the screens show (the
// pencil, the check mark, the reply bubble, the play triangle, the microphone, the two
// chevrons), each its own picture, centred in the line like text.
TEST(FontTest, IconFontDrawsItsGlyphs) {
    auto font = Font::withName("iconfont", 25);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), "iconfont");
    EXPECT_EQ(font->pointSize(), 25);
    std::vector<std::vector<bool>> pictures;
    // These code points lie in Unicode's private use area, where a character has no standard shape
    // and its picture depends on the font.
    for (const char* glyph : {"\uE600", "\uE602", "\uE603", "\uE604", "\uE606", "\uE607", "\uE608"}) {
        SCOPED_TRACE(glyph);
        RenderNode node;
        node.frame = {0, 0, 40, 40};
        node.text = RenderText{};
        node.text->request.text = glyph;
        node.text->request.style.font = *font;
        node.text->request.style.alignment = TextAlignment::center;
        node.text->rect = node.frame;
        // A missing glyph could still leave ink as a placeholder, so the pixel checks alone would
        // not prove that the font has it.
        EXPECT_EQ(TextLayout(node.text->request, {40, 40}).unknownGlyphCount(), 0);
        Image image = renderToImage(node, {40, 40}, 1);
        std::vector<bool> ink;
        // Start values reversed so that the first dark pixel sets both.
        int top = 40, bottom = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                bool dark = image.pixelAt(x, y).r < 0.5;
                ink.push_back(dark);
                if (dark) top = std::min(top, y), bottom = std::max(bottom, y);
            }
        // Also guards the next check: with no ink at all, top 40 and bottom 0 would average 20 and
        // look perfectly centred.
        EXPECT_GT(std::count(ink.begin(), ink.end(), true), 40);
        EXPECT_NEAR((top + bottom) / 2.0, 20, 4) << "centred in the line";
        pictures.push_back(ink);
    }
    // Compares each pair once; seven glyphs make 21 comparisons. Two equal pictures would mean
    // that glyphs share a shape.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j;
}

TEST(FontTest, RegisteringAFolderAddsItsFontFilesOnly) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(::testing::TempDir()) / "font_folder";
    // Clears what an interrupted run may have left, since stray font files would change the count
    // expected below.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "Extra.ttf");
    std::ofstream(folder / "notes.txt") << "not a font";
    // Has a font's extension but not its content, so it passes the extension filter and must be
    // refused by Fontconfig; notes.txt is dropped by the filter itself. That leaves a count of 1.
    std::ofstream(folder / "broken.ttf") << "not a font either";
    EXPECT_EQ(Font::registerFontFolder(folder.string()), 1);
    EXPECT_EQ(Font::registerFontFolder((folder / "missing").string()), 0);
    // Text still lays out after the font set changed under the shaper.
    TextRequest request;
    // Mixes Latin and Chinese, so the layout needs a fallback family as well as the main one.
    request.text = "after 注册";
    EXPECT_GT(TextLayout(request, {0, 0}).size().width, 10);
    EXPECT_EQ(TextLayout(request, {0, 0}).unknownGlyphCount(), 0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace platform
