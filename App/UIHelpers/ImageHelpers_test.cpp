/*
 * Checks the picture helpers on tiny pictures whose pixels can be worked out by hand. Orientation
 * results are turned into short letter strings, so a wrong mapping shows up as a readable pattern.
 * The stretch tests use named resource pictures, and the colour picture test sets the screen's
 * scale first because the result's pixel size depends on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "App/UIHelpers/ImageColor.h"
#include "App/UIHelpers/ImageFixOrientation.h"
#include "App/UIHelpers/ImageStrethImage.h"
#include "Platform/UI/Screen.h"

namespace {

using platform::Color;
using platform::Image;

// A 3 × 2 picture whose pixels are told apart by their red value: stored row by row,
// a b c / d e f with red 1 to 6.
Image labelledPicture() {
    std::vector<std::uint8_t> rgba;
    // Opaque pixels with red alone set, so a copied pixel can be recognised by one byte.
    for (int i = 1; i <= 6; ++i) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), 0, 0, 255});
    return Image::fromPixels(3, 2, rgba, 2);
}

// Writes the red values as letters, 1 as "a" to 6 as "f", with "/" between rows, so the picture as
// stored reads "abc/def".
std::string rowsOf(const Image& image) {
    std::string rows;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        if (y) rows += '/';
        for (int x = 0; x < image.pixelWidth(); ++x) rows += static_cast<char>('a' - 1 + image.pixels()[(y * image.pixelWidth() + x) * 4]);
    }
    return rows;
}

TEST(ImageHelpersTest, FixOrientationShowsStoredPixelsUpright) {
    // The four quarter-turn forms give three rows of two, which also checks that width and height
    // were swapped.
    const std::pair<ImageOrientation, const char*> cases[] = {
        {ImageOrientation::up, "abc/def"},
        {ImageOrientation::down, "fed/cba"},
        {ImageOrientation::left, "cf/be/ad"},
        {ImageOrientation::right, "da/eb/fc"},
        {ImageOrientation::upMirrored, "cba/fed"},
        {ImageOrientation::downMirrored, "def/abc"},
        {ImageOrientation::leftMirrored, "ad/be/cf"},
        {ImageOrientation::rightMirrored, "fc/eb/da"},
    };
    const Image picture = labelledPicture();
    for (const auto& [orientation, expected] : cases) {
        Image upright = fixOrientation(picture, orientation);
        EXPECT_EQ(rowsOf(upright), expected) << static_cast<int>(orientation);
        // Turning moves pixels and must leave the scale alone, or the picture would change its
        // size in points.
        EXPECT_EQ(upright.scale(), 2);
    }
    // The same identity shows that an upright picture is handed back without being redrawn.
    EXPECT_EQ(fixOrientation(picture, ImageOrientation::up).identity(), picture.identity());
    EXPECT_TRUE(fixOrientation(Image(), ImageOrientation::left).isEmpty());
}

TEST(ImageHelpersTest, StrethImageCapsAtTheWholeHalfOfEachSide) {
    // "logo_" is 60 × 60 pixels at scale 2: 30 points, caps 15.
    Image stretched = strethImageWith("logo_");
    ASSERT_FALSE(stretched.isEmpty());
    EXPECT_TRUE(stretched.isStretchable());
    EXPECT_EQ(stretched.capInsets().left, 15);
    EXPECT_EQ(stretched.capInsets().top, 15);
    Image success = strethImageWith("success");
    // Half of 37 is 18.5, which is cut to 18; the 30-point logo above divides evenly and wouldn't
    // show the rounding.
    ASSERT_FALSE(success.isEmpty());  // 74 pixels at scale 2: 37 points, caps 18
    EXPECT_EQ(success.capInsets().left, 18);
    EXPECT_EQ(success.capInsets().top, 18);
    EXPECT_TRUE(strethImageWith("no-such-picture").isEmpty());
}

TEST(ImageHelpersTest, ColourPictureHasTheScreensScale) {
    // The scale must be set before the first picture is made: at scale 2, the default 1 × 1 point
    // becomes 2 × 2 pixels.
    platform::Screen::main().configure({320, 568}, 2);
    Image dot = imageFromContextWithColor(Color::red());
    EXPECT_EQ(dot.pixelWidth(), 2);
    EXPECT_EQ(dot.size().width, 1);
    Image bar = imageFromContextWithColor(Color(0, 0, 1, 0.5), {10, 3});
    EXPECT_EQ(bar.pixelWidth(), 20);
    EXPECT_EQ(bar.pixelHeight(), 6);
    // Blue stays at its full value beside an alpha of one half, so colours read back are not
    // multiplied by alpha.
    EXPECT_EQ(bar.pixelAt(5, 5).b, 1);
    // One half has no exact value in bytes, as 128 / 255 is about 0.502, hence the tolerance.
    EXPECT_NEAR(bar.pixelAt(5, 5).a, 0.5, 0.01);
}

TEST(ImageHelpersTest, TintKeepsTheImagesShape) {
    // Two pixels: opaque light grey, and fully transparent.
    const Image picture = Image::fromPixels(2, 1, {192, 192, 192, 255, 192, 192, 192, 0});
    // One channel below the middle, one on it and one at full value take overlay through both of
    // its branches.
    const Color colour(0.25, 0.5, 1, 1);
    struct Case {
        TintBlendMode mode;
        Color opaquePixel;
    };
    const Case cases[] = {
        {TintBlendMode::destinationIn, colour},
        {TintBlendMode::normal, Color(192 / 255.0, 192 / 255.0, 192 / 255.0, 1)},
        // Overlay: a dark backdrop channel doubles the source, a light one screens it.
        {TintBlendMode::overlay, Color(2 * 0.25 * 192 / 255.0, 2 * 0.5 * 192 / 255.0, 1, 1)},
    };
    // For overlay, the red channel is 2 * 0.25 * 0.753, about 0.376, and the full blue channel
    // stays 1 whatever the source.
    for (const auto& c : cases) {
        Image tinted = imageWithTintColor(picture, colour, c.mode);
        ASSERT_EQ(tinted.pixelWidth(), 2);
        Color pixel = tinted.pixelAt(0, 0);
        EXPECT_NEAR(pixel.r, c.opaquePixel.r, 0.01) << static_cast<int>(c.mode);
        EXPECT_NEAR(pixel.g, c.opaquePixel.g, 0.01) << static_cast<int>(c.mode);
        EXPECT_NEAR(pixel.b, c.opaquePixel.b, 0.01) << static_cast<int>(c.mode);
        EXPECT_EQ(pixel.a, 1) << static_cast<int>(c.mode);
        // The colour is opaque here, so this pixel would show it if the result weren't cut to the
        // image's own alpha.
        EXPECT_EQ(tinted.pixelAt(1, 0).a, 0) << static_cast<int>(c.mode);
    }
    // The two short forms must match the general one with the mode spelled out.
    EXPECT_EQ(imageWithTintColor(picture, colour).pixelAt(0, 0), imageWithTintColor(picture, colour, TintBlendMode::destinationIn).pixelAt(0, 0));
    EXPECT_EQ(imageWithGradientTintColor(picture, colour).pixelAt(0, 0), imageWithTintColor(picture, colour, TintBlendMode::overlay).pixelAt(0, 0));
}

}  // namespace
