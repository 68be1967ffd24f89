/*
 * Checks the player's clock and frame-delay arithmetic against worked numbers, on a virtual clock
 * so that no real time leaks into the results. The first tests drive bare clocks; the rest share a
 * fixture that wires a VideoState's clocks to local serials, write its fields directly, call one
 * synchronisation function and compare the returned value or the changed field. Tables of cases
 * run on one state, so whatever a case does not rewrite carries over to the next.
 */
#include "LiveVideo/player/VideoState.h"

#include <gtest/gtest.h>

#include <cmath>

#include "LiveVideo/player/LivePlayerSync.h"
#include "Platform/Core/Clock.h"

namespace {

TEST(PlayerClock, ReadsNaNUntilSetWithItsQueueSerialThenRunsWithTime) {
    platform::ScopedVirtualClock time;
    int queueSerial = 1;
    Clock c;
    clock_reset(&c, &queueSerial);
    EXPECT_TRUE(std::isnan(clock_read(&c)));
    clock_set(&c, 5.0, 0);
    EXPECT_TRUE(std::isnan(clock_read(&c))) << "serial differs from the queue's";
    clock_set(&c, 5.0, 1);
    time->advance(platform::seconds(0.25));
    EXPECT_NEAR(clock_read(&c), 5.25, 1e-9);
    // Moving the queue's serial on makes the clock stale without touching the clock itself, since
    // it holds a pointer to that serial.
    queueSerial = 2;
    EXPECT_TRUE(std::isnan(clock_read(&c)));
}

TEST(PlayerClock, FollowCopiesOnlyASlaveMoreThanTenSecondsAway) {
    platform::ScopedVirtualClock time;
    struct Case {
        double master, slave;
        bool slaveSet;
        double expected;
    };
    // The limit is exclusive and works both ways: 11.0 is exactly 10 s away and is ignored, while
    // 11.5 and -9.5 are each 10.5 s away and are copied.
    const Case cases[] = {{1.0, 0, false, 1.0},
                          {1.0, 11.0, true, 1.0},
                          {1.0, 11.5, true, 11.5},
                          {1.0, -9.5, true, -9.5}};
    for (const auto& c : cases) {
        Clock master, slave;
        // Pointing a clock at its own serial makes the two match whatever is set, so even -1 below
        // gives a readable clock.
        clock_reset(&master, &master.serial);
        clock_reset(&slave, &slave.serial);
        clock_set(&master, c.master, -1);
        if (c.slaveSet) clock_set(&slave, c.slave, -1);
        clock_follow(&master, &slave);
        EXPECT_DOUBLE_EQ(clock_read(&master), c.expected) << c.slave;
    }
}

struct SyncFixture : ::testing::Test {
    platform::ScopedVirtualClock time;
    VideoState is;
    int audioSerial = 1, videoSerial = 1;
    SyncFixture() {
        clock_reset(&is.vidclk, &videoSerial);
        clock_reset(&is.audclk, &audioSerial);
        clock_reset(&is.extclk, &is.extclk.serial);
        // Skips the first-picture case, which would return a zero delay before the clocks were
        // compared.
        is.first_frame = 0;
    }
    // Pictures `gap` apart, the video clock `diff` ahead of the audio clock.
    void setUp(double gap, double diff, bool audioSet = true) {
        is.frame_last_pts = 10.0;
        is.cur_pic_pts = 10.0 + gap;
        clock_set(&is.vidclk, 100.0 + diff, 1);
        if (audioSet) clock_set(&is.audclk, 100.0, 1);
    }
};

TEST_F(SyncFixture, TargetDelayDecisions) {
    struct Case {
        const char* name;
        double gap, diff;
        bool audioSet;
        double expected;
    };
    const Case cases[] = {
        {"40 ms apart, in sync", 0.04, 0.0, true, 0.04},
        {"video behind: drop to 0", 0.04, -0.05, true, 0.0},
        {"video ahead: doubled", 0.04, 0.05, true, 0.08},
        {"long frame, far ahead: delay plus diff", 0.2, 0.15, true, 0.35},
        {"long frame, slightly ahead: unchanged", 0.2, 0.05, true, 0.2},
        {"no audio clock: unchanged", 0.04, 0.05, false, 0.04},
        {"gap over 2 s counts as a seek", 2.5, 0.0, true, 0.0},
        {"backwards gap counts as a seek", -0.04, 0.0, true, 0.0},
    };
    for (const auto& c : cases) {
        SyncFixture::SetUp();
        // Without this reset the "no audio clock" case would still see the 100.0 set by the case
        // before it.
        clock_reset(&is.audclk, &audioSerial);
        is.frame_last_duration = 0;
        setUp(c.gap, c.diff, c.audioSet);
        EXPECT_NEAR(computeTargetDelay(&is), c.expected, 1e-9) << c.name;
    }
}

TEST_F(SyncFixture, FirstDelayIsZeroAndLargeDelaysAreDropped) {
    is.first_frame = 1;
    setUp(0.04, 0.0);
    EXPECT_EQ(computeTargetDelay(&is), 0.0);
    EXPECT_EQ(is.first_frame, 0);
    is.frame_last_duration = 1.8;
    // The gap stays under the 2 s seek limit and the first call has cleared first_frame, so the
    // zero comes from the upper limit alone.
    setUp(1.8, 1.7);  // 1.8 + 1.7 = 3.5 > 3.0
    EXPECT_EQ(computeTargetDelay(&is), 0.0);
}

TEST_F(SyncFixture, LiveCatchUpFactorByLag) {
    struct Case {
        bool live;
        int queued;
        std::int64_t lag;
        double factor;
    };
    const Case cases[] = {{true, 5, 1000, 1.0}, {true, 5, 1001, 0.9}, {true, 5, 1666, 0.8},
                          {true, 5, 3332, 0.7}, {true, 5, 4998, 0.3}, {false, 5, 4998, 1.0},
                          {true, 2, 4998, 1.0}};
    for (const auto& c : cases) {
        is.is_live = c.live;
        is.latest_decoded_video_pts = 10'000;
        // The lag is received less decoded: 11,666 - 10,000 = 1666 gives 0.04 x 0.8 = 0.032. A lag
        // equal to the default latency_threshold of 1000 changes nothing.
        is.latest_received_video_pts = 10'000 + c.lag;
        EXPECT_DOUBLE_EQ(recomputeTargetDelay(&is, 0.04, c.queued), 0.04 * c.factor) << c.lag;
    }
}

TEST_F(SyncFixture, FrameTimerAndAudioDrop) {
    struct TimerCase {
        double timer, delay, expected;
    };
    // With the time at 10.0, 9.5 + 0.04 is too far behind and snaps to 10.0, 9.95 + 0.04 = 9.99 is
    // kept, and a zero delay leaves the timer alone.
    for (const auto& c :
         {TimerCase{9.5, 0.04, 10.0}, TimerCase{9.95, 0.04, 9.99}, TimerCase{9.5, 0.0, 9.5}}) {
        is.frame_timer = c.timer;
        setFrameTimer(&is, 10.0, c.delay);
        EXPECT_NEAR(is.frame_timer, c.expected, 1e-9);
    }
    is.is_live = 1;
    struct DropCase {
        double videoShrink, audioShrink;
        int bytes;
    };
    // One second is 44100 x 2 channels x 4 bytes = 352800 bytes. A video lead of 1.5 s drops one
    // second's worth, and 0.9 s drops nothing.
    for (const auto& c : {DropCase{0.9, 0, 0}, DropCase{1.5, 0, 352800}, DropCase{2.0, 0.5, 352800},
                          DropCase{0.2, 1.0, 0}}) {
        is.video_shrink = c.videoShrink;
        is.audio_shrink = c.audioShrink;
        EXPECT_EQ(getAudioDropByte(&is, 44100, 2), c.bytes) << c.videoShrink;
    }
    is.audio_shrink = 0;
    setAudioShrinkTime(&is, 352800, 44100, 2);
    EXPECT_DOUBLE_EQ(is.audio_shrink, 1.0);
    setVideoShrinkTime(&is, 0.04, 0.036);
    // The 0.2 is left over from the last drop case, so changing that case changes this sum.
    EXPECT_NEAR(is.video_shrink, 0.2 + 0.004, 1e-12);
}

TEST_F(SyncFixture, AudioClockSubtractsUnplayedBytes) {
    is.audio_clock = 12.0;
    // Must equal audioSerial, or the audio clock would read NaN.
    is.audio_clock_serial = 1;
    setAudioClock(&is, 176400, 44100, 2);  // half a second unplayed
    EXPECT_NEAR(clock_read(&is.audclk), 11.5, 1e-9);
    EXPECT_NEAR(clock_read(&is.extclk), 11.5, 1e-9);
}

}  // namespace
