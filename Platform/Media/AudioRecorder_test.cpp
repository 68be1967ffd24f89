/*
 * Tests the recorder against generated microphones, with a virtual clock in place of real time:
 * moving the clock by hand makes the sound arrive, so recording 1.5 seconds takes no real wait.
 * Each test installs a microphone, or none, through a scoped object before it makes the recorder.
 * It then checks the recorder's state and, where sound was recorded, the WAV file at the fixture's
 * path.
 */
#include "Platform/Media/AudioRecorder.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Media/WavFile.h"

namespace {

using namespace platform::media;

struct RecorderTest : ::testing::Test {
    platform::ScopedAppRoot root;
    platform::ScopedVirtualClock clock;
    std::string path = platform::AppFolders::temporary() + "/rec";
    PcmFormat format{.sampleRate = 11025, .channels = 2};
};

TEST_F(RecorderTest, RecordsWhatTheMicrophoneHearsForAsLongAsTheClockRuns) {
    // Sample values count the frames, upwards on the left and downwards on the right, so the bytes
    // in the file show which frame and channel they came from.
    ScopedAudioInput microphone(std::make_shared<GeneratedAudioInput>(
        [](std::uint64_t frame, std::uint32_t channel, std::uint32_t) { return static_cast<std::int16_t>(channel ? -frame : frame); }));
    AudioRecorder recorder(path, format);
    ASSERT_TRUE(recorder.prepareToRecord());
    ASSERT_TRUE(recorder.record());
    EXPECT_TRUE(recorder.isRecording());
    clock->advance(platform::seconds(1.5));
    EXPECT_NEAR(recorder.currentTime(), 1.5, 0.03);
    EXPECT_GT(recorder.peakPower(0), -160.0f);
    EXPECT_TRUE(recorder.stop());
    EXPECT_FALSE(recorder.isRecording());

    const auto layout = readWavLayout(path);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->frames(), 16537u);  // 1.5 s of 11,025 frames, to the last whole frame
    const auto bytes = platform::files::readFile(path);
    ASSERT_TRUE(bytes);
    // Frame 2: left 2, right -2.
    const auto* frame2 = reinterpret_cast<const std::uint8_t*>(bytes->data()) + layout->dataOffset + 8;
    // A frame is two channels of two bytes, so frame 2 starts 8 bytes into the data. Samples are
    // little-endian: -2 is 0xFFFE, stored as FE, FF.
    EXPECT_EQ(frame2[0], 2);
    EXPECT_EQ(frame2[2], 0xFE);
    EXPECT_EQ(frame2[3], 0xFF);
}

TEST_F(RecorderTest, WithoutAMicrophoneRecordFailsWithAReason) {
    ScopedAudioInput none(nullptr);
    AudioRecorder recorder(path, format);
    EXPECT_FALSE(recorder.record());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.lastError().empty());
    recorder.stop();  // harmless
}

TEST_F(RecorderTest, AnUnwritableFileFailsBeforeTheMicrophoneOpens) {
    auto microphone = GeneratedAudioInput::tone(440, 0.5);
    ScopedAudioInput installed(microphone);
    AudioRecorder recorder("/nonexistent-folder/rec", format);
    EXPECT_FALSE(recorder.prepareToRecord());
    EXPECT_FALSE(recorder.record());
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(RecorderTest, StoppedRecordingHearsNothingMore) {
    ScopedAudioInput microphone(GeneratedAudioInput::tone(440, 0.5));
    AudioRecorder recorder(path, format);
    ASSERT_TRUE(recorder.record());
    clock->advance(platform::seconds(0.2));
    recorder.stop();
    // The second that passes after stop() must add nothing: 0.2 s at 11,025 frames a second is
    // exactly 2,205 frames.
    clock->advance(platform::seconds(1));
    const auto layout = readWavLayout(path);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->frames(), 2205u);
}

}  // namespace
