#include "Platform/Media/AudioPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/WavFile.h"

namespace {

using namespace platform::media;

struct PlayerTest : ::testing::Test {
    platform::ScopedAppRoot root;
    platform::ScopedVirtualClock clock;
    ScopedVirtualAudioDevice device{{.outputChannels = 2, .sampleRate = 8000, .bitsPerChannel = 32}};

    // Stereo 16-bit at 8,000 Hz: left at half scale, right at a quarter.
    std::string writeWav(double seconds) {
        const auto path = platform::AppFolders::temporary() + "/note.wav";
        WavWriter writer;
        writer.open(path, {.sampleRate = 8000, .channels = 2});
        std::vector<std::int16_t> samples;
        for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * 8000); ++i) samples.insert(samples.end(), {16384, 8192});
        writer.append(samples);
        writer.finish();
        return path;
    }
};

TEST_F(PlayerTest, PlaysToTheEndOnTheClockAndIntoTheDevice) {
    auto player = AudioPlayer::open(writeWav(2));
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 2.0);
    int finishes = 0;
    player->onFinish = [&](bool ok) { finishes += ok ? 1 : 100; };
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(device->pulling());
    const auto bytes = device->pull(4);
    ASSERT_EQ(bytes.size(), 4u * 2 * sizeof(float));
    EXPECT_NEAR(reinterpret_cast<const float*>(bytes.data())[0], 0.5, 1e-3);
    EXPECT_NEAR(reinterpret_cast<const float*>(bytes.data())[1], 0.25, 1e-3);
    clock->advance(platform::seconds(0.5));
    EXPECT_NEAR(player->currentTime(), 0.5, 1e-6);
    clock->advance(platform::seconds(1.6));
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(device->pulling());
}

TEST_F(PlayerTest, StopRewindsAndNeverReportsAFinish) {
    auto player = AudioPlayer::open(writeWav(1));
    ASSERT_TRUE(player);
    int finishes = 0;
    player->onFinish = [&](bool) { ++finishes; };
    ASSERT_TRUE(player->play());
    clock->advance(platform::seconds(0.3));
    player->stop();
    EXPECT_EQ(player->currentTime(), 0);
    clock->advance(platform::seconds(2));
    EXPECT_EQ(finishes, 0);
}

TEST_F(PlayerTest, AFileWithoutSoundMakesNoPlayer) {
    const auto path = platform::AppFolders::temporary() + "/not-sound.mp3";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("<html>404</html>", f);
    std::fclose(f);
    std::string error;
    EXPECT_FALSE(AudioPlayer::open(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(AudioPlayer::open(platform::AppFolders::temporary() + "/missing.mp3"));
}

// A received note that is really a list of other files must not make the reader open them.
TEST_F(PlayerTest, ANoteThatNamesOtherFilesIsNotFollowed) {
    writeWav(1);
    const auto path = platform::AppFolders::temporary() + "/voice.mp3";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("ffconcat version 1.0\nfile 'note.wav'\n", f);
    std::fclose(f);
    std::string error;
    EXPECT_FALSE(decodeAudioFile(path, 0, 0, &error));
    EXPECT_FALSE(error.empty());
}

// Formats no recording has would make the resampler build tables for seconds and gigabytes.
TEST_F(PlayerTest, AFileOfAnUnplayableFormatIsRefused) {
    const struct {
        std::uint32_t rate;
        std::uint16_t channels;
    } cases[] = {{100'000'000, 1}, {1, 1}, {8000, 20'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const auto path = platform::AppFolders::temporary() + "/odd.wav";
        WavWriter writer;
        ASSERT_TRUE(writer.open(path, {.sampleRate = c.rate, .channels = c.channels}));
        writer.append(std::vector<std::int16_t>(std::size_t{c.channels} * 64, 1000));
        writer.finish();
        for (std::uint32_t rate : {0u, 44100u}) {
            std::string error;
            EXPECT_FALSE(decodeAudioFile(path, rate, rate ? 2 : 0, &error));
            EXPECT_FALSE(error.empty());
        }
    }
}

// A note whose first half says stereo and second half mono, as joined recordings do: each frame
// is converted from its own format into the one the note plays in, the mono half included (the
// relabelled frames partly fail to decode and are skipped).
TEST_F(PlayerTest, ANoteThatChangesChannelsHalfwayIsConverted) {
    std::ifstream in(AUDIO_CORPUS_DIR "/voice.mp3", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::size_t> headers;  // every frame's sync word in this mono note
    for (auto at = bytes.find("\xff\xf3"); at != std::string::npos; at = bytes.find("\xff\xf3", at + 1))
        headers.push_back(at);
    ASSERT_GT(headers.size(), 4u);
    for (std::size_t i = 0; i < headers.size() / 2; ++i) bytes[headers[i] + 3] &= 0x3f;  // channel mode: stereo
    const auto path = platform::AppFolders::temporary() + "/joined.mp3";
    std::ofstream(path, std::ios::binary) << bytes;

    const auto whole = decodeAudioFile(AUDIO_CORPUS_DIR "/voice.mp3", 44100, 2);
    ASSERT_TRUE(whole);
    for (std::uint32_t rate : {0u, 44100u}) {
        const auto audio = decodeAudioFile(path, rate, rate ? 2 : 0);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->channels, 2u);  // its own format is its first frames'
        EXPECT_EQ(audio->samples.size() % audio->channels, 0u);
        EXPECT_GT(audio->seconds(), whole->seconds() / 2);
        EXPECT_LE(audio->seconds(), whole->seconds() + 0.05);
    }
}

TEST_F(PlayerTest, ARefusingDeviceFailsPlay) {
    auto player = AudioPlayer::open(writeWav(1));
    ASSERT_TRUE(player);
    device->setFailure("startUnit", fourCharCode("!dev"));
    EXPECT_FALSE(player->play());
    EXPECT_FALSE(player->isPlaying());
}

}  // namespace
