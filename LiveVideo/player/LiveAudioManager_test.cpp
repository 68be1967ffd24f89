/*
 * Exercises the audio manager against a virtual device, so no sound hardware is needed. The tests
 * build an Output, install a block that writes recognisable samples, start or activate the
 * manager, then pull buffers from the device and compare them sample by sample. Failures,
 * interruptions and route or volume changes are injected through the device. Device events reach
 * the manager by way of the main run loop, so a test drains that loop before it checks their
 * effect.
 */
#include "LiveVideo/player/LiveAudioManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Platform/Core/Clock.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"

namespace {

using platform::media::AudioBuffer;
using platform::media::AudioDevice;
using platform::media::VirtualAudioDevice;

// Copies with memcpy because a byte vector may not be read through a float pointer. Trailing bytes
// that do not fill a sample are dropped: 11 bytes give 2 floats.
std::vector<float> asFloats(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Same copy for 16-bit samples: 12 bytes, three stereo frames, give 6 values.
std::vector<std::int16_t> asShorts(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The device must stay declared before the manager: members are initialised in declaration order,
// and the manager's initialiser reads the device pointer.
struct Output {
    explicit Output(AudioDevice::Hardware hardware = {})
        : device(std::make_shared<VirtualAudioDevice>(hardware)),
          manager(std::make_shared<LiveAudioManagerImpl>(device)) {}
    std::shared_ptr<VirtualAudioDevice> device;
    std::shared_ptr<LiveAudioManagerImpl> manager;
};

// Fills each frame with its running frame number on channel 0 and its negative on channel 1,
// so a test can see which request and chunk wrote which output sample.
LiveAudioManager::OutputBlock countingBlock(std::shared_ptr<std::atomic<int>> next) {
    // The counter is captured as a shared pointer, so copies of the block go on with one numbering
    // and the test can read how many frames were asked for.
    return [next](float* data, std::uint32_t frames, std::uint32_t channels) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Advances once per frame, not per sample, so both channels of a frame carry the same
            // number.
            const float value = static_cast<float>((*next)++);
            // With two channels and a counter that began at 0, frame 3 lands in data[6] as 3 and
            // data[7] as -3.
            for (std::uint32_t c = 0; c < channels; ++c) data[i * channels + c] = c == 0 ? value : -value;
        }
    };
}

TEST(LiveAudioManager, ActivationConfiguresTheSessionAndFollowsTheHardware) {
    Output out({.route = "Headphones", .outputChannels = 2, .sampleRate = 48000, .outputVolume = 0.8f});
    EXPECT_EQ(out.manager->outputVolume(), 0.5f);  // until first read
    ASSERT_TRUE(out.manager->activateAudioSession());
    const auto state = out.device->sessionState();
    EXPECT_EQ(state.category, "plar");
    EXPECT_TRUE(state.defaultToSpeaker);
    EXPECT_TRUE(state.duckOthers);
    EXPECT_FLOAT_EQ(state.preferredIOBufferDuration, 0.0232f);
    EXPECT_TRUE(state.active);
    EXPECT_TRUE(state.unitInitialized);
    EXPECT_EQ(out.manager->audioRoute(), "Headphones");
    EXPECT_EQ(out.manager->samplingRate(), 48000);
    EXPECT_EQ(out.manager->numOutputChannels(), 2u);
    EXPECT_EQ(out.manager->numBytesPerSample(), 4u);
    EXPECT_FLOAT_EQ(out.manager->outputVolume(), 0.8f);

    // Twice is a no-op; deactivation undoes it; the next activation builds a new unit.
    ASSERT_TRUE(out.manager->activateAudioSession());
    EXPECT_EQ(out.device->sessionState().unitsCreated, 1);
    out.manager->deactivateAudioSession();
    EXPECT_FALSE(out.device->sessionState().active);
    EXPECT_FALSE(out.device->sessionState().unitExists);
    out.manager->deactivateAudioSession();
    ASSERT_TRUE(out.manager->activateAudioSession());
    // The count runs over the device's lifetime, so a unit rebuilt after deactivation shows up as
    // 2.
    EXPECT_EQ(out.device->sessionState().unitsCreated, 2);
}

// Goes through the set-up steps one at a time, making each fail, and pins which failures abort
// activation and which are tolerated. Moving a step from one group to the other changes its flag
// here.
TEST(LiveAudioManager, FailuresThatStopActivationAndThoseOnlyReported) {
    struct Case {
        const char* operation;
        // Whether activation still succeeds although this operation failed.
        bool activates;
    };
    const Case cases[] = {{"initializeSession", false}, {"audioRoute", false},
                          {"setCategory", false},       {"setDefaultToSpeaker", true},
                          {"setDuckOthers", false},     {"addPropertyListeners", true},
                          {"setPreferredIOBufferDuration", true}, {"setActive", false},
                          {"createUnit", false},        {"streamFormat", false},
                          {"setStreamFormat", true},    {"setRenderCallback", false},
                          {"initializeUnit", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // A fresh device and manager for each case, so one injected failure cannot leak into the
        // next.
        Output out;
        out.device->setFailure(c.operation, platform::media::fourCharCode("fail"));
        EXPECT_EQ(out.manager->activateAudioSession(), c.activates);
        // play() returns true in both groups; withoutSound() is what tells real output from the
        // silent sink.
        EXPECT_TRUE(out.manager->play()) << "into a silent sink when the device cannot play";
        EXPECT_EQ(out.manager->withoutSound(), !c.activates);
    }
}

// Audio is the clock the picture follows: a device that cannot start is replaced by a silent
// sink pulling at the same rate, the person is told, and the next session tries the device again.
TEST(LiveAudioManager, WithoutAUsableOutputItPlaysIntoASilentSinkAtTheSameRate) {
    // Declared before the manager so that it is destroyed after it, since the silent sink's thread
    // sleeps on this clock.
    platform::ScopedVirtualClock time;
    Output out({.outputChannels = 2, .sampleRate = 48000});
    out.device->setFailure("startUnit", platform::media::fourCharCode("!dev"));
    int told = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        kLivePlayerNoSoundNotification, nullptr, nullptr, [&](const platform::Notification&) { ++told; });
    auto frames = std::make_shared<std::atomic<int>>(0);
    out.manager->setOutputBlock(countingBlock(frames));
    ASSERT_TRUE(out.manager->play());
    // Runs what was queued on the main loop, so the notification has been delivered before the
    // count is checked.
    platform::RunLoop::main().drain();
    EXPECT_TRUE(out.manager->withoutSound());
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(out.device->sessionState().active) << "the device that failed is let go";
    EXPECT_EQ(out.manager->samplingRate(), 48000);
    EXPECT_EQ(out.manager->numOutputChannels(), 2u);

    for (int step = 0; step < 100; ++step) {
        // Time moves only once the sink's thread is waiting on the clock; an advance made while it
        // is still filling could be missed. The 100 steps of 0.01 s make up the one second.
        platform::pumpUntil([&] { return time->waitingThreads() > 0; }, std::chrono::seconds(5));
        time->advance(platform::seconds(0.01));
    }
    // 1 s at 48 kHz in requests of 1,024 frames: 46 whole requests.
    EXPECT_TRUE(platform::pumpUntil([&] { return *frames >= 46 * 1024; }, std::chrono::seconds(5)));
    // 48,000 / 1,024 is 46.875, so 46 requests (47,104 frames) fit and a 47th would need 48,128.
    // The wait above accepts more than that, so this equality is what catches a sink running too
    // fast.
    EXPECT_EQ(*frames, 46 * 1024);

    out.manager->deactivateAudioSession();
    EXPECT_FALSE(out.manager->withoutSound());
    // A status of 0 removes the injected failure, so the next play() can reach the real device.
    out.device->setFailure("startUnit", 0);
    ASSERT_TRUE(out.manager->play());
    EXPECT_FALSE(out.manager->withoutSound());
    EXPECT_TRUE(out.device->pulling());
    out.manager->deactivateAudioSession();
}

TEST(LiveAudioManager, StatusTextIsFourCharactersWhenPrintable) {
    testing::internal::CaptureStderr();
    // The return value is true for an error and false for status 0, which also prints nothing. The
    // bytes of -50 are not printable characters, so that status appears as a decimal number.
    EXPECT_TRUE(liveAudioCheckStatus(platform::media::fourCharCode("!dev"), "Opening"));
    EXPECT_TRUE(liveAudioCheckStatus(-50, "Other"));
    EXPECT_FALSE(liveAudioCheckStatus(0, "Fine"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Opening ('!dev')\nError: Other (-50)\n");
}

TEST(LiveAudioManager, FloatOutputIsInterleavedChannelByChannel) {
    Output out;
    // Counting from 1 keeps the first frame distinguishable from silence.
    auto next = std::make_shared<std::atomic<int>>(1);
    out.manager->setOutputBlock(countingBlock(next));
    ASSERT_TRUE(out.manager->play());
    const auto samples = asFloats(out.device->pull(3));
    EXPECT_EQ(samples, (std::vector<float>{1, -1, 2, -2, 3, -3}));
}

TEST(LiveAudioManager, SixteenBitOutputScalesAndTruncates) {
    Output out({.bitsPerChannel = 16});
    out.manager->setOutputBlock([](float* data, std::uint32_t frames, std::uint32_t channels) {
        // Scaling is by 32,767 with the fraction cut off: 0.99999 gives 32,766.67 and so 32,766,
        // and -1 gives -32,767. Values outside the range are clamped: 2 becomes 32,767 and -2
        // becomes -32,768. Six values fill exactly three stereo frames.
        const float values[] = {1.0f, -1.0f, 0.99999f, 0.0f, 2.0f, -2.0f};
        for (std::uint32_t i = 0; i < frames * channels; ++i) data[i] = values[i % 6];
    });
    ASSERT_TRUE(out.manager->play());
    EXPECT_EQ(out.manager->numBytesPerSample(), 2u);
    EXPECT_EQ(asShorts(out.device->pull(3)),
              (std::vector<std::int16_t>{32767, -32767, 32766, 0, 32767, -32768}));
}

TEST(LiveAudioManager, SilenceWithoutBlockOrWhileNotPlaying) {
    Output out;
    ASSERT_TRUE(out.manager->play());
    for (const std::uint8_t byte : out.device->pull(64)) ASSERT_EQ(byte, 0);
    out.manager->setOutputBlock([](float* data, std::uint32_t frames, std::uint32_t channels) {
        for (std::uint32_t i = 0; i < frames * channels; ++i) data[i] = 0.5f;
    });
    out.manager->pause();
    // Prefilled with 0xff so that zeros afterwards prove the manager wrote the silence itself. 64
    // frames of two 4-byte samples take 64 * 8 bytes.
    std::vector<std::uint8_t> bytes(64 * 8, 0xff);
    AudioBuffer buffer{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 2};
    out.device->pullInto(64, {&buffer, 1});
    for (const std::uint8_t byte : bytes) ASSERT_EQ(byte, 0);
}

TEST(LiveAudioManager, RequestsLargerThanTheStagingBufferComeInChunks) {
    Output out;
    auto next = std::make_shared<std::atomic<int>>(0);
    std::vector<std::uint32_t> chunkSizes;
    auto counting = countingBlock(next);
    out.manager->setOutputBlock([&](float* data, std::uint32_t frames, std::uint32_t channels) {
        chunkSizes.push_back(frames);
        counting(data, frames, channels);
    });
    ASSERT_TRUE(out.manager->play());
    const std::uint32_t frames = 10000;  // 20,000 samples in stereo: more than 8,192
    const auto samples = asFloats(out.device->pull(frames));
    // 8,192 staging samples hold 4,096 stereo frames, so 10,000 frames split into 4,096, 4,096 and
    // a rest of 1,808.
    EXPECT_EQ(chunkSizes, (std::vector<std::uint32_t>{4096, 4096, 1808}));
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The numbering must run on across chunk borders, which shows that each chunk is written
        // behind the previous one. Floats hold whole numbers of this size exactly, so plain
        // equality works.
        ASSERT_EQ(samples[2 * i], static_cast<float>(i)) << i;
        ASSERT_EQ(samples[2 * i + 1], -static_cast<float>(i)) << i;
    }
}

TEST(LiveAudioManager, OddBufferLayoutsNeverWritePastABuffer) {
    Output out({.outputChannels = 2});
    auto next = std::make_shared<std::atomic<int>>(1);
    out.manager->setOutputBlock(countingBlock(next));
    ASSERT_TRUE(out.manager->play());
    // One buffer per channel (mono each) receives staging channel 0; a four-channel buffer
    // keeps its extra channels silent; a buffer too short for the request is filled only to
    // its end (guard words after each stay untouched).
    std::vector<float> mono(4 + 1, 7.0f), quad(4 * 4 + 1, 7.0f), shortOne(2 * 2 + 1, 7.0f);
    // The fields are data, size in bytes and channel count. The last buffer offers 16 bytes, two
    // stereo frames, for a request of four.
    AudioBuffer buffers[] = {{mono.data(), 4 * 4, 1}, {quad.data(), 16 * 4, 4}, {shortOne.data(), 4 * 4, 2}};
    out.device->pullInto(4, buffers);
    // The three buffers start from the same frame 1: the block ran once for the request and its
    // staging samples were copied to each buffer.
    EXPECT_EQ(mono, (std::vector<float>{1, 2, 3, 4, 7}));
    EXPECT_EQ(quad, (std::vector<float>{1, -1, 0, 0, 2, -2, 0, 0, 3, -3, 0, 0, 4, -4, 0, 0, 7}));
    EXPECT_EQ(shortOne, (std::vector<float>{1, -1, 2, -2, 7}));
}

TEST(LiveAudioManager, ReplacingTheBlockDuringARenderKeepsTheOldOneAliveToTheEnd) {
    Output out;
    std::atomic<bool> inside{false}, release{false};
    // Owned by the block's capture, so its destructor reports the moment the last copy of the
    // block is gone. The flag lives outside the object and can still be read afterwards.
    struct Tracker {
        explicit Tracker(std::atomic<bool>* flag) : destroyed(flag) {}
        ~Tracker() { *destroyed = true; }
        std::atomic<bool>* destroyed;
    };
    std::atomic<bool> destroyed{false};
    auto tracker = std::make_shared<Tracker>(&destroyed);
    out.manager->setOutputBlock([&, tracker](float* data, std::uint32_t frames, std::uint32_t channels) {
        // Tells the test that the render thread is inside the block, which then spins until
        // released, holding the call open while the block is replaced.
        inside = true;
        while (!release) std::this_thread::yield();
        // Writes -1 if the tracker had been destroyed during the call, which the final loop would
        // notice.
        std::fill(data, data + frames * channels, tracker->destroyed->load() ? -1.0f : 0.25f);
    });
    // Drops the test's own reference, leaving the block as the sole owner.
    tracker.reset();
    ASSERT_TRUE(out.manager->play());
    std::vector<std::uint8_t> result;
    std::thread render([&] { result = out.device->pull(8); });
    while (!inside) std::this_thread::yield();
    // This call has to return while the render is still running: release is set only afterwards,
    // so a manager that waited for the render here would hang the test.
    out.manager->setOutputBlock(nullptr);  // the main thread clears it mid-call
    EXPECT_FALSE(destroyed);
    release = true;
    // Joining comes before the last checks because result is written by the render thread and the
    // old block is let go when its call ends.
    render.join();
    EXPECT_TRUE(destroyed);
    for (const float sample : asFloats(result)) EXPECT_EQ(sample, 0.25f);
}

TEST(LiveAudioManager, InterruptionPausesAndItsEndResumesOnlyWhatWasPlaying) {
    Output out;
    int notifications = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        kLivePlayerInterruptedStateChangeNotification, nullptr, nullptr,
        [&](const platform::Notification&) { ++notifications; });
    ASSERT_TRUE(out.manager->play());
    out.device->interrupt(true);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(out.manager->isInterrupted());
    EXPECT_FALSE(out.manager->playing());
    EXPECT_FALSE(out.device->pulling());
    out.device->interrupt(false);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(out.manager->isInterrupted());
    EXPECT_TRUE(out.manager->playing());
    // One notification for the beginning and one for the end.
    EXPECT_EQ(notifications, 2);

    // Paused by hand before the interruption, so its end must not start playback. Both events
    // still notify, which takes the count from 2 to 4.
    out.manager->pause();
    out.device->interrupt(true);
    out.device->interrupt(false);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(out.manager->playing());
    EXPECT_EQ(notifications, 4);
}

TEST(LiveAudioManager, RouteAndVolumeChangesAreFollowed) {
    Output out;
    ASSERT_TRUE(out.manager->activateAudioSession());
    out.device->changeRoute("Headphones");
    out.device->changeOutputVolume(0.25f);
    platform::RunLoop::main().drain();
    EXPECT_EQ(out.manager->audioRoute(), "Headphones");
    EXPECT_FLOAT_EQ(out.manager->outputVolume(), 0.25f);
    out.manager->deactivateAudioSession();  // listeners removed
    out.device->changeOutputVolume(0.75f);
    platform::RunLoop::main().drain();
    // Still the value from before deactivation; the 0.75 was not picked up.
    EXPECT_FLOAT_EQ(out.manager->outputVolume(), 0.25f);
    // A change posted while active but delivered after deactivation reads nothing.
    ASSERT_TRUE(out.manager->activateAudioSession());
    out.device->changeRoute("Bluetooth");
    out.manager->deactivateAudioSession();
    platform::RunLoop::main().drain();
    // The route keeps its last value read while active, so "Bluetooth" does not appear.
    EXPECT_EQ(out.manager->audioRoute(), "Headphones");
}

}  // namespace
