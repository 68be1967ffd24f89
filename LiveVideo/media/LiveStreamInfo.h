#pragma once

#include <deque>

struct AVFormatContext;
struct AVPacket;

namespace live {

// How long the fast stream information may read before giving up on a video stream.
struct LiveStreamInfoLimits {
    int maxPackets = 1000;
    double maxSeconds = 10.0;
};

// Stream information for a live FLV input without probing: reads packets until the input has
// a video stream whose codec is known and its first packet (the FLV demuxer makes streams as their first tags
// arrive, and servers often send audio before the first video key frame). The packets read
// are appended to `pending` for the read loop to hand out first, except audio older than the
// first video packet, which is dropped; nothing is decoded.
// Answers 0, or -1 when no video appeared within the limits, the read failed or the input's
// interrupt callback fired (then `pending` is emptied).
int live_stream_info(AVFormatContext* context, std::deque<AVPacket*>& pending,
                     const LiveStreamInfoLimits& limits = {});

// The index of the last video stream with a known codec, or -1.
int liveVideoStreamWithCodec(const AVFormatContext* context);

}  // namespace live
