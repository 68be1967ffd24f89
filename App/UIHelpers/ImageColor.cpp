/*
 * Builds pictures from a colour, either as a plain fill or by laying an existing picture over the
 * colour. The tint overloads without a mode pass a fixed one to the general form, which leaves
 * destination-in to the platform and blends the other modes itself, pixel by pixel. Channels are
 * worked out as fractions from 0 to 1 and turned back into bytes at the end.
 */
#include "App/UIHelpers/ImageColor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/UI/Screen.h"

namespace {

double overlay(double backdrop, double source) {
    // Both halves meet at a backdrop of 0.5, where each gives the source unchanged, so there is no
    // jump between them.
    return backdrop <= 0.5 ? 2 * backdrop * source : 1 - 2 * (1 - backdrop) * (1 - source);
}

// One channel of the source drawn over the backdrop (straight alpha) with the blend mode.
double composite(double backdrop, double backdropAlpha, double source, double sourceAlpha, double resultAlpha,
                 TintBlendMode mode) {
    // With nothing visible there is no colour to recover, and the division below would be by zero.
    if (resultAlpha <= 0) return 0;
    double blended = mode == TintBlendMode::overlay ? overlay(backdrop, source) : source;
    // The blend counts only as far as the backdrop covers: over a backdrop of alpha 0 the source
    // keeps its own colour.
    double mixed = (1 - backdropAlpha) * source + backdropAlpha * blended;
    return (sourceAlpha * mixed + backdropAlpha * backdrop * (1 - sourceAlpha)) / resultAlpha;
}

std::uint8_t byte(double value) {
    // Clamping comes first so that rounding errors outside 0 to 1 can't wrap round in the cast;
    // 0.5 becomes 127.5 and rounds to 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

}  // namespace

platform::Image imageFromContextWithColor(platform::Color color, platform::Size size) {
    return platform::Image::filled(size, color, platform::Screen::main().scale());
}

platform::Image imageWithTintColor(const platform::Image& image, platform::Color color, TintBlendMode mode) {
    if (image.isEmpty() || mode == TintBlendMode::destinationIn) return image.tinted(color);
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    const std::uint8_t* source = image.pixels();
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const double sourceAlpha = source[i + 3] / 255.0;
        // Source-over coverage: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
        const double resultAlpha = sourceAlpha + color.a * (1 - sourceAlpha);
        const double backdrop[3] = {color.r, color.g, color.b};
        for (int c = 0; c < 3; ++c) {
            rgba[i + c] = byte(composite(backdrop[c], color.a, source[i + c] / 255.0, sourceAlpha, resultAlpha, mode));
        }
        // Destination-in with the image: only its own coverage stays.
        rgba[i + 3] = byte(resultAlpha * sourceAlpha);
    }
    return platform::Image::fromPixels(w, h, std::move(rgba), image.scale());
}

platform::Image imageWithTintColor(const platform::Image& image, platform::Color color) {
    return imageWithTintColor(image, color, TintBlendMode::destinationIn);
}

platform::Image imageWithGradientTintColor(const platform::Image& image, platform::Color color) {
    return imageWithTintColor(image, color, TintBlendMode::overlay);
}
