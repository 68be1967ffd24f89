/*
 * Reads a video's length, rotation and first picture. probeVideo() opens the file, picks a video
 * stream, feeds its packets to the decoder until one frame comes out, converts that frame to RGBA
 * and turns it upright. Each stage can end the probe through fail(), which gives the reason and an
 * empty result. The FFmpeg objects sit in owning handles, so an early return frees whatever was
 * opened.
 */
#include "Platform/Media/VideoProbe.h"

#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Platform/Media/FfmpegHandles.h"

namespace platform::media {
namespace {

// Used both to round up the row length and as spare room after the last row.
constexpr int kScaleAlignment = 64;

struct ScaleCloser {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// Lets a caller set the reason and return the empty optional in one statement; the error pointer
// may be null.
std::nullopt_t fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return std::nullopt;
}

// Clockwise degrees that make the decoded picture look as the track asks.
int clockwiseRotation(const AVStream* stream) {
    std::size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit values; anything shorter is ignored rather than read past
    // its end.
    if (matrix == nullptr || size < 9 * sizeof(std::int32_t)) return 0;
    double counterClockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(counterClockwise)) return 0;
    // FFmpeg reports the angle counter-clockwise, so the sign is flipped, and the result is
    // rounded to the nearest quarter turn.
    long quarter = std::lround(-counterClockwise / 90.0);
    // The remainder of a negative number is negative in C++, so 4 is added before the second one.
    // A reported -90 gives quarter 1 and 90 degrees; a reported 90 gives quarter -1, then 3, and
    // 270 degrees.
    return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

// Turns a tightly packed RGBA picture clockwise by 0, 90, 180 or 270 degrees; any other value
// would be handled as 270. Each source pixel is copied to its new place. For a 4x2 picture turned
// by 90 the output is 2x4, and the top-left pixel (0, 0) lands at (1, 0), the top-right corner.
std::vector<std::uint8_t> rotate(std::vector<std::uint8_t> rgba, int width, int height,
                                 int degrees, int& outWidth, int& outHeight) {
    outWidth = (degrees == 90 || degrees == 270) ? height : width;
    outHeight = (degrees == 90 || degrees == 270) ? width : height;
    if (degrees == 0) return rgba;
    std::vector<std::uint8_t> out(rgba.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int nx = x, ny = y;
            if (degrees == 90) {
                nx = height - 1 - y;
                ny = x;
            } else if (degrees == 180) {
                nx = width - 1 - x;
                ny = height - 1 - y;
            } else {  // 270
                nx = y;
                ny = width - 1 - x;
            }
            const std::uint8_t* from = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            std::uint8_t* to = &out[(static_cast<std::size_t>(ny) * outWidth + nx) * 4];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = from[3];
        }
    }
    return out;
}

// The containers videos are recorded and sent in.
constexpr const char* kVideoFormats = "avi,flv,matroska,mov,mpegts";

}  // namespace

std::optional<VideoProbeResult> probeVideo(const std::string& path, std::string* error) {
    FormatHandle format = openLocalMediaFile(path, kVideoFormats);
    if (!format) return fail(error, "cannot open " + path);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        return fail(error, "no stream information");
    }
    const AVCodec* decoder = nullptr;
    // The two -1 values leave the choice of stream to FFmpeg, which also returns a decoder for it.
    int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || decoder == nullptr) {
        return fail(error, "no video stream");
    }
    AVStream* stream = format->streams[streamIndex];
    CodecHandle codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return fail(error, "cannot open the decoder");
    }

    VideoProbeResult result;
    // The container's duration is in microseconds, so 2,000,000 is 2 s. Only when it is unknown or
    // not positive is the stream's own used, counted in its time base. With neither, the field
    // keeps its initial value.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        result.durationSeconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        result.durationSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    result.rotationDegrees = clockwiseRotation(stream);

    PacketHandle packet(av_packet_alloc());
    FrameHandle frame(av_frame_alloc());
    bool decoded = false;
    bool draining = false;
    // One packet may yield no picture yet, so the loop alternates between feeding the decoder and
    // asking it for a frame.
    while (!decoded) {
        if (!draining) {
            int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                draining = true;
                // A null packet tells the decoder that no more input follows, so it gives up
                // pictures it was holding back. The end of the file and a read error are treated
                // alike.
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                if (packet->stream_index == streamIndex) avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) {
            decoded = true;
        } else if (received == AVERROR_EOF || draining) {
            // While packets remain, a failed receive just means reading on; once draining, no
            // further input can help.
            break;
        }
    }
    if (!decoded || frame->width <= 0 || frame->height <= 0) {
        return fail(error, "no picture decoded");
    }

    int width = frame->width;
    int height = frame->height;
    std::unique_ptr<SwsContext, ScaleCloser> scaler(
        sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                       AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) {
        return fail(error, "cannot convert the picture");
    }
    // The scaler writes whole vector blocks, past the end of a row that is not a multiple of
    // them: it gets aligned, padded rows, and the picture is copied out tight.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // A picture 50 pixels wide has rows of 200 bytes, which are padded to 256.
    const int stride = FFALIGN(width * 4, kScaleAlignment);
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(stride) * height + kScaleAlignment);
    std::uint8_t* planes[4] = {scaled.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides);
    std::vector<std::uint8_t> rgba(rowBytes * height);
    for (int y = 0; y < height; ++y) {
        // Copies only the real pixels of each row and drops the padding, because rotate() expects
        // rows without gaps.
        std::memcpy(&rgba[y * rowBytes], &scaled[static_cast<std::size_t>(y) * stride], rowBytes);
    }

    int outWidth = width, outHeight = height;
    // The picture is turned here, so firstFrame is already upright and rotationDegrees must not be
    // applied to it again. Its width and height are swapped for 90 and 270 degrees.
    auto turned = rotate(std::move(rgba), width, height, result.rotationDegrees, outWidth, outHeight);
    result.firstFrame = Image::fromPixels(outWidth, outHeight, std::move(turned));
    if (result.firstFrame.isEmpty()) {
        return fail(error, "cannot convert the picture");
    }
    return result;
}

}  // namespace platform::media
