/*
 * Drives the virtual, silent and SDL audio devices through the session and unit calls a player
 * makes, and checks what reaches the render callback and the listeners. Unit tests share one setup
 * order: create, set the callback, initialize, then start. The virtual device renders when a test
 * calls pull(), while the silent and SDL devices ask for sound by themselves, so those tests pump
 * until the callback count moves. Events and timed requests are stepped by draining the main run
 * loop or advancing a virtual clock.
 */
#include "Platform/Media/AudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Media/SdlAudioDevice.h"

namespace {

using namespace platform::media;

// A failed ASSERT here leaves this helper but not the calling test, which goes on to its own
// checks.
void prepareUnit(AudioDevice& device, AudioDevice::RenderCallback callback) {
    ASSERT_EQ(device.createUnit(), 0);
    ASSERT_EQ(device.setRenderCallback(std::move(callback)), 0);
    ASSERT_EQ(device.initializeUnit(), 0);
}

TEST(AudioDevice, VirtualDevicePullsOnlyWhileTheUnitRuns) {
    VirtualAudioDevice device({.outputChannels = 1, .sampleRate = 8000, .bitsPerChannel = 16});
    int calls = 0;
    prepareUnit(device, [&](std::uint32_t frames, std::span<AudioBuffer> buffers) {
        ++calls;
        auto* samples = static_cast<std::int16_t*>(buffers[0].data);
        for (std::uint32_t i = 0; i < frames; ++i) samples[i] = static_cast<std::int16_t>(i + 1);
    });
    EXPECT_EQ(device.pull(4), std::vector<std::uint8_t>(8, 0));  // stopped: silence, nothing asked
    ASSERT_EQ(device.startUnit(), 0);
    const auto bytes = device.pull(3);
    // Samples 1, 2 and 3 as 16-bit values, low byte first, so three mono frames make six bytes.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 0, 2, 0, 3, 0}));
    ASSERT_EQ(device.stopUnit(), 0);
    device.pull(3);
    EXPECT_EQ(calls, 1);
}

TEST(AudioDevice, InjectedFailuresAndUnitCallsWithoutAUnit) {
    VirtualAudioDevice device;
    AudioStreamFormat format;
    // No unit has been created, so there is no stream format to report.
    EXPECT_NE(device.streamFormat(&format), 0);
    device.setFailure("setActive", fourCharCode("!act"));
    EXPECT_EQ(device.setActive(true), fourCharCode("!act"));
    EXPECT_FALSE(device.sessionState().active);
    // A code of 0 clears the injected failure, and the next call goes through.
    device.setFailure("setActive", 0);
    EXPECT_EQ(device.setActive(true), 0);
    EXPECT_TRUE(device.sessionState().active);
}

TEST(AudioDevice, EventsReachTheListenersOnTheMainQueueOnlyWhileListening) {
    const auto shared = std::make_shared<VirtualAudioDevice>();
    VirtualAudioDevice& device = *shared;
    std::vector<std::string> events;
    AudioDevice::Listeners listeners;
    listeners.interruption = [&](bool began) { events.push_back(began ? "begin" : "end"); };
    listeners.routeChange = [&] { events.push_back("route"); };
    listeners.volumeChange = [&](float volume) { events.push_back("volume " + std::to_string(volume)); };
    ASSERT_EQ(device.initializeSession(listeners), 0);
    device.changeRoute("Headphones");  // not listening yet
    ASSERT_EQ(device.addPropertyListeners(), 0);
    device.changeRoute("Speaker");
    device.changeOutputVolume(0.25f);
    device.interrupt(true);
    // The changes are queued, not delivered inside the calls that cause them; draining the main
    // run loop delivers them in order.
    EXPECT_TRUE(events.empty());
    platform::RunLoop::main().drain();
    EXPECT_EQ(events, (std::vector<std::string>{"route", "volume 0.250000", "begin"}));
    std::string route;
    device.audioRoute(&route);
    EXPECT_EQ(route, "Speaker");
}

TEST(AudioDevice, SilentDevicePullsAtTheHardwarePaceOnTheClock) {
    platform::ScopedVirtualClock clock;
    SilentAudioDevice device({.sampleRate = 1024});  // one request of 1,024 frames a second
    std::atomic<int> calls{0};
    prepareUnit(device, [&](std::uint32_t frames, std::span<AudioBuffer> buffers) {
        EXPECT_EQ(frames, 1024u);
        std::memset(buffers[0].data, 0, buffers[0].byteSize);
        ++calls;
    });
    ASSERT_EQ(device.startUnit(), 0);
    // The clock may move only once the device is waiting on it; advancing earlier would let its
    // one-second wait begin after the half second had passed.
    ASSERT_TRUE(platform::pumpUntil([&] { return clock->waitingThreads() > 0; }));
    clock->advance(platform::seconds(0.5));
    EXPECT_EQ(calls, 0);
    clock->advance(platform::seconds(0.5));
    // Both conditions matter: the callback has run, and the device is waiting again before the
    // next advance.
    ASSERT_TRUE(platform::pumpUntil([&] { return calls == 1 && clock->waitingThreads() > 0; }));
    clock->advance(platform::seconds(1));
    ASSERT_TRUE(platform::pumpUntil([&] { return calls == 2; }));
    ASSERT_EQ(device.stopUnit(), 0);
}

TEST(AudioDevice, SdlDevicePullsThroughTheRenderCallback) {
    // SDL's dummy audio driver (set for every test) pulls without a sound card.
    SdlAudioDevice device;
    std::atomic<int> calls{0};
    std::atomic<bool> sizesAgree{true};
    prepareUnit(device, [&](std::uint32_t frames, std::span<AudioBuffer> buffers) {
        // Two channels of 4-byte samples make 8 bytes a frame. A mismatch is noted in an atomic
        // flag and checked by the test body after the stop.
        if (buffers.size() != 1 || buffers[0].byteSize != frames * 8 || buffers[0].numberChannels != 2)
            sizesAgree = false;
        std::memset(buffers[0].data, 0, buffers[0].byteSize);
        ++calls;
    });
    ASSERT_EQ(device.startUnit(), 0);
    EXPECT_TRUE(platform::pumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(device.stopUnit(), 0);
    // Read after stopUnit(), so a callback arriving during disposal would show up as a changed
    // count.
    const int after = calls;
    EXPECT_TRUE(sizesAgree);
    EXPECT_EQ(device.disposeUnit(), 0);
    EXPECT_EQ(calls, after);
}

}  // namespace
