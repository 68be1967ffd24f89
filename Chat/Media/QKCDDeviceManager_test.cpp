/*
 * Runs the device manager against a virtual clock, a virtual audio device and generated
 * microphones, so seconds of recording or playback pass when a test advances the clock. A stop
 * converts on another queue, so its helper pumps the main queue until the completion has arrived,
 * while refusals are answered within the call. The manager, recorder and player are shared
 * instances, so each audio test must leave them idle for the next. Further tests cover the
 * proximity sensor, the reminder sounds and the error texts.
 */
#include "Chat/Media/QKCDDeviceManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "Chat/Media/AmrWavCodec.h"
#include "Chat/Media/QKAudioPlayerUtil.h"
#include "Chat/Media/QKVoiceConverter.h"
#include "Chat/Media/VoiceFixtures.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Device/ProximitySensor.h"
#include "Platform/Device/SystemSounds.h"
#include "Platform/Media/AudioDevice.h"
#include "Platform/Media/AudioRecorder.h"

namespace {

using namespace voicefixtures;
namespace files = platform::files;
namespace media = platform::media;

// A microphone that opens but never hears anything.
struct DeafMicrophone : media::AudioInput {
    // Reports success but never calls the deliver function, so the recorder runs without receiving
    // a single sample.
    bool start(const media::PcmFormat&, Deliver, std::string*) override { return true; }
    void stop() override {}
};

// Every sample has the same value, which makes the peak the meter sees known exactly.
std::shared_ptr<media::GeneratedAudioInput> constantMicrophone(std::int16_t level) {
    return std::make_shared<media::GeneratedAudioInput>([level](std::uint64_t, std::uint32_t, std::uint32_t) { return level; });
}

// What a stop's completion delivered. The duration starts at -1 to stay distinct from the 0 that a
// failed stop reports.
struct Stopped {
    bool done = false;
    std::string amrPath;
    int duration = -1;
    QKVoiceResult result;
};

// The order of the members matters: the app root, clock, device and microphone are replaced before
// the manager is fetched and the folder's path is read, and they are restored only after both are
// gone.
struct DeviceManagerTest : ::testing::Test {
    platform::ScopedAppRoot root;
    platform::ScopedVirtualClock clock;
    media::ScopedVirtualAudioDevice device;
    media::ScopedAudioInput microphone{media::GeneratedAudioInput::tone(300, 0.5)};
    std::shared_ptr<QKCDDeviceManager> manager = QKCDDeviceManager::sharedInstance();
    std::string folder = QKCDDeviceManager::recordingFolder();

    // Ends whatever a test left running while the virtual clock and device still exist, since the
    // destructor body runs before the members are destroyed.
    ~DeviceManagerTest() override {
        manager->cancelCurrentRecording();
        manager->stopPlaying();
    }

    QKVoiceResult start(const std::string& name = "1700000000123") {
        // Success is an empty result, so this placeholder makes a start whose completion was not
        // called within the call look like a failure instead of a success.
        QKVoiceResult got = QKVoiceError{.code = 0, .key = "no answer"};
        manager->asyncStartRecordingWithFileName(name, [&](QKVoiceResult result) { got = std::move(result); });
        return got;
    }
    // Stops and waits for the completion, which comes on the main queue once converted.
    Stopped stop() {
        // Shared with the completion, so a late answer still has somewhere to write if the pumping
        // has ended without it.
        auto stopped = std::make_shared<Stopped>();
        manager->asyncStopRecordingWithCompletion([stopped](const std::string& amr, int duration, QKVoiceResult result) {
            *stopped = {.done = true, .amrPath = amr, .duration = duration, .result = std::move(result)};
        });
        platform::pumpUntil([&] { return stopped->done; });
        return *stopped;
    }
    Stopped record(double seconds, const std::string& name = "1700000000123") {
        EXPECT_FALSE(start(name));
        clock->advance(platform::seconds(seconds));
        return stop();
    }
    // Success becomes 0, which none of the error codes uses.
    int codeOf(const QKVoiceResult& result) { return result ? result->code : 0; }
    media::AudioDevice::SessionState session() { return device->sessionState(); }
    std::vector<std::string> folderFiles() {
        // A folder that cannot be listed, such as one not created yet, counts as empty. Sorting
        // makes the comparisons independent of the order of the listing.
        auto names = files::listFolder(folder).value_or(std::vector<std::string>{});
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DeviceManagerTest, AStopAfterTheMinimumHandsOverTheAmrFileAndRemovesTheRecording) {
    ASSERT_FALSE(start());
    EXPECT_TRUE(manager->isRecording());
    EXPECT_EQ(session().category, kAudioSessionCategoryRecord);
    EXPECT_TRUE(session().active);
    clock->advance(platform::seconds(2.7));
    const Stopped stopped = stop();
    ASSERT_FALSE(stopped.result) << stopped.result->key;
    EXPECT_EQ(stopped.amrPath, folder + "/1700000000123.amr");
    // 2.7 s is cut to whole seconds, not rounded to 3.
    EXPECT_EQ(stopped.duration, 2);
    EXPECT_FALSE(manager->isRecording());
    EXPECT_EQ(QKVoiceConverter::isAMRFile(stopped.amrPath), 1);
    // The 6 bytes are the "#!AMR\n" header; 2.7 s / 0.02 s gives 135 frames of 32 bytes each, 4326
    // bytes in all.
    EXPECT_EQ(files::itemSize(stopped.amrPath), 6u + 32u * 135u);  // 2.7 s of 20 ms frames
    EXPECT_EQ(folderFiles(), std::vector<std::string>{"1700000000123.amr"});
    EXPECT_EQ(session().category, kAudioSessionCategoryAmbient);
    EXPECT_FALSE(session().active);
}

TEST_F(DeviceManagerTest, StartsThatCannotRecordSayWhy) {
    ASSERT_FALSE(start("first"));
    // The check for a running recording comes before the one on the name, so even a good name is
    // refused here.
    EXPECT_EQ(codeOf(start("second")), QKVoiceErrorRecordStopping);
    EXPECT_TRUE(manager->isRecording());  // the running recording goes on
    // The names below reach their own check only once nothing records.
    manager->cancelCurrentRecording();
    EXPECT_FALSE(manager->isRecording());
    // A cancelled recording's file stays, recorded at 8 kHz in one channel of 16 bits.
    const auto layout = media::readWavLayout(folder + "/first.wav");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->format.sampleRate, 8000u);
    EXPECT_EQ(layout->format.channels, 1u);
    EXPECT_EQ(layout->format.bitsPerSample, 16u);

    // None of these is a plain file name: they are empty, name the parent folder or contain a
    // separator. The manager refuses them before it touches the session or the recorder.
    for (const char* name : {"", "..", "../escaped", "sub/name"}) EXPECT_EQ(codeOf(start(name)), QKVoiceErrorNotFound) << name;
    EXPECT_FALSE(manager->isRecording());
    {
        // No input at all, only within this block; afterwards the fixture's microphone is back and
        // the availability check succeeds again.
        media::ScopedAudioInput none(nullptr);
        EXPECT_FALSE(manager->qkCheckMicrophoneAvailability());
        const auto result = start("unheard");
        // The name passes the manager's checks, so this error comes from the recorder, through the
        // completion handed on to it.
        EXPECT_EQ(codeOf(result), QKVoiceErrorInitFailed);
        EXPECT_EQ(result->key, "error.initRecorderFail");
        EXPECT_FALSE(manager->isRecording());
    }
    EXPECT_TRUE(manager->qkCheckMicrophoneAvailability());
}

TEST_F(DeviceManagerTest, AStopWhileNothingRecordsIsRefused) {
    const Stopped stopped = stop();
    EXPECT_EQ(codeOf(stopped.result), QKVoiceErrorRecordNotBegun);
    EXPECT_EQ(stopped.duration, 0);
}

// The stop comes at 0.4 s. The recorder still runs at 1.3 s and has ended by 1.5 s, because the
// delay is a full minimum counted from the stop.
TEST_F(DeviceManagerTest, ATooShortRecordingRecordsOnForTheMinimumAndIsThenRemoved) {
    ASSERT_FALSE(start());
    clock->advance(platform::seconds(0.4));
    bool answered = false;
    // Called directly and not through the fixture's stop(), which would pump the main queue and
    // hide whether the answer came at once.
    manager->asyncStopRecordingWithCompletion([&](const std::string& amr, int duration, QKVoiceResult result) {
        answered = true;
        EXPECT_EQ(codeOf(result), QKVoiceErrorRecordTooShort);
        EXPECT_TRUE(amr.empty());
        EXPECT_EQ(duration, 0);
    });
    EXPECT_TRUE(answered);  // at once
    EXPECT_TRUE(manager->isRecording());
    EXPECT_EQ(codeOf(start("again")), QKVoiceErrorRecordStopping);
    clock->advance(platform::seconds(0.9));
    EXPECT_TRUE(manager->isRecording());
    clock->advance(platform::seconds(0.2));
    EXPECT_FALSE(manager->isRecording());
    EXPECT_TRUE(folderFiles().empty());  // no AMR file, and the recording is not left behind
    EXPECT_EQ(session().category, kAudioSessionCategoryAmbient);
    EXPECT_FALSE(session().active);
}

TEST_F(DeviceManagerTest, TheDelayedStopOfATooShortRecordingLeavesALaterRecordingAlone) {
    ASSERT_FALSE(start("short"));
    clock->advance(platform::seconds(0.4));
    // Without a completion there is nobody to tell, but the delayed stop is scheduled all the
    // same.
    manager->asyncStopRecordingWithCompletion(nullptr);
    // The cancel frees the recorder for a new start, and that start raises the generation the
    // pending stop compares with.
    manager->cancelCurrentRecording();
    ASSERT_FALSE(start("next"));
    // Long enough for the earlier delay to run out during the second recording, which must survive
    // it.
    clock->advance(platform::seconds(1.5));
    EXPECT_TRUE(manager->isRecording());
    const Stopped stopped = stop();
    EXPECT_FALSE(stopped.result);
    // Counted from the second start: 1.5 s, cut to 1.
    EXPECT_EQ(stopped.duration, 1);
}

// The recording is long enough by the clock but holds no samples, so the encoder writes no frame.
// That counts as a failed conversion, and the WAV file is then not removed.
TEST_F(DeviceManagerTest, AFailedEncodeKeepsTheRecordingAndReportsAnError) {
    media::ScopedAudioInput deaf(std::make_shared<DeafMicrophone>());
    const Stopped stopped = record(1.5);
    ASSERT_TRUE(stopped.done);
    EXPECT_EQ(codeOf(stopped.result), QKVoiceErrorConversionFailed);
    EXPECT_TRUE(stopped.amrPath.empty());
    // The recording stays; no AMR file, whole or partial.
    EXPECT_EQ(folderFiles(), std::vector<std::string>{"1700000000123.wav"});
    EXPECT_EQ(session().category, kAudioSessionCategoryAmbient);
}

TEST_F(DeviceManagerTest, ARecordingThatCannotBeCompletedEndsWithAnError) {
    // The recording's file is a device that is always full: the recorder cannot complete it.
    ASSERT_FALSE(files::createDirectories(folder));
    // The recorder adds ".wav" to the name it is given, so a link placed here beforehand is what
    // it opens for "full". Writes to /dev/full fail for lack of space.
    ASSERT_EQ(symlink("/dev/full", (folder + "/full.wav").c_str()), 0);
    const Stopped stopped = record(1.5, "full");
    ASSERT_TRUE(stopped.done);
    // The recorder hands over no path, so the manager answers with its recorder error and never
    // tries a conversion, which would have given the conversion code.
    EXPECT_EQ(codeOf(stopped.result), QKVoiceErrorInitFailed);
    EXPECT_TRUE(stopped.amrPath.empty());
    EXPECT_FALSE(files::exists(folder + "/full.amr"));
    EXPECT_FALSE(session().active);
}

TEST_F(DeviceManagerTest, AConversionReplacesWhatItsDestinationHeld) {
    ASSERT_FALSE(files::createDirectories(folder));
    const std::string wav = folder + "/again.wav", amr = folder + "/again.amr";
    writeBytes(wav, wavFile(tone(8000, 440, 0.4)));
    writeBytes(amr, Bytes(10, 0x11));  // an earlier file of the same name
    EXPECT_TRUE(manager->convertWAV(wav, amr));
    // 8000 samples at 160 a frame are 50 frames: 6 + 50 * 32 = 1606 bytes, so nothing of the
    // earlier 10 bytes is left.
    EXPECT_EQ(files::itemSize(amr), 1606u);
    // The same check in the other direction, with the source itself overwritten by the decoded
    // file.
    writeBytes(wav, Bytes(10, 0x11));
    EXPECT_TRUE(manager->convertAMR(amr, wav));
    // 50 frames decode to 160 samples of 2 bytes each, 16000 bytes, after 48 bytes that precede
    // the samples.
    EXPECT_EQ(files::itemSize(wav), 16048u);
    // The missing source is noticed before the destination is touched, so the earlier AMR file
    // keeps its size.
    EXPECT_FALSE(manager->convertWAV(folder + "/missing.wav", amr));
    EXPECT_EQ(files::itemSize(amr), 1606u);
}

// The level is the peak's share of full scale: 3277 / 32767 is about 0.1, or -20 dB, and 328 /
// 32767 about 0.01, or -40 dB. Silence has no finite decibel value and must still give 0, as must
// a recorder that is not running.
TEST_F(DeviceManagerTest, TheMeterTurnsThePeakInDecibelsIntoALevel) {
    EXPECT_EQ(manager->qkPeekRecorderVoiceMeter(), 0);
    struct Case {
        std::int16_t peak;
        double level;
    } cases[] = {{3277, 0.1}, {32767, 1.0}, {328, 0.01}, {0, 0.0}};
    for (const auto& c : cases) {
        media::ScopedAudioInput heard(constantMicrophone(c.peak));
        ASSERT_FALSE(start());
        // Lets the microphone deliver some samples; the meter has no peak to report before that.
        clock->advance(platform::seconds(0.1));
        EXPECT_NEAR(manager->qkPeekRecorderVoiceMeter(), c.level, 1e-3) << c.peak;
        manager->cancelCurrentRecording();
    }
    EXPECT_EQ(manager->qkPeekRecorderVoiceMeter(), 0);
}

// Adds a one second AMR message to the fixture. The WAV file it was encoded from is removed and
// has another name, so a first play has to make its own copy.
struct PlaybackTest : DeviceManagerTest {
    std::string amr = folder + "/voice.amr";
    std::string wavCopy = folder + "/voice.wav";
    PlaybackTest() {
        files::createDirectories(folder);
        writeBytes(folder + "/in.wav", wavFile(tone(8000, 440, 0.4)));  // one second
        EXPECT_EQ(QKVoiceConverter::wavToAmr(folder + "/in.wav", amr), 0);
        files::removeItem(folder + "/in.wav");
    }
    // Plays and records the completions' results.
    std::vector<int> play(const std::string& path) {
        // Shared with the completion, which may run long after this helper returns. The returned
        // vector is a snapshot: it holds a code if the play failed at once and is empty while the
        // playback runs.
        auto results = std::make_shared<std::vector<int>>();
        ended.push_back(results);
        manager->asyncPlayingWithPath(path, [this, results](QKVoiceResult result) { results->push_back(codeOf(result)); });
        return *results;
    }
    // One list for each play() in the order of the calls, so a test can tell which playback's
    // completion ran and how often.
    std::vector<std::shared_ptr<std::vector<int>>> ended;
};

TEST_F(PlaybackTest, TheFirstPlayMakesAWavCopyThatLaterPlaysUse) {
    EXPECT_TRUE(play(amr).empty());
    EXPECT_TRUE(manager->isPlaying());
    EXPECT_EQ(session().category, kAudioSessionCategoryPlayback);
    EXPECT_TRUE(session().active);
    // One second is 50 frames of 160 samples, so 320 bytes a frame follow the 48 bytes before the
    // samples.
    EXPECT_EQ(files::itemSize(wavCopy), 48u + 50u * 320u);
    EXPECT_EQ(QKAudioPlayerUtil::sharedInstance()->playingFilePath(), wavCopy);
    // Just past the message's one second, so the playback ends by itself.
    clock->advance(platform::seconds(1.1));
    // Exactly one entry: the completion ran once, with success.
    EXPECT_EQ(*ended[0], std::vector<int>{0});
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_EQ(QKAudioPlayerUtil::sharedInstance()->playingFilePath(), std::nullopt);
    EXPECT_EQ(session().category, kAudioSessionCategoryAmbient);
    EXPECT_FALSE(session().active);

    files::removeItem(amr);  // the copy alone plays, unconverted
    play(amr);
    EXPECT_TRUE(manager->isPlaying());
    clock->advance(platform::seconds(1.1));
    EXPECT_EQ(*ended[1], std::vector<int>{0});
}

// The second play starts at 0.5 s and so ends at 1.5 s. At 1.2 s the first would have been over,
// yet something still plays; by 1.7 s only the second has reported an end.
TEST_F(PlaybackTest, ANewPlayReplacesTheRunningOneWithoutItsCompletion) {
    play(amr);
    clock->advance(platform::seconds(0.5));
    play(amr);
    EXPECT_EQ(session().category, kAudioSessionCategoryPlayback);  // left as it was
    EXPECT_TRUE(session().active);
    clock->advance(platform::seconds(0.7));
    EXPECT_TRUE(manager->isPlaying());  // the second still plays
    clock->advance(platform::seconds(0.5));
    EXPECT_TRUE(ended[0]->empty());
    EXPECT_EQ(*ended[1], std::vector<int>{0});
    EXPECT_FALSE(session().active);

    play(amr);
    // A stop drops the completion too, so the manager itself has to put the session back to
    // ambient here.
    manager->stopPlaying();
    clock->advance(platform::seconds(2));
    EXPECT_TRUE(ended[2]->empty());
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_EQ(session().category, kAudioSessionCategoryAmbient);
    EXPECT_FALSE(session().active);
}

// The first two cases fail in the conversion and must leave neither a copy nor a partial file. In
// the third a copy already exists, so no conversion is tried and the player is the one that fails.
TEST_F(PlaybackTest, FilesThatCannotBePlayedSayWhy) {
    writeBytes(folder + "/magic.amr", amrFile({}));
    writeBytes(folder + "/garbled.wav", Bytes(100, 0x42));
    struct Case {
        const char* name;
        std::string path;
        int code;
        const char* leftBehind;  // a WAV copy that must not exist afterwards
    } cases[] = {
        {"neither the file nor a copy", folder + "/missing.amr", QKVoiceErrorConversionFailed, "missing.wav"},
        {"an AMR file without a frame", folder + "/magic.amr", QKVoiceErrorConversionFailed, "magic.wav"},
        {"a copy no player can read", folder + "/garbled.amr", QKVoiceErrorInitFailed, nullptr},
    };
    for (const auto& c : cases) {
        // Starts each case from an inactive session, so an active one afterwards is the work of
        // this play.
        manager->setupAudioSessionCategory(0, false);
        EXPECT_EQ(play(c.path), std::vector<int>{c.code}) << c.name;
        EXPECT_FALSE(manager->isPlaying()) << c.name;
        if (c.leftBehind) {
            EXPECT_FALSE(files::exists(folder + "/" + c.leftBehind)) << c.name;
            EXPECT_FALSE(files::exists(folder + "/" + c.leftBehind + ".part")) << c.name;
            EXPECT_TRUE(session().active) << c.name;  // the session stays in playback
        }
    }
}

TEST_F(PlaybackTest, ThePlayerRefusesAWavPathWhereNoFileIs) {
    std::vector<int> codes;
    // Goes to the player directly, because the manager would report a failed conversion before the
    // player ever saw the missing file.
    QKAudioPlayerUtil::sharedInstance()->asyncPlayingWithPath(folder + "/none.wav",
                                                              [&](QKVoiceResult result) { codes.push_back(codeOf(result)); });
    EXPECT_EQ(codes, std::vector<int>{QKVoiceErrorNotFound});
    EXPECT_FALSE(QKAudioPlayerUtil::sharedInstance()->isPlaying());
}

TEST_F(PlaybackTest, ADeviceThatRefusesToPlayEndsThePlaybackWithAnError) {
    // The conversion succeeds and the player itself fails. Its completion passes through the
    // manager, which is why the session ends inactive here, unlike after a failed conversion.
    device->setFailure("createUnit", media::fourCharCode("!dev"));
    EXPECT_EQ(play(amr), std::vector<int>{QKVoiceErrorPlayFailed});
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_FALSE(session().active);
}

TEST_F(DeviceManagerTest, SessionKindsNameTheirCategoriesAndAFailedActivationIsReported) {
    struct Case {
        int kind;
        bool active;
        const char* category;
    } cases[] = {{2, true, kAudioSessionCategoryRecord},
                 {1, true, kAudioSessionCategoryPlayback},
                 {0, false, kAudioSessionCategoryAmbient},
                 {7, true, kAudioSessionCategoryAmbient},
                 {-1, false, kAudioSessionCategoryAmbient}};
    // The last case leaves the session inactive, so the activation below is a real change and
    // reaches the device; a repeated state would skip the call that is meant to fail.
    for (const auto& c : cases) {
        EXPECT_FALSE(manager->setupAudioSessionCategory(c.kind, c.active)) << c.kind;
        EXPECT_EQ(session().category, c.category) << c.kind;
        EXPECT_EQ(session().active, c.active) << c.kind;
    }
    device->setFailure("setActive", media::fourCharCode("!act"));
    const auto failed = manager->setupAudioSessionCategory(2, true);
    EXPECT_EQ(codeOf(failed), QKVoiceErrorInitFailed);
    EXPECT_EQ(failed->key, "error.initPlayerFail");
    device->setFailure("setActive", 0);
    // The activation counts as made, so only the category moves on.
    EXPECT_FALSE(manager->setupAudioSessionCategory(2, true));
    EXPECT_FALSE(session().active);
    EXPECT_EQ(session().category, kAudioSessionCategoryRecord);
}

// Keeps the reported states in order, so a test sees both their values and how many there were.
struct Listener : QKCDDeviceManagerDelegate {
    std::vector<bool> changes;
    void proximitySensorChanged(bool close) override { changes.push_back(close); }
};

TEST(DeviceManagerProximityTest, WithoutASensorNothingIsWatched) {
    platform::ScopedAppRoot root;
    auto manager = QKCDDeviceManager::sharedInstance();
    EXPECT_FALSE(manager->isSupportProximitySensor());
    EXPECT_FALSE(manager->enableProximitySensor());
    EXPECT_FALSE(manager->isProximitySensorEnabled());
    // Even switching off answers false when there is no sensor to switch.
    EXPECT_FALSE(manager->disableProximitySensor());
}

TEST(DeviceManagerProximityTest, WithASensorTheDelegateHearsEachChange) {
    platform::ScopedAppRoot root;
    auto& sensor = platform::ProximitySensor::shared();
    // Set before the manager is fetched, because it looks for the sensor when it is created.
    sensor.setPresent(true);
    auto manager = QKCDDeviceManager::sharedInstance();
    auto listener = std::make_shared<Listener>();
    manager->setDelegate(listener);
    EXPECT_TRUE(manager->isSupportProximitySensor());
    EXPECT_FALSE(manager->isProximitySensorEnabled());  // found at creation, then switched off
    EXPECT_TRUE(manager->enableProximitySensor());
    EXPECT_TRUE(manager->isProximitySensorEnabled());
    sensor.setState(true);
    // The change reaches the manager through the main run loop, so nothing is visible before it is
    // drained.
    platform::RunLoop::main().drain();
    EXPECT_TRUE(manager->isCloseToUser());
    EXPECT_TRUE(manager->disableProximitySensor());
    // Switching off clears the closeness although the sensor itself still reports it, and the
    // delegate is not told: its list holds one change only.
    EXPECT_FALSE(manager->isCloseToUser());
    EXPECT_EQ(listener->changes, std::vector<bool>{true});
    listener.reset();  // not retained: a gone delegate hears nothing
    manager->enableProximitySensor();
    sensor.setState(true);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(manager->isCloseToUser());
    // The sensor is shared by the whole process; left present, it would change what later tests
    // find.
    sensor.reset();
}

TEST(DeviceManagerRemindTest, TheNewMessageSoundAndTheVibrationArePlayedAndDisposedOf) {
    platform::ScopedAppRoot root;
    auto& sounds = platform::SystemSounds::shared();
    // Clears what earlier tests played, so the list compared below holds this test's two sounds
    // only.
    sounds.reset();
    auto manager = QKCDDeviceManager::sharedInstance();
    const auto id = manager->playNewMessageSound();
    ASSERT_NE(id, 0u);
    manager->playVibration();
    EXPECT_EQ(sounds.played(), (std::vector<platform::SystemSoundID>{id, platform::kSystemSoundVibrate}));
    // The sound has to outlive the call that plays it; it is disposed of only when the main run
    // loop gets its turn.
    EXPECT_TRUE(sounds.exists(id));
    platform::RunLoop::main().drain();
    EXPECT_FALSE(sounds.exists(id));
    sounds.reset();
}

// Each failure's domain is the person's text of its key, from the app's string table.
TEST(VoiceErrorTest, EveryFailureSaysWhatWentWrongInTheAppsLanguage) {
    // The keys must match the string table letter for letter, so a change of spelling has to be
    // made in both places.
    const std::pair<int, const char*> failures[] = {
        {QKVoiceErrorRecordTooShort, "error.recordTooShort"}, {QKVoiceErrorConversionFailed, "error.initRecorderFail"},
        {QKVoiceErrorRecordStopping, "error.recordStoping"},  {QKVoiceErrorRecordNotBegun, "error.recordNotBegin"},
        {QKVoiceErrorNotFound, "error.notFound"},              {QKVoiceErrorInitFailed, "error.initPlayerFail"},
        {QKVoiceErrorPlayFailed, "error.palyFail"},
    };
    for (const auto& [code, key] : failures) {
        const auto error = QKVoiceError::make(code, key);
        EXPECT_EQ(error.code, code);
        EXPECT_FALSE(error.domain.empty()) << key;
        // A text equal to its key means the table has no entry for it.
        EXPECT_NE(error.domain, key) << "no text for " << key;
    }
}

}  // namespace
