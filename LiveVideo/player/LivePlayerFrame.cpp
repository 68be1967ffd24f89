/*
 * Turns decoded RGB and artwork frames into platform images, returning an empty image when the
 * checks on the input fail.
 */
#include "LiveVideo/player/LivePlayerFrame.h"

#include <limits>

platform::Image LiveVideoFrameRGB::asImage() const {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // The kMax tests make the int casts lossless and keep width * 3 from wrapping; a 640-pixel row
    // needs linesize of at least 1920.
    if (width == 0 || height == 0 || width > kMax || height > kMax || linesize > kMax ||
        linesize < width * 3) {
        return {};
    }
    return platform::Image::fromRGB(static_cast<int>(width), static_cast<int>(height), rgb,
                                    static_cast<int>(linesize));
}

platform::Image LiveArtworkFrame::asImage() const {
    if (picture.size() < 2 || picture[0] != 0xFF || picture[1] != 0xD8) return {};  // not JPEG
    return platform::Image::decode(picture);
}
