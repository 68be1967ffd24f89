/*
 * Reads packets from an opened input until a video stream with a known codec exists and a video
 * packet has been read, queueing everything read on the way. The caller owns the queued packets
 * after success and must hand them out before reading on, since the demuxer has already moved past
 * them. Once the loop succeeds, audio older than the first picture is removed from the queue.
 * Failure paths free the whole queue, including packets the caller had put there before.
 */
#include "LiveVideo/media/LiveStreamInfo.h"

#include <algorithm>
#include <cstdint>

#include "LiveVideo/media/LiveClock.h"
#include "LiveVideo/media/LiveLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace live {
namespace {

void drop(std::deque<AVPacket*>& pending) {
    // av_packet_free() nulls only the loop's copy of the pointer, so the deque holds dangling
    // pointers until clear().
    for (AVPacket* packet : pending) av_packet_free(&packet);
    pending.clear();
}

// Streams may count in different units, so times are compared in seconds. The presentation time is
// preferred, then the decoding time; a packet with neither counts as 0.
double secondsOf(const AVFormatContext* context, const AVPacket* packet) {
    const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time == AV_NOPTS_VALUE) return 0;
    return static_cast<double>(time) * av_q2d(context->streams[packet->stream_index]->time_base);
}

// A server without a key-frame cache sends audio at once and video only from the next key
// frame. With audio as the master clock, audio kept from before the first picture would hold
// every picture back by that much for good: it goes.
void dropAudioBeforeFirstVideo(const AVFormatContext* context, std::deque<AVPacket*>& pending) {
    auto typeOf = [&](const AVPacket* packet) {
        return context->streams[packet->stream_index]->codecpar->codec_type;
    };
    const auto video = std::find_if(pending.begin(), pending.end(),
                                    [&](const AVPacket* p) { return typeOf(p) == AVMEDIA_TYPE_VIDEO; });
    if (video == pending.end()) return;
    const double firstPicture = secondsOf(context, *video);
    std::size_t dropped = 0;
    // The predicate frees the packet and erase_if() then removes its slot, so each dropped packet
    // is released once. Audio at exactly the first picture's time stays.
    std::erase_if(pending, [&](AVPacket* packet) {
        if (typeOf(packet) != AVMEDIA_TYPE_AUDIO || secondsOf(context, packet) >= firstPicture) return false;
        av_packet_free(&packet);
        ++dropped;
        return true;
    });
    if (dropped > 0) liveLog().info("dropped {} audio packets older than the first picture", dropped);
}

}  // namespace

int liveVideoStreamWithCodec(const AVFormatContext* context) {
    int found = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
            parameters->codec_id != AV_CODEC_ID_NONE) {
            // No break here: a later match replaces an earlier one.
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
    // Until the first video packet, not only its stream: its time tells which audio is too old.
    bool videoRead = false;
    for (;;) {
        // Success is tested before the limits, so a video packet that arrives as the last one
        // allowed still counts.
        if (videoRead && liveVideoStreamWithCodec(context) >= 0) break;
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
            // A retry does not count as a packet; the time limit and the interrupt callback still
            // end the loop.
            av_packet_free(&packet);
            continue;
        }
        if (rc < 0) {
            av_packet_free(&packet);
            liveLog().error("read frame internal failed, get metadata failed. ret[{}]", rc);
            drop(pending);
            return -1;
        }
        videoRead = videoRead || context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // From here the queue owns the packet, and drop() or the caller has to free it.
        pending.push_back(packet);
        ++packets;
    }
    dropAudioBeforeFirstVideo(context, pending);
    liveLog().info("get metadata success, use time[{:f}]", monotonicSeconds() - started);
    return 0;
}

}  // namespace live
