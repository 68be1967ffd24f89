#include "LiveVideo/player/LiveAudioFeed.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>

namespace {

// Frames of consecutive sample values, a drop the test sets, and every report kept.
struct ScriptedSource : LiveAudioSource {
    std::deque<std::shared_ptr<LiveAudioFrame>> frames;
    int drop = 0;
    std::vector<std::int64_t> clocks;
    std::vector<int> shrinks;
    float nextValue = 1;

    void addFrame(std::size_t samples) {
        auto frame = std::make_shared<LiveAudioFrame>();
        frame->samples.resize(samples);
        std::iota(frame->samples.begin(), frame->samples.end(), nextValue);
        nextValue += static_cast<float>(samples);
        frames.push_back(frame);
    }
    std::shared_ptr<LiveAudioFrame> getAudioFrame() override {
        if (frames.empty()) return nullptr;
        auto frame = frames.front();
        frames.pop_front();
        return frame;
    }
    int getAudioDropByte() const override { return drop; }
    void setAudioClock(std::int64_t bytesLeft) override { clocks.push_back(bytesLeft); }
    void setAudioShrinkTime(int bytes) override { shrinks.push_back(bytes); }
    int getVideoQueueSize() const override { return 0; }
    int getAudioQueueSize() const override { return static_cast<int>(frames.size()); }
};

std::vector<float> fill(LiveAudioFeed& feed, LiveAudioSource& source, std::uint32_t frames,
                        bool buffering = false) {
    std::vector<float> out(frames * 2, -99.0f);
    feed.fill(source, out.data(), frames, 2, buffering);
    return out;
}

std::vector<float> range(float first, std::size_t count) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

TEST(LiveAudioFeed, CopiesFramesAcrossRequestsAndReportsWhatIsLeft) {
    LiveAudioFeed feed;
    ScriptedSource source;
    source.addFrame(6);  // 3 stereo frames
    source.addFrame(6);
    EXPECT_EQ(fill(feed, source, 2), range(1, 4));
    EXPECT_EQ(fill(feed, source, 2), range(5, 4));  // the rest of frame one, then frame two
    EXPECT_EQ(source.clocks, (std::vector<std::int64_t>{8, 0, 16}));
    EXPECT_EQ(source.shrinks, (std::vector<int>{0, 0, 0}));
    // No more audio: silence for the rest of the request.
    EXPECT_EQ(fill(feed, source, 3), (std::vector<float>{9, 10, 11, 12, 0, 0}));
}

TEST(LiveAudioFeed, BufferingPlaysSilenceAndTakesNothing) {
    LiveAudioFeed feed;
    ScriptedSource source;
    source.addFrame(8);
    EXPECT_EQ(fill(feed, source, 4, true), std::vector<float>(8, 0.0f));
    EXPECT_EQ(source.frames.size(), 1u);
    EXPECT_TRUE(source.clocks.empty());
}

TEST(LiveAudioFeed, DropsAreCappedAndAppliedOncePerFrame) {
    LiveAudioFeed feed;
    ScriptedSource source;
    source.addFrame(2048);  // 8,192 bytes
    source.addFrame(2048);
    source.drop = 6000;  // capped at 4,096 bytes = 1,024 samples
    EXPECT_EQ(fill(feed, source, 2), range(1025, 4));
    EXPECT_EQ(fill(feed, source, 2), range(1029, 4));  // no second drop in the same frame
    EXPECT_EQ(source.shrinks, (std::vector<int>{4096, 4096}));
    source.drop = 0;
    EXPECT_EQ(fill(feed, source, 510), range(1033, 1020));  // to the end of frame one
    source.drop = 8;  // the next frame may be dropped again
    EXPECT_EQ(fill(feed, source, 1), range(2055, 2));
}

TEST(LiveAudioFeed, ADropPastTheFrameEndReportsOnlyTheBytesInside) {
    LiveAudioFeed feed;
    ScriptedSource source;
    source.addFrame(4);  // 16 bytes
    source.addFrame(4);
    source.drop = 24;
    // Frame one is dropped whole (16 bytes reported), frame two loses its first 24 bytes... of
    // which it has only 16, and the request ends in silence.
    EXPECT_EQ(fill(feed, source, 2), (std::vector<float>(4, 0.0f)));
    EXPECT_EQ(source.shrinks, (std::vector<int>{16, 16}));
    EXPECT_EQ(source.clocks, (std::vector<std::int64_t>{0, 0}));
}

TEST(LiveAudioFeed, DropsKeepWholeFramesAndNeverWritePastTheRequest) {
    // Three channels: 12-byte frames. A 4,096-byte drop is not a whole number of them.
    LiveAudioFeed feed;
    ScriptedSource source;
    source.addFrame(3 * 400);
    source.drop = 4096;
    std::vector<float> out(3 * 4 + 1, -99.0f);
    feed.fill(source, out.data(), 4, 3, false);
    const float first = 1 + 4092 / 4;  // dropped 341 whole frames = 4,092 bytes
    EXPECT_EQ(std::vector<float>(out.begin(), out.end() - 1), range(first, 12));
    EXPECT_EQ(out.back(), -99.0f);
    EXPECT_EQ(source.shrinks.front(), 4092);
}

TEST(LiveAudioFeed, ResetDropsTheCurrentFrame) {
    LiveAudioFeed feed;
    ScriptedSource source;
    source.addFrame(8);
    source.addFrame(8);
    EXPECT_EQ(fill(feed, source, 1), range(1, 2));
    feed.reset();
    EXPECT_EQ(fill(feed, source, 1), range(9, 2));
}

}  // namespace
