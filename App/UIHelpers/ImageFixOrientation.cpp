/*
 * Redraws a stored picture upright by walking over the pixels of the result and asking, for each
 * one, which stored pixel belongs there. Going from result to source fills each output pixel
 * exactly once. The output sides and the pixel mapping must agree on which orientations swap width
 * and height, or the mapping would read outside the stored pixels.
 */
#include "App/UIHelpers/ImageFixOrientation.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

bool swapsSides(ImageOrientation orientation) {
    switch (orientation) {
        case ImageOrientation::left:
        case ImageOrientation::right:
        case ImageOrientation::leftMirrored:
        case ImageOrientation::rightMirrored:
            return true;
        default:
            return false;
    }
}

// The stored pixel shown at (x, y) of the upright picture; w and h are the stored sides.
std::pair<int, int> storedPixel(ImageOrientation orientation, int x, int y, int w, int h) {
    // For a stored 3 × 2 picture shown left, the upright corner (0, 0) comes from (3 - 1 - 0, 0) =
    // (2, 0), the stored top right, and its neighbour (1, 0) comes from (2, 1), just below it.
    switch (orientation) {
        case ImageOrientation::up: return {x, y};
        case ImageOrientation::down: return {w - 1 - x, h - 1 - y};
        case ImageOrientation::left: return {w - 1 - y, x};
        case ImageOrientation::right: return {y, h - 1 - x};
        case ImageOrientation::upMirrored: return {w - 1 - x, y};
        case ImageOrientation::downMirrored: return {x, h - 1 - y};
        case ImageOrientation::leftMirrored: return {y, x};
        case ImageOrientation::rightMirrored: return {w - 1 - y, h - 1 - x};
    }
    // Reached only by a value outside the listed ones, which is then read as up.
    return {x, y};
}

}  // namespace

platform::Image fixOrientation(const platform::Image& image, ImageOrientation orientation) {
    if (orientation == ImageOrientation::up || image.isEmpty()) return image;
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    const int outWidth = swapsSides(orientation) ? h : w;
    const int outHeight = swapsSides(orientation) ? w : h;
    // Widening before the multiplication keeps the byte count of a large picture from overflowing
    // int.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(outWidth) * outHeight * 4);
    const std::uint8_t* stored = image.pixels();
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            auto [sx, sy] = storedPixel(orientation, x, y, w, h);
            // Rows are packed without padding at four bytes a pixel, so the output index uses the
            // output width and the stored index the stored width.
            std::memcpy(&rgba[(static_cast<std::size_t>(y) * outWidth + x) * 4],
                        stored + (static_cast<std::size_t>(sy) * w + sx) * 4, 4);
        }
    }
    return platform::Image::fromPixels(outWidth, outHeight, std::move(rgba), image.scale());
}
