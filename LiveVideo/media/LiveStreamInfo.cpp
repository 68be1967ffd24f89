#include "LiveVideo/media/LiveStreamInfo.h"

#include "LiveVideo/media/LiveClock.h"
#include "LiveVideo/media/LiveLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace live {
namespace {

void drop(std::deque<AVPacket*>& pending) {
    for (AVPacket* packet : pending) av_packet_free(&packet);
    pending.clear();
}

}  // namespace

int liveVideoStreamWithCodec(const AVFormatContext* context) {
    int found = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
            parameters->codec_id != AV_CODEC_ID_NONE) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

int live_stream_info(AVFormatContext* context, std::deque<AVPacket*>& pending,
                     const LiveStreamInfoLimits& limits) {
    if (context->pb != nullptr) {
        liveLog().debug("Before avformat_find_stream_info() pos: {} bytes read:{}",
                      avio_tell(context->pb), context->pb->bytes_read);
    }
    const double started = monotonicSeconds();
    int packets = 0;
    for (;;) {
        if (liveVideoStreamWithCodec(context) >= 0 && packets > 0) break;
        if (packets >= limits.maxPackets || monotonicSeconds() - started > limits.maxSeconds ||
            (context->interrupt_callback.callback != nullptr &&
             context->interrupt_callback.callback(context->interrupt_callback.opaque))) {
            liveLog().error("get video codec id failed, metadata not right");
            drop(pending);
            return -1;
        }
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr) {
            drop(pending);
            return -1;
        }
        const int rc = av_read_frame(context, packet);
        if (rc == AVERROR(EAGAIN)) {
            av_packet_free(&packet);
            continue;
        }
        if (rc < 0) {
            av_packet_free(&packet);
            liveLog().error("read frame internal failed, get metadata failed. ret[{}]", rc);
            drop(pending);
            return -1;
        }
        pending.push_back(packet);
        ++packets;
    }
    liveLog().info("get metadata success, use time[{:f}]", monotonicSeconds() - started);
    return 0;
}

}  // namespace live
