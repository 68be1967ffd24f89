// Pictures arrive from the network (chat images, avatars): decoding any bytes must fail cleanly.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    platform::Image image = platform::Image::decode(bytes);
    // Whatever decodes must also survive the usual handling of a received picture; a large one
    // only costs time, which would hide the decoder's own faults behind time-outs.
    constexpr double kLargestHandled = 1024.0 * 1024.0;
    if (!image.isEmpty() && image.size().width * image.size().height <= kLargestHandled) {
        (void)image.resizedToFit({64, 64});
        (void)image.cropped({0, 0, 8, 8});
    }
    (void)platform::Image::decodeFrames(bytes);
    return 0;
}
