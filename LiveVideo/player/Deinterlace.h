#pragma once

#include <cstdint>

namespace liveplayer {

// Deinterlaces one 8-bit plane in place: the even lines (top field) stay, each odd line
// becomes (-1, 4, 2, 4, -1) / 8 of the lines two above to two below (original values,
// rounded, clamped to 0..255); lines beyond the top or bottom repeat the nearest line.
// `linesize` may be larger than `width` (padding is left alone) or negative.
void deinterlacePlaneInPlace(std::uint8_t* data, int linesize, int width, int height);

// Deinterlaces a planar picture in place. `pixelFormat` is an AVPixelFormat value; planar
// 8-bit YUV (4:2:0, 4:2:2, 4:4:4, 4:1:1, full or limited range) and gray are supported.
// Chroma sizes round up as the decoder lays them out. False, with nothing changed, for any
// other format, a missing plane or a size of 0 or less.
bool deinterlaceInPlace(std::uint8_t* const data[], const int linesize[], int pixelFormat,
                        int width, int height);

}  // namespace liveplayer
