#pragma once

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace platform::media {

// Status of an audio call: 0 is success; failures are four-character codes or small numbers.
using AudioStatus = std::int32_t;

constexpr AudioStatus fourCharCode(const char (&code)[5]) {
    return static_cast<AudioStatus>((static_cast<std::uint32_t>(code[0]) << 24) |
                                    (static_cast<std::uint32_t>(code[1]) << 16) |
                                    (static_cast<std::uint32_t>(code[2]) << 8) |
                                    static_cast<std::uint32_t>(code[3]));
}

// The sample layout of an output unit's input side: interleaved frames of 32-bit floats
// (32 bits) or signed 16-bit integers (16 bits).
struct AudioStreamFormat {
    double sampleRate = 44100;
    std::uint32_t channelsPerFrame = 2;
    std::uint32_t bitsPerChannel = 32;
    std::uint32_t bytesPerFrame() const { return channelsPerFrame * bitsPerChannel / 8; }
};

// One buffer of a render request.
struct AudioBuffer {
    void* data = nullptr;
    std::uint32_t byteSize = 0;
    std::uint32_t numberChannels = 0;
};

// Posted on the main queue for every interruption of the shared device's session, to everyone
// (the session's own listener hears it too); userInfo {"began": true or false}.
inline constexpr const char* kAudioSessionInterruptionNotification = "AVAudioSessionInterruptionNotification";

// The phone's audio session and its one output unit, as the platform offers them: session
// settings, route, hardware rate, channels and volume, property listeners, interruptions, and
// a unit that, once started, pulls samples through a render callback on its render thread.
// Subclasses are the hardware: a virtual device that tests pull by hand, or SDL2 audio.
// The session and unit calls come from the main thread; the render callback runs on the
// device's render thread. Events reach the listeners only of a device owned by a shared pointer.
class AudioDevice : public std::enable_shared_from_this<AudioDevice> {
public:
    using RenderCallback = std::function<void(std::uint32_t frames, std::span<AudioBuffer> buffers)>;
    struct Listeners {
        std::function<void(bool began)> interruption;  // main queue
        std::function<void()> routeChange;              // main queue
        std::function<void(float volume)> volumeChange; // main queue
    };

    // The hardware as it reports itself.
    struct Hardware {
        std::string route = "Speaker";
        std::uint32_t outputChannels = 2;
        double sampleRate = 44100;
        float outputVolume = 0.5f;
        std::uint32_t bitsPerChannel = 32;
    };

    explicit AudioDevice(Hardware hardware);
    virtual ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // The device of the process; a `SilentAudioDevice` until one is installed.
    static std::shared_ptr<AudioDevice> shared();
    static void setShared(std::shared_ptr<AudioDevice> device);

    // Session.
    AudioStatus initializeSession(Listeners listeners);
    AudioStatus setCategory(const std::string& category);
    AudioStatus setDefaultToSpeaker(bool speaker);
    AudioStatus setDuckOthers(bool duck);
    AudioStatus setPreferredIOBufferDuration(float seconds);
    AudioStatus addPropertyListeners();
    AudioStatus removePropertyListeners();
    AudioStatus setActive(bool active);
    AudioStatus audioRoute(std::string* route) const;
    AudioStatus hardwareOutputChannels(std::uint32_t* channels) const;
    AudioStatus hardwareSampleRate(double* rate) const;
    AudioStatus hardwareOutputVolume(float* volume) const;

    // Output unit.
    AudioStatus createUnit();
    AudioStatus disposeUnit();
    AudioStatus streamFormat(AudioStreamFormat* format) const;
    AudioStatus setStreamFormat(const AudioStreamFormat& format);
    AudioStatus setRenderCallback(RenderCallback callback);
    AudioStatus initializeUnit();
    AudioStatus uninitializeUnit();
    AudioStatus startUnit();
    AudioStatus stopUnit();

    // What the session and unit were told (tests, diagnostics).
    struct SessionState {
        bool initialized = false;
        bool active = false;
        bool listening = false;
        std::string category;
        bool defaultToSpeaker = false;
        bool duckOthers = false;
        float preferredIOBufferDuration = 0;
        bool unitExists = false;
        bool unitInitialized = false;
        bool unitStarted = false;
        int unitsCreated = 0;
    };
    SessionState sessionState() const;

    // Makes the named call ("setActive", "createUnit", ...) answer `status` until cleared
    // with 0: how tests and a failing device report errors.
    void setFailure(const std::string& operation, AudioStatus status);

    // Platform events, delivered to the listeners on the main queue.
    void changeRoute(std::string route);
    void changeOutputVolume(float volume);
    void interrupt(bool began);

protected:
    // One render request of `frames` frames into the given buffers (render thread).
    void render(std::uint32_t frames, std::span<AudioBuffer> buffers);
    // The hardware starts or stops pulling with this format.
    virtual AudioStatus startHardware(const AudioStreamFormat& format) = 0;
    virtual void stopHardware() = 0;

private:
    AudioStatus failureOf(const char* operation) const;
    template <class Change>
    AudioStatus guarded(const char* operation, Change&& change) const;
    void postToListeners(std::function<void(const Listeners&)> call);

    mutable std::mutex mutex_;
    Hardware hardware_;
    Listeners listeners_;
    SessionState state_;
    AudioStreamFormat format_;
    std::map<std::string, AudioStatus> failures_;
    std::mutex renderMutex_;  // the render callback is replaced only between render calls
    RenderCallback renderCallback_;
};

// A device nobody listens to: tests pull its render requests by hand with a chosen format.
class VirtualAudioDevice : public AudioDevice {
public:
    explicit VirtualAudioDevice(Hardware hardware = {});

    // One render request as the hardware would make it: one interleaved buffer of `frames`
    // frames in the unit's format. Silence (all zero bytes) while the unit is stopped.
    std::vector<std::uint8_t> pull(std::uint32_t frames);
    // A request into buffers the caller lays out (several buffers, odd channel counts).
    void pullInto(std::uint32_t frames, std::span<AudioBuffer> buffers);
    bool pulling() const;

protected:
    AudioStatus startHardware(const AudioStreamFormat& format) override;
    void stopHardware() override;

private:
    mutable std::mutex pullMutex_;
    bool started_ = false;
};

// The device of a machine without sound: once started it pulls render requests of 1,024
// frames at the hardware's pace (on the shared clock) on a thread of its own and discards
// them, so a client that waits on its output keeps moving as it would with a sound card.
class SilentAudioDevice : public AudioDevice {
public:
    explicit SilentAudioDevice(Hardware hardware = {});
    ~SilentAudioDevice() override;

protected:
    AudioStatus startHardware(const AudioStreamFormat& format) override;
    void stopHardware() override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    std::thread thread_;
};

// Installs a fresh virtual device as the process's device for the scope (tests).
class ScopedVirtualAudioDevice {
public:
    explicit ScopedVirtualAudioDevice(AudioDevice::Hardware hardware = {});
    ~ScopedVirtualAudioDevice();
    ScopedVirtualAudioDevice(const ScopedVirtualAudioDevice&) = delete;
    ScopedVirtualAudioDevice& operator=(const ScopedVirtualAudioDevice&) = delete;
    VirtualAudioDevice& device() { return *device_; }
    VirtualAudioDevice* operator->() { return device_.get(); }

private:
    std::shared_ptr<VirtualAudioDevice> device_;
    std::shared_ptr<AudioDevice> previous_;
};

}  // namespace platform::media
