// Runs outside FLV bytes through the live input path: a custom read-only AVIOContext whose
// reads are split as the input says, the forced FLV demuxer, the fast stream information
// and the first packets of the read loop.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

#include "LiveVideo/media/LiveLog.h"

#include "LiveVideo/media/LiveStreamInfo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
    unsigned step;
};

int readSome(void* opaque, std::uint8_t* buffer, int capacity) {
    auto* source = static_cast<Source*>(opaque);
    if (source->offset >= source->size) return AVERROR_EOF;
    source->step = source->step * 1103515245u + 12345u;
    std::size_t take = 1 + (source->step >> 16) % 4096;
    take = std::min<std::size_t>(
        {take, static_cast<std::size_t>(capacity), source->size - source->offset});
    std::memcpy(buffer, source->data + source->offset, take);
    source->offset += take;
    return static_cast<int>(take);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    liveLog().setLevel(platform::log::Level::off);
    if (size < 1) return 0;
    Source source{data + 1, size - 1, 0, data[0]};
    auto* buffer = static_cast<unsigned char*>(av_malloc(4096));
    AVIOContext* io = avio_alloc_context(buffer, 4096, 0, &source, readSome, nullptr, nullptr);
    AVFormatContext* context = avformat_alloc_context();
    context->pb = io;
    context->probesize = 4096;
    if (avformat_open_input(&context, "", av_find_input_format("flv"), nullptr) == 0) {
        std::deque<AVPacket*> pending;
        live::LiveStreamInfoLimits limits;
        limits.maxPackets = 64;
        limits.maxSeconds = 2.0;
        live::live_stream_info(context, pending, limits);
        for (AVPacket* packet : pending) av_packet_free(&packet);
        AVPacket* packet = av_packet_alloc();
        for (int i = 0; i < 64 && av_read_frame(context, packet) >= 0; ++i) av_packet_unref(packet);
        av_packet_free(&packet);
        avformat_close_input(&context);
    } else {
        avformat_free_context(context);  // a failed open already freed it; this is a no-op then
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 0;
}
