/*
 * Smooths the odd lines of 8-bit planar pictures in place with a five-line vertical filter. The
 * picture entry point turns the pixel format into plane sizes, checks the planes it will use and
 * only then runs the plane filter on them in turn. Nothing is kept between calls; within a plane,
 * two scratch rows carry unfiltered samples from one odd line to the next.
 */
#include "LiveVideo/player/Deinterlace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace liveplayer {

namespace {

struct PlaneLayout {
    int planes;        // 1 for gray, 3 for YUV
    int chromaShiftW;  // log2 of the horizontal chroma subsampling
    int chromaShiftH;  // log2 of the vertical chroma subsampling
};

bool layoutOf(int pixelFormat, PlaneLayout* layout) {
    switch (pixelFormat) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            *layout = {3, 1, 1};
            return true;
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
            *layout = {3, 1, 0};
            return true;
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P:
            *layout = {3, 0, 0};
            return true;
        case AV_PIX_FMT_YUV411P:
            *layout = {3, 2, 0};
            return true;
        case AV_PIX_FMT_GRAY8:
            *layout = {1, 0, 0};
            return true;
        default:
            return false;
    }
}

// Rounds up by shifting the negated value, which rounds toward minus infinity: 7 shifted by 1 goes
// -7, -4, 4, where a plain shift gives 3.
int ceilShift(int value, int shift) {
    return -((-value) >> shift);
}

}  // namespace

void deinterlacePlaneInPlace(std::uint8_t* data, int linesize, int width, int height) {
    if (data == nullptr || width <= 0 || height < 2) return;
    const auto row = [&](int y) {
        return data + static_cast<std::ptrdiff_t>(std::clamp(y, 0, height - 1)) * linesize;
    };
    // The line two above an odd line is odd too and already filtered: keep its original.
    std::vector<std::uint8_t> above2(row(0), row(0) + width);
    std::vector<std::uint8_t> original(static_cast<std::size_t>(width));
    for (int y = 1; y < height; y += 2) {
        std::uint8_t* line = row(y);
        const std::uint8_t* m1 = row(y - 1);
        const std::uint8_t* p1 = row(y + 1);
        const std::uint8_t* p2 = row(y + 2);  // the bottom line itself when y + 2 is past it
        std::memcpy(original.data(), line, static_cast<std::size_t>(width));
        // The last odd line of an even height repeats itself below (its nearest line).
        if (y + 2 >= height) p2 = y + 1 < height ? p1 : original.data();
        if (y + 1 >= height) p1 = original.data();
        for (int x = 0; x < width; ++x) {
            const int sum = -above2[x] + 4 * m1[x] + 2 * original[x] + 4 * p1[x] - p2[x];
            line[x] = static_cast<std::uint8_t>(std::clamp((sum + 4) >> 3, 0, 255));
        }
        // Hands this line's unfiltered samples to the next odd line; the buffer swapped out is
        // overwritten by the next copy.
        above2.swap(original);
    }
}

bool deinterlaceInPlace(std::uint8_t* const data[], const int linesize[], int pixelFormat,
                        int width, int height) {
    PlaneLayout layout{};
    if (data == nullptr || linesize == nullptr || width <= 0 || height <= 0 ||
        !layoutOf(pixelFormat, &layout))
        return false;
    int widths[3] = {width, ceilShift(width, layout.chromaShiftW), 0};
    widths[2] = widths[1];
    const int chromaHeight = ceilShift(height, layout.chromaShiftH);
    // A separate pass before any filtering, so a bad chroma plane is found while luma is still
    // unchanged. The absolute value lets bottom-up pictures through.
    for (int i = 0; i < layout.planes; ++i)
        if (data[i] == nullptr || widths[i] > std::abs(linesize[i])) return false;
    for (int i = 0; i < layout.planes; ++i)
        deinterlacePlaneInPlace(data[i], linesize[i], widths[i], i == 0 ? height : chromaHeight);
    return true;
}

}  // namespace liveplayer
