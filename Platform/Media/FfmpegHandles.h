#pragma once
// Owning handles of the FFmpeg objects the media readers open, each freed by its own call.

#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace platform::media {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

using FormatHandle = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecHandle = std::unique_ptr<AVCodecContext, CodecCloser>;
using FrameHandle = std::unique_ptr<AVFrame, FrameCloser>;
using PacketHandle = std::unique_ptr<AVPacket, PacketCloser>;

// The largest single block FFmpeg may allocate in this process, far above any frame or buffer it
// needs: readers size some blocks by a header's own field (a WAV's LIST chunk, say), so a few
// received bytes otherwise make them allocate and clear gigabytes before they find the file short.
inline constexpr std::size_t kLargestFfmpegAllocation = 64u << 20;

// Opens a file on this device as nothing but itself: only the file protocol and only the given
// container formats, so a received file that is really a playlist or a concatenation list cannot
// make the reader open other files or addresses. Null when it cannot be opened.
inline FormatHandle openLocalMediaFile(const std::string& path, const char* formats) {
    static std::once_flag limited;
    std::call_once(limited, [] { av_max_alloc(kLargestFfmpegAllocation); });
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", formats, 0);
    AVFormatContext* context = nullptr;
    const int rc = avformat_open_input(&context, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    return FormatHandle(rc < 0 ? nullptr : context);
}

}  // namespace platform::media
