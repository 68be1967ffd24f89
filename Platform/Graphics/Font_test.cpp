#include "Platform/Graphics/Font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Graphics/TextLayout.h"

namespace platform {
namespace {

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
        SCOPED_TRACE(c.name);
        auto font = Font::withName(c.name, 14);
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
    EXPECT_EQ(font, Font::systemFont(12));
    // The icon font is a resource; without it installed the glyph text still draws in the system font.
    EXPECT_EQ(Font::named("iconfont", 25).pointSize(), 25);
}

TEST(FontTest, SystemFontsAndSizes) {
    EXPECT_FALSE(Font::systemFont(14).isBold());
    EXPECT_TRUE(Font::boldSystemFont(14).isBold());
    EXPECT_TRUE(Font::italicSystemFont(14).isItalic());
    EXPECT_EQ(Font().pointSize(), 17);
    EXPECT_EQ(Font::systemFont(14).withSize(20), Font::systemFont(20));
    EXPECT_EQ(Font::systemFont(-3).pointSize(), 17);  // a nonsense size gets the default
}

TEST(FontTest, MetricsArePositiveAndGrowWithTheSize) {
    Font small = Font::systemFont(10);
    Font large = Font::systemFont(20);
    EXPECT_GT(small.ascender(), 0);
    EXPECT_LT(small.descender(), 0);
    EXPECT_GE(small.lineHeight(), small.ascender() - small.descender());
    EXPECT_NEAR(large.lineHeight(), 2 * small.lineHeight(), 0.1);
    EXPECT_NEAR(large.ascender(), 2 * small.ascender(), 0.1);
    EXPECT_GT(small.lineHeight(), 10);
    EXPECT_LT(small.lineHeight(), 15);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(FontTest, RegisteringAFolderAddsItsFontFilesOnly) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(::testing::TempDir()) / "font_folder";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "Extra.ttf");
    std::ofstream(folder / "notes.txt") << "not a font";
    std::ofstream(folder / "broken.ttf") << "not a font either";
    EXPECT_EQ(Font::registerFontFolder(folder.string()), 1);
    EXPECT_EQ(Font::registerFontFolder((folder / "missing").string()), 0);
    // Text still lays out after the font set changed under the shaper.
    TextRequest request;
    request.text = "after 注册";
    EXPECT_GT(TextLayout(request, {0, 0}).size().width, 10);
    EXPECT_EQ(TextLayout(request, {0, 0}).unknownGlyphCount(), 0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace platform
