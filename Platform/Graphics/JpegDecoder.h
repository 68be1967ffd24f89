#pragma once
// JPEG decoding over libjpeg: the library checks every table of the stream before using it,
// which the single-header decoder does not (an overfull Huffman table wrote past its array).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::jpeg {

// Starts like a JPEG stream (SOI and the next marker).
bool looksLikeJpeg(std::span<const std::uint8_t> bytes);

struct Dimensions {
    int width = 0;
    int height = 0;
};
// The picture's size from its header; none when the header cannot be read.
std::optional<Dimensions> readDimensions(std::span<const std::uint8_t> bytes);

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top-down, alpha 255
};
// The whole picture, or none when the stream is broken or its size exceeds `maxPixels`.
// Grey, colour and CMYK (inverted, as written by the common editors) are converted to RGBA.
std::optional<Decoded> decode(std::span<const std::uint8_t> bytes, long long maxPixels);

}  // namespace platform::jpeg
