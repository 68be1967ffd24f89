// A recording file read back for encoding: any bytes give a layout inside them or an error.
#include <cstddef>
#include <cstdint>

#include "Platform/Media/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto layout = platform::media::parseWavLayout({data, size})) {
        if (layout->dataOffset + layout->dataBytes > size) __builtin_trap();
        if (layout->dataBytes % layout->format.bytesPerFrame() != 0) __builtin_trap();
    }
    return 0;
}
