/*
 * Runs live_stream_info() on FLV bytes served from memory, so no network is involved. MemoryInput
 * feeds the demuxer through a read callback, and each case compares the result and the queue with
 * what its tag order should give. Tests own the queued packets after a success and free them
 * before the input closes. Without the ffmpeg program the tests are skipped.
 */
#include "LiveVideo/media/LiveStreamInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Testing/LivePeers/MediaFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace live {
namespace {

using livepeers::MediaFixture;

// An in-memory FLV behind a custom read-only AVIOContext, opened with the FLV demuxer forced.
struct MemoryInput {
    std::vector<std::uint8_t> bytes;
    // Read position in `bytes`; readSome() moves it forward and nothing rewinds it.
    std::size_t offset = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* context = nullptr;

    static int readSome(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<MemoryInput*>(opaque);
        // The end must be reported as AVERROR_EOF, because libavformat does not take a 0 from a
        // read callback as the end of the input.
        if (self->offset >= self->bytes.size()) return AVERROR_EOF;
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(size),
                                                       self->bytes.size() - self->offset);
        std::memcpy(buffer, self->bytes.data() + self->offset, take);
        self->offset += take;
        return static_cast<int>(take);
    }
    // `this` is handed to the callback, so the object must stay at its address while the input is
    // open.
    explicit MemoryInput(std::vector<std::uint8_t> data) : bytes(std::move(data)) {
        io = avio_alloc_context(static_cast<unsigned char*>(av_malloc(4096)), 4096, 0, this,
                                readSome, nullptr, nullptr);
        context = avformat_alloc_context();
        context->pb = io;
        // avformat_open_input() frees the context when it fails; the null lets the test's
        // ASSERT_NE see the failure.
        if (avformat_open_input(&context, "", av_find_input_format("flv"), nullptr) < 0)
            context = nullptr;
    }
    ~MemoryInput() {
        avformat_close_input(&context);
        // Closing the input leaves a caller-supplied AVIOContext alone, so it is released here.
        // The buffer is taken from `io` because libavformat may have replaced the one allocated in
        // the constructor.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

TEST(LiveStreamInfo, FindsVideoWithoutProbingAndKeepsWhatIsReadFromTheFirstPicturesTimeOn) {
    if (!livepeers::ffmpegAvailable())
        GTEST_SKIP() << "/usr/bin/ffmpeg is missing (package ffmpeg)";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int result;
        std::size_t pending = 1;  // packets kept: the first video packet and the audio from its time on
    };
    // The last case expects a single packet: the audio runs ahead of the key frame, so all of it
    // is older than the first picture and only the video packet remains. The failing case leaves
    // `pending` at its default, which is not looked at.
    const Case cases[] = {
        {"video first", livepeers::mediaFixtureBytes(MediaFixture::flvVideoFirst), 0},
        {"audio stream first", livepeers::mediaFixtureBytes(MediaFixture::flvAudioFirst), 0, 2},
        {"audio frames before any video tag",
         livepeers::writeFlv(livepeers::audioBeforeVideoTags(10)), 0, 10},
        {"no video", livepeers::mediaFixtureBytes(MediaFixture::flvAudioOnly), -1},
        {"audio a second ahead of the first key frame",
         livepeers::writeFlv(livepeers::audioLeadingVideoTags(1000)), 0, 1},
    };
    for (const auto& c : cases) {
        // A fresh input per case, since reading consumes the bytes and adds streams to the
        // context.
        MemoryInput input(c.bytes);
        ASSERT_NE(input.context, nullptr);
        EXPECT_EQ(input.context->nb_streams, 0u) << "FLV streams appear with their first tags";
        std::deque<AVPacket*> pending;
        EXPECT_EQ(live_stream_info(input.context, pending, {}), c.result) << c.name;
        // A failed call must leave nothing to free, so the case ends here.
        if (c.result != 0) {
            EXPECT_TRUE(pending.empty());
            continue;
        }
        ASSERT_FALSE(pending.empty());
        const int video = liveVideoStreamWithCodec(input.context);
        ASSERT_GE(video, 0);
        EXPECT_EQ(input.context->streams[video]->codecpar->codec_id, AV_CODEC_ID_H264);
        EXPECT_EQ(pending.back()->stream_index, video) << "reading stops at the first video packet: " << c.name;
        // Audio is kept only from the first picture's time on.
        const double firstPicture = pending.back()->pts * av_q2d(input.context->streams[video]->time_base);
        // Audio and video may have different time bases, so both sides are compared in seconds.
        for (const AVPacket* packet : pending) {
            const auto* stream = input.context->streams[packet->stream_index];
            EXPECT_GE(packet->pts * av_q2d(stream->time_base), firstPicture) << c.name;
        }
        EXPECT_EQ(pending.size(), c.pending) << c.name;
        // The next demuxer read continues after the pending packets.
        AVPacket* next = av_packet_alloc();
        // This read must succeed, which shows that the function stopped right after the first
        // video packet and did not run on to the end of the input.
        ASSERT_EQ(av_read_frame(input.context, next), 0);
        EXPECT_GE(next->dts, pending.front()->dts);
        av_packet_free(&next);
        for (AVPacket* packet : pending) av_packet_free(&packet);
    }
}

TEST(LiveStreamInfo, GivesUpAtThePacketLimit) {
    if (!livepeers::ffmpegAvailable())
        GTEST_SKIP() << "/usr/bin/ffmpeg is missing (package ffmpeg)";
    MemoryInput input(livepeers::writeFlv(livepeers::audioBeforeVideoTags(10)));
    ASSERT_NE(input.context, nullptr);
    std::deque<AVPacket*> pending;
    LiveStreamInfoLimits limits;
    // Fewer than the 10 audio tags ahead of the video, so the limit is reached before a video
    // packet; with the default of 1000 the same tags succeed in the test above.
    limits.maxPackets = 5;
    EXPECT_EQ(live_stream_info(input.context, pending, limits), -1);
    EXPECT_TRUE(pending.empty());
    for (AVPacket* packet : pending) av_packet_free(&packet);
}

}  // namespace
}  // namespace live
