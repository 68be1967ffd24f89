/*
 * Checks the deinterlacing filter at three levels: single planes against results worked out by
 * hand, whole pictures in each supported format or with bad arguments, and pictures that come out
 * of the live decoder. The first two build small planes of constant lines, run the filter on them
 * and read the rows back in picture order. The last encodes an interlaced clip with the ffmpeg
 * program, decodes it on a background queue and measures how much neighbouring lines differ with
 * the filter on and then off.
 */
#include "LiveVideo/player/Deinterlace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/LivePeers/MediaFixtures.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

namespace {

using Rows = std::vector<std::vector<int>>;
constexpr int B = 235, D = 16;       // bright and dark lines
constexpr std::uint8_t kPad = 0x5A;  // bytes past a row's width

// One value fills a whole row, so each expected result is a single five-tap sum per line.
Rows flatRows(std::vector<int> perRow, int width) {
    Rows rows;
    for (int v : perRow) rows.emplace_back(static_cast<std::size_t>(width), v);
    return rows;
}

// A plane with `pad` bytes of padding after each row; a negative line size stores the rows
// bottom-up, as a flipped picture does.
struct Plane {
    Plane(const Rows& rows, int pad, bool bottomUp)
        : width(rows.empty() ? 0 : static_cast<int>(rows[0].size())),
          height(static_cast<int>(rows.size())),
          stride(width + pad),
          bytes(static_cast<std::size_t>(stride) * std::max(height, 1), kPad) {
        // With 5 rows of width 5 and 3 bytes of padding the stride is 8: bottom-up, row 0 starts
        // at byte 32 and row 4 at byte 0. Stepping by the signed line size then reaches the rows
        // in picture order either way.
        linesize = bottomUp ? -stride : stride;
        first = bottomUp ? bytes.data() + static_cast<std::ptrdiff_t>(height - 1) * stride
                         : bytes.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) row(y)[x] = static_cast<std::uint8_t>(rows[y][x]);
    }
    std::uint8_t* row(int y) { return first + static_cast<std::ptrdiff_t>(y) * linesize; }
    Rows rows() {
        Rows out;
        for (int y = 0; y < height; ++y) out.emplace_back(row(y), row(y) + width);
        return out;
    }
    bool paddingIntact() {
        for (int y = 0; y < height; ++y)
            for (int x = width; x < stride; ++x)
                if (row(y)[x] != kPad) return false;
        return true;
    }
    // Declaration order matters: the constructor derives height's neighbour `stride` from `width`,
    // and the size of `bytes` from both `stride` and `height`, so these must be initialised first.
    int width, height, stride, linesize = 0;
    std::vector<std::uint8_t> bytes;
    // Points into the heap storage of `bytes`. Moving a Plane, as a growing vector does, keeps it
    // valid; a copy would still point at the source's storage.
    std::uint8_t* first = nullptr;
};

TEST(DeinterlaceTest, PlaneFilterByCase) {
    struct Case {
        const char* name;
        Rows in, expected;
    };
    const Case cases[] = {
        // Inside, an odd dark line between bright ones becomes bright; the top line of the
        // filter repeats line 0 and the bottom one repeats itself.
        {"alternating lines become smooth", flatRows({B, D, B, D, B, D, B, D}, 5),
         flatRows({B, 208, B, B, B, B, B, 126}, 5)},
        {"odd height ends on a kept line", flatRows({B, D, B, D, B}, 3),
         flatRows({B, 208, B, 208, B}, 3)},
        {"flat plane is unchanged", flatRows({100, 100, 100, 100, 100}, 3),
         flatRows({100, 100, 100, 100, 100}, 3)},
        {"overshoot clamps to 255", flatRows({0, 0, 255, 255, 255, 0}, 2),
         flatRows({0, 96, 255, 255, 255, 96}, 2)},
        {"undershoot clamps to 0", flatRows({0, 255, 0, 0, 0, 255, 0}, 2),
         flatRows({0, 64, 0, 0, 0, 64, 0}, 2)},
        {"two lines", flatRows({B, D}, 4), flatRows({B, 98}, 4)},
        {"one line is left alone", flatRows({D}, 4), flatRows({D}, 4)},
        {"columns are independent", Rows{{B, 100}, {D, 100}, {B, 100}, {D, 100}},
         Rows{{B, 100}, {208, 100}, {B, 100}, {126, 100}}},
    };
    for (const auto& c : cases) {
        for (const bool bottomUp : {false, true}) {
            // Built anew for each direction because the filter overwrites its input. Both
            // directions share one expected result, as lines are counted from the top of the
            // picture, not by address.
            Plane plane(c.in, 3, bottomUp);
            liveplayer::deinterlacePlaneInPlace(plane.first, plane.linesize, plane.width,
                                                plane.height);
            EXPECT_EQ(plane.rows(), c.expected) << c.name << (bottomUp ? " (bottom-up)" : "");
            EXPECT_TRUE(plane.paddingIntact()) << c.name;
        }
    }
}

Rows alternating(int width, int height) {
    Rows rows;
    for (int y = 0; y < height; ++y)
        rows.emplace_back(static_cast<std::size_t>(width), y % 2 ? D : B);
    return rows;
}

TEST(DeinterlaceTest, PicturePlanesFollowTheFormatsLayout) {
    struct Case {
        const char* name;
        int format;
        int planes, chromaWidth, chromaHeight;  // for a 7x5 picture, sizes rounded up
    };
    const Case cases[] = {
        {"4:2:0", AV_PIX_FMT_YUV420P, 3, 4, 3}, {"4:2:0 full range", AV_PIX_FMT_YUVJ420P, 3, 4, 3},
        {"4:2:2", AV_PIX_FMT_YUV422P, 3, 4, 5}, {"4:2:2 full range", AV_PIX_FMT_YUVJ422P, 3, 4, 5},
        {"4:4:4", AV_PIX_FMT_YUV444P, 3, 7, 5}, {"4:4:4 full range", AV_PIX_FMT_YUVJ444P, 3, 7, 5},
        {"4:1:1", AV_PIX_FMT_YUV411P, 3, 2, 5}, {"gray", AV_PIX_FMT_GRAY8, 1, 0, 0},
    };
    // Odd sizes make the rounding visible: a chroma width of 7 / 2 cut down to 3 would leave the
    // fourth column unfiltered, with its dark samples still in place.
    const int width = 7, height = 5;
    for (const auto& c : cases) {
        std::vector<Plane> planes;
        planes.emplace_back(alternating(width, height), 2, false);
        // Gray gets two small filler planes so that the arrays below can be built the same way for
        // each format.
        for (int i = 1; i < 3; ++i)
            planes.emplace_back(
                i < c.planes ? alternating(c.chromaWidth, c.chromaHeight) : alternating(2, 2), 2,
                false);
        std::uint8_t* data[3] = {planes[0].first, planes[1].first, planes[2].first};
        const int linesize[3] = {planes[0].linesize, planes[1].linesize, planes[2].linesize};
        if (c.planes == 1) data[1] = data[2] = nullptr;  // gray has no chroma planes
        ASSERT_TRUE(liveplayer::deinterlaceInPlace(data, linesize, c.format, width, height))
            << c.name;
        // Filtered odd lines come out as 208 in the five-line planes and 180 in the three-line
        // chroma of 4:2:0, and even lines hold 235. A 16 anywhere therefore means a sample was
        // missed.
        for (int i = 0; i < c.planes; ++i) {
            Plane& plane = planes[i];
            // Every odd line of the plane, up to its last column, was filtered; even lines stay.
            for (int y = 0; y < plane.height; ++y)
                for (int x = 0; x < plane.width; ++x)
                    EXPECT_NE(plane.row(y)[x], D)
                        << c.name << " plane " << i << " y " << y << " x " << x;
            EXPECT_TRUE(plane.paddingIntact()) << c.name << " plane " << i;
        }
    }
}

TEST(DeinterlaceTest, UnsupportedOrInvalidPicturesReportFailureAndStayUnchanged) {
    struct Case {
        const char* name;
        int format, width, height;
        // Passes a null third plane while luma and the first chroma plane stay valid, so unchanged
        // luma shows that the planes are checked before filtering starts.
        bool dropChroma;
    };
    const Case cases[] = {
        {"packed RGB", AV_PIX_FMT_RGB24, 8, 4, false},
        {"semi-planar 4:2:0", AV_PIX_FMT_NV12, 8, 4, false},
        {"10-bit 4:2:0", AV_PIX_FMT_YUV420P10LE, 8, 4, false},
        {"no format", AV_PIX_FMT_NONE, 8, 4, false},
        {"width 0", AV_PIX_FMT_YUV420P, 0, 4, false},
        {"height 0", AV_PIX_FMT_YUV420P, 8, 0, false},
        {"wider than a line", AV_PIX_FMT_YUV420P, 12, 4, false},
        {"missing chroma plane", AV_PIX_FMT_YUV420P, 8, 4, true},
    };
    for (const auto& c : cases) {
        // Luma lines are 10 bytes long, so a width of 12 does not fit; the chroma lines have no
        // padding and fit a width of 8 exactly.
        Plane luma(alternating(8, 4), 2, false), cb(alternating(4, 2), 0, false),
            cr(alternating(4, 2), 0, false);
        std::uint8_t* data[3] = {luma.first, cb.first, c.dropChroma ? nullptr : cr.first};
        const int linesize[3] = {luma.linesize, cb.linesize, cr.linesize};
        EXPECT_FALSE(liveplayer::deinterlaceInPlace(data, linesize, c.format, c.width, c.height))
            << c.name;
        EXPECT_EQ(luma.rows(), alternating(8, 4)) << c.name;
        EXPECT_EQ(cb.rows(), alternating(4, 2)) << c.name;
    }
    EXPECT_FALSE(liveplayer::deinterlaceInPlace(nullptr, nullptr, AV_PIX_FMT_YUV420P, 8, 4));
}

// Mean absolute difference between neighbouring lines, away from the top and bottom lines.
double lineContrast(const LiveVideoFrameYUV& frame) {
    const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
    double sum = 0;
    int n = 0;
    // Skips two lines at each end, where the filter repeats border lines and gives other values
    // than inside. Pictures under 6 lines leave nothing to compare and yield 0.
    for (int y = 2; y + 3 < h; ++y)
        for (int x = 0; x < w; ++x, ++n)
            sum += std::abs(frame.luma[y * w + x] - frame.luma[(y + 1) * w + x]);
    return n ? sum / n : 0;
}

TEST(DeinterlaceTest, DecoderFiltersInterlacedPicturesUnlessDisabled) {
    av_log_set_level(AV_LOG_ERROR);
    if (!livepeers::ffmpegAvailable())
        GTEST_SKIP() << "/usr/bin/ffmpeg is missing (package ffmpeg)";
    // Interlaced low-delay MPEG-2 of a still picture of alternating lines: each field is flat, so
    // the lines survive coding; later pictures are predicted from the first one.
    const std::string path =
        (std::filesystem::path(testing::TempDir()) / "deinterlace-fixture.ts").string();
    const std::string command =
        "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i "
        "\"nullsrc=s=64x48:r=25:d=0.4,geq=lum='if(mod(Y,2),16,235)':cb=128:cr=128,format=yuv420p\" "
        "-an -c:v mpeg2video -flags +ildct+ilme+low_delay -top 1 -bf 0 -g 100 -q:v 2 \"" +
        path + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    LivePlayerDecoder decoder;
    ASSERT_TRUE(decoder.openFile(path, nullptr));
    ASSERT_TRUE(decoder.setupVideoFrameFormat(1));
    // Shared with the task by value, so the flag lives as long as either side uses it.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto network = platform::DispatchQueue::create("NetWork");
    network->async([&decoder, finished] {
        decoder.decodeFrames(0);
        *finished = true;
    });
    // Gives the next picture, or null when decoding has ended with an empty queue, ten seconds
    // pass or the frame is not YUV.
    auto next = [&]() -> std::shared_ptr<LiveVideoFrameYUV> {
        std::shared_ptr<LiveVideoFrame> frame;
        platform::pumpUntil(
            [&] {
                if (decoder.getVideoQueueSize() > 0) frame = decoder.getVideoFrame();
                // `finished` is read before the queue size: a picture queued just before the task
                // ended keeps the wait going and is fetched on the next turn.
                return frame != nullptr || (*finished && decoder.getVideoQueueSize() == 0);
            },
            std::chrono::seconds(10));
        return std::dynamic_pointer_cast<LiveVideoFrameYUV>(frame);
    };

    auto filtered = next();
    ASSERT_TRUE(filtered);
    // Unfiltered lines differ by about 219 (235 - 16), while inside the picture the filter turns
    // dark lines into 235 and the difference nearly vanishes. The limits of 20 here and 150 below
    // leave room for coding loss.
    EXPECT_LT(lineContrast(*filtered), 20.0) << "interlaced picture deinterlaced";
    decoder.setDisableDeinterlacing(true);
    // The next pictures are predicted from the first: had the filter written into the
    // decoder's own picture, they would come out smooth too.
    for (int i = 0; i < 3; ++i) {
        auto raw = next();
        ASSERT_TRUE(raw) << i;
        EXPECT_GT(lineContrast(*raw), 150.0) << "picture " << i << " left as decoded";
    }
    // The task uses the decoder by reference, so it has to be stopped and seen to finish before
    // the file is closed.
    decoder.abort();
    ASSERT_TRUE(platform::pumpUntil([&] { return finished->load(); }, std::chrono::seconds(10)));
    decoder.closeFile();
}

}  // namespace
