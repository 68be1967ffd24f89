// The voice note end to end: a tone heard by the microphone on the virtual clock is recorded,
// encoded to MP3, uploaded to the simulator, downloaded and decoded again; and every failure
// on the way leaves no file behind and uploads nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "App/Community/Voice/Mp3Encoder.h"
#include "App/Community/Voice/VoiceNotePlayer.h"
#include "App/Community/Voice/VoiceNoteRecorder.h"
#include "App/Community/Voice/VoiceNoteReference.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/AudioPlayer.h"
#include "Platform/Media/AudioRecorder.h"
#include "Platform/Net/HttpClient.h"
#include "Testing/AppScreens/AppScreenTest.h"

namespace {

using namespace platform;
using voice::VoiceNoteRecorder;

// The strength of one frequency in a mono signal (Goertzel).
double power(const std::vector<float>& samples, std::uint32_t channels, double hertz, std::uint32_t rate) {
    // The angle the wave advances per frame: 440 Hz at a rate of 11025 gives about 0.25 radians.
    const double w = 2 * std::numbers::pi * hertz / rate;
    double s1 = 0, s2 = 0;
    // Stepping by the channel count reads the first channel of interleaved samples.
    for (std::size_t i = 0; i < samples.size(); i += channels) {
        const double s = samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude taken from the last two states. It grows with the number of samples,
    // so compare values from the same recording only.
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

// Sets up a logged-in user, a microphone that hears a 440 Hz tone and a virtual speaker. Members
// are destroyed in reverse order, so the recorder goes before the audio devices it was used with.
class VoiceNoteTest : public apptest::AppScreenTest {
protected:
    VoiceNoteTest() { logInAs("13900000001"); }

    // Records `seconds` of what the microphone hears and uploads it; the outcome.
    VoiceNoteRecorder::Outcome recordAndUpload(double seconds) {
        EXPECT_TRUE(recorder->begin());
        driver().wait(seconds);
        std::optional<VoiceNoteRecorder::Outcome> outcome;
        recorder->finish([&](const VoiceNoteRecorder::Outcome& o) { outcome = o; });
        // The callback writes to a local variable, so the helper has to wait for it before
        // returning.
        EXPECT_TRUE(driver().waitUntil([&] { return outcome.has_value(); }));
        settle();
        // If no outcome came, the default one has ok false and the caller's check fails too.
        return outcome.value_or(VoiceNoteRecorder::Outcome{});
    }
    std::vector<std::string> recordingFiles() const {
        // An empty name yields the folder itself, and asking for it also creates it, so there is a
        // folder to list.
        const auto folder = voice::documentPathWith("");
        return files::listFolder(folder).value_or(std::vector<std::string>{});
    }

    media::ScopedAudioInput microphone{media::GeneratedAudioInput::tone(440, 0.5)};
    media::ScopedVirtualAudioDevice speaker{{.outputChannels = 2, .sampleRate = 22050}};
    std::shared_ptr<VoiceNoteRecorder> recorder = std::make_shared<VoiceNoteRecorder>();
};

// Follows one note through each stage: the outcome and its reference, the parts of the upload
// request, the cleaned folder, and last the sound inside the uploaded MP3.
TEST_F(VoiceNoteTest, AToneRecordedEncodedUploadedAndDownloadedIsStillTheTone) {
    const auto outcome = recordAndUpload(1.05);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(recorder->reference(), outcome.reference);
    const auto reference = voice::parseReference(outcome.reference);
    // Stops the test here if parsing failed, since the next lines dereference the result.
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->seconds, "2");  // 1.05 s + 1, truncated
    EXPECT_TRUE(reference->address.ends_with(".mp3"));

    const auto uploads = sim.requests("uploadFile");
    ASSERT_EQ(uploads.size(), 1u);
    // The recorder supplies the file and the length; the user name is added by the backend's
    // request builder. The checks below also fix the order of the parts.
    ASSERT_EQ(uploads[0].parts.size(), 3u);
    EXPECT_EQ(uploads[0].parts[0].name, "username");
    EXPECT_EQ(uploads[0].parts[0].data, "13900000001");
    EXPECT_EQ(uploads[0].parts[1].name, "filelength");
    EXPECT_EQ(uploads[0].parts[1].data, "2");
    EXPECT_EQ(uploads[0].parts[2].name, "file");
    EXPECT_TRUE(uploads[0].parts[2].fileName.starts_with("rec_"));
    EXPECT_TRUE(uploads[0].parts[2].fileName.ends_with(".mp3"));
    EXPECT_TRUE(recordingFiles().empty());  // neither the recording nor the MP3 stays

    const auto path = AppFolders::temporary() + "/downloaded.mp3";
    // The call returns an error, so false means that the file was written.
    ASSERT_FALSE(files::writeFileAtomically(path, uploads[0].parts[2].data));
    const auto decoded = media::decodeAudioFile(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sampleRate, 11025u);
    // An MP3 frame at this rate holds 576 samples, about 0.052 s, so the decoded length can only
    // be close to the recorded one.
    EXPECT_NEAR(decoded->seconds(), 1.05, 0.06);
    const double tone = power(decoded->samples, decoded->channels, 440, decoded->sampleRate);
    // The octaves above and below must be at least 50 times weaker, which noise or a wrong
    // playback speed would not satisfy.
    EXPECT_GT(tone, 50 * power(decoded->samples, decoded->channels, 880, decoded->sampleRate));
    EXPECT_GT(tone, 50 * power(decoded->samples, decoded->channels, 220, decoded->sampleRate));
}

TEST_F(VoiceNoteTest, TheSecondsSentAreTheLengthPlusOneTruncated) {
    // 6.4 + 1 = 7.4 is cut to 7, and 0.2 + 1 = 1.2 is cut to 1, so even a very short note is sent
    // with at least one second.
    const std::pair<double, const char*> cases[] = {{6.4, "7"}, {0.2, "1"}};
    std::size_t uploads = 0;
    for (const auto& [seconds, sent] : cases) {
        const auto outcome = recordAndUpload(seconds);
        ASSERT_TRUE(outcome.ok) << seconds;
        // The simulator's list keeps growing across the loop, so the counter picks the request
        // made by this pass.
        EXPECT_EQ(sim.requests("uploadFile")[uploads].parts[1].data, sent) << seconds;
        EXPECT_TRUE(outcome.reference.ends_with(std::string(".mp3-") + sent)) << outcome.reference;
        ++uploads;
    }
    // Two recordings: the second one's reference is the one a message carries.
    EXPECT_EQ(recorder->referenceOrNone(), recorder->reference().value());
    EXPECT_TRUE(recorder->referenceOrNone().ends_with("-1"));
}

// A first note succeeds, then one upload is refused and one recording is empty. The first
// reference must survive the refusal, and the folder must be empty after each failure.
TEST_F(VoiceNoteTest, FailuresLeaveNoFileAndKeepTheEarlierNote) {
    const auto first = recordAndUpload(0.5);
    ASSERT_TRUE(first.ok);

    // The server answers with status 500, so recording and encoding succeed and only the upload
    // fails.
    sim.scriptFault("uploadFile", {.kind = backendsim::Fault::Kind::status500});
    const auto refused = recordAndUpload(0.5);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "语音上传失败");
    EXPECT_EQ(recorder->reference(), first.reference);
    EXPECT_TRUE(recordingFiles().empty());

    // A microphone that never delivers a sample: nothing to encode, nothing uploaded.
    media::ScopedAudioInput mute(std::make_shared<media::GeneratedAudioInput>(
        [](std::uint64_t, std::uint32_t, std::uint32_t) { return std::int16_t{0}; }));
    ASSERT_TRUE(recorder->begin());
    std::optional<VoiceNoteRecorder::Outcome> empty;
    // Finishing right after begin() on the virtual clock leaves no frames, so the encoder refuses
    // the recording before any request is made.
    recorder->finish([&](const VoiceNoteRecorder::Outcome& o) { empty = o; });  // no time has passed
    ASSERT_TRUE(driver().waitUntil([&] { return empty.has_value(); }));
    EXPECT_FALSE(empty->ok);
    // The two requests are the first note and the refused one; the empty recording added none.
    EXPECT_EQ(sim.requests("uploadFile").size(), 2u);
    EXPECT_TRUE(recordingFiles().empty());
}

TEST_F(VoiceNoteTest, ALostTouchDropsTheRecordingAndTheMicrophone) {
    ASSERT_TRUE(recorder->begin());
    driver().wait(0.5);
    EXPECT_TRUE(recorder->isRecording());
    recorder->cancel();
    EXPECT_FALSE(recorder->isRecording());
    // Lets pending work run, so that an upload started by mistake would show up in the next check.
    settle();
    EXPECT_TRUE(sim.requests("uploadFile").empty());
    EXPECT_TRUE(recordingFiles().empty());
    // Nothing was uploaded in this test, so the placeholder for a message without a note is
    // returned.
    EXPECT_EQ(recorder->referenceOrNone(), "(null)");
}

TEST_F(VoiceNoteTest, WithoutAMicrophoneNothingStarts) {
    // Replaces the fixture's tone with no input at all for the rest of this test.
    media::ScopedAudioInput none(nullptr);
    std::string message;
    EXPECT_FALSE(recorder->begin(&message));
    // This is the recorder's own text, passed on by begin(), and not the general recording
    // failure.
    EXPECT_EQ(message, "没有可用的麦克风");
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recordingFiles().empty());
}

// Encoding on its own: the samples are found behind whatever the container holds first, and
// loud noise, which fills LAME's output fastest, encodes whole.
TEST(Mp3EncoderTest, EncodesEveryFrameBehindAnyHeaderAndLoudNoise) {
    ScopedAppRoot root;
    const auto wav = AppFolders::temporary() + "/rec.wav";
    const auto mp3 = AppFolders::temporary() + "/rec.mp3";
    {
        // The inner block ends the writer's life before the encoder opens the file.
        media::WavWriter writer;
        ASSERT_TRUE(writer.open(wav, {.sampleRate = 11025, .channels = 2}));
        std::uint32_t seed = 1;
        // 3 s at 11025 frames and 2 channels make 66150 samples, which are 33075 frames.
        std::vector<std::int16_t> noise(3 * 11025 * 2);
        for (auto& sample : noise) {
            // A fixed seed gives the same noise on each run. The multiplication wraps, which is
            // well defined for unsigned values, and the upper 16 bits are used as the sample.
            seed = seed * 1664525u + 1013904223u;
            sample = static_cast<std::int16_t>(seed >> 16);
        }
        ASSERT_TRUE(writer.append(noise));
    }
    const auto encoded = voice::encodeWavToMp3(wav, mp3);
    ASSERT_TRUE(encoded.ok) << encoded.error;
    // 33075 frames take four full blocks of 8192 and a last one of 307, so the partial block is
    // covered too.
    EXPECT_EQ(encoded.frames, 3u * 11025);
    const auto decoded = media::decodeAudioFile(mp3);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(decoded->seconds(), 3.0, 0.06);

    // Not a recording: no MP3 is left behind.
    ASSERT_FALSE(files::writeFileAtomically(wav, "not a wav file"));
    // The MP3 from the first encoding is still at this path, so the check below shows that a
    // refusal removes an existing file too.
    const auto refused = voice::encodeWavToMp3(wav, mp3);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(files::exists(mp3));
}

TEST(VoiceNoteReferenceTest, AddressAndSecondsOfAReference) {
    struct Case {
        const char* files;
        bool parsed, playable;
        const char* address;
        const char* seconds;
    };
    // Parsing and playability are independent: the https row parses but is not playable, and the
    // last row is playable but does not parse. That is why the player asks for both.
    const Case cases[] = {
        {"http://h:1/files/rec_1.mp3-12", true, true, "http://h:1/files/rec_1.mp3", "12"},
        {"http://h/a.mp3-3.mp3-4", true, true, "http://h/a.mp3", "3.mp3-4"},  // the first ".mp3-" counts
        {"https://h/a.mp3-3", true, false, "https://h/a.mp3", "3"},
        {"(null)", false, false, "", ""},
        {"http://h/a.mp3", false, true, "", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = voice::parseReference(c.files);
        EXPECT_EQ(parsed.has_value(), c.parsed) << c.files;
        EXPECT_EQ(voice::isPlayableAddress(c.files), c.playable) << c.files;
        // Rows that do not parse have blank expectations, which are not compared.
        if (parsed) {
            EXPECT_EQ(parsed->address, c.address);
            EXPECT_EQ(parsed->seconds, c.seconds);
        }
    }
    EXPECT_EQ(voice::formatReference("http://h/a.mp3", "7"), "http://h/a.mp3-7");
    EXPECT_EQ(voice::secondsTitle("12"), "12\"");
}

// Playback: the countdown and the progress live only while a note plays.
class VoiceNotePlayerTest : public VoiceNoteTest {
protected:
    struct Seen {
        int started = 0, ended = 0, failed = 0, progress = 0;
        std::vector<long> ticks;
    };
    // The handlers keep a reference to the given Seen, so it has to outlive the playback or the
    // player must be stopped first.
    voice::VoiceNotePlayer::Events recordInto(Seen& seen) {
        return {.started = [&] { ++seen.started; },
                .tick = [&](long left) { seen.ticks.push_back(left); },
                .progress = [&](double) { ++seen.progress; },
                .ended = [&] { ++seen.ended; },
                .failed = [&] { ++seen.failed; }};
    }
    std::shared_ptr<voice::VoiceNotePlayer> player = std::make_shared<voice::VoiceNotePlayer>();
};

TEST_F(VoiceNotePlayerTest, PlaysToTheEndCountingDownToZeroAndThenRests) {
    // 2.05 s of sound is sent as 3 seconds, so the countdown is longer than the audio itself.
    const auto note = recordAndUpload(2.05);
    ASSERT_TRUE(note.ok);
    Seen seen;
    player->play(note.reference, recordInto(seen));
    // The download is asynchronous, so started does not arrive before play() returns.
    ASSERT_TRUE(driver().waitUntil([&] { return seen.started == 1; }));
    EXPECT_TRUE(files::exists(AppFolders::documents() + "/temp.mp3"));
    driver().wait(5);
    EXPECT_EQ(seen.ended, 1);
    EXPECT_EQ(seen.failed, 0);
    ASSERT_FALSE(seen.ticks.empty());
    EXPECT_EQ(seen.ticks.front(), 2);  // the note's 3 seconds, one gone
    EXPECT_GE(seen.ticks.back(), 0);   // never below zero
    // One report each 0.05 s makes about 40 over 2 s; 10 is a loose lower bound.
    EXPECT_GT(seen.progress, 10);
    EXPECT_FALSE(player->isActive());
    // A copy of the counts, compared after more time has passed to show that nothing still fires.
    const auto after = seen;
    driver().wait(3);
    EXPECT_EQ(seen.ticks, after.ticks);  // no timer outlives the note
    EXPECT_EQ(seen.progress, after.progress);
}

TEST_F(VoiceNotePlayerTest, WhatCannotBePlayedFailsAndNothingRuns) {
    // The first two are refused before any download; the third passes the checks and fails while
    // connecting.
    const char* references[] = {"(null)", "https://h/a.mp3-3", "http://127.0.0.1:1/none.mp3-3"};
    for (const char* reference : references) {
        Seen seen;
        player->play(reference, recordInto(seen));
        ASSERT_TRUE(driver().waitUntil([&] { return seen.failed == 1; })) << reference;
        // Two seconds are enough for a leftover countdown or progress timer to show itself.
        driver().wait(2);
        EXPECT_EQ(seen.started, 0) << reference;
        EXPECT_TRUE(seen.ticks.empty()) << reference;
        EXPECT_FALSE(player->isActive());
    }
    // A download that is no sound.
    Seen seen;
    // The address part ends in ".mp3", so the reference passes the checks and the failure comes
    // only after the request.
    player->play(sim.baseUrl() + "/files/avatar.png.mp3-3", recordInto(seen));
    ASSERT_TRUE(driver().waitUntil([&] { return seen.failed == 1; }));
}

TEST_F(VoiceNotePlayerTest, StopEndsEverythingWithoutAnEvent) {
    const auto note = recordAndUpload(2.0);
    Seen seen;
    player->play(note.reference, recordInto(seen));
    ASSERT_TRUE(driver().waitUntil([&] { return seen.started == 1; }));
    // Stopped before the first one-second tick, so the list of ticks must stay empty.
    player->stop();
    // Longer than the note and its countdown, so a late ended or tick would be seen.
    driver().wait(4);
    EXPECT_EQ(seen.ended, 0);
    EXPECT_TRUE(seen.ticks.empty());
    // The speaker must also stop asking for samples, not just the events fall silent.
    EXPECT_FALSE(speaker->pulling());
}

}  // namespace
