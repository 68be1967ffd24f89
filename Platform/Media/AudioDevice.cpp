/*
 * Models an audio session and its single output unit as recorded state, and leaves the pulling of
 * samples to subclasses through startHardware and stopHardware. A unit is created, given a format
 * and a callback, initialized and then started; from then on the hardware side calls render, which
 * runs the client's callback. In the base class mutex_ guards the state and renderMutex_ the
 * callback, so a long render does not by itself block a state query. Route, volume and
 * interruption events reach the client through the main queue.
 */
#include "Platform/Media/AudioDevice.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/NotificationCenter.h"

namespace platform::media {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AudioDevice>& sharedSlot() {
    static std::shared_ptr<AudioDevice> device;
    return device;
}

// The session's own failure when a unit call comes without a unit.
constexpr AudioStatus kNoUnit = -50;

}  // namespace

AudioDevice::AudioDevice(Hardware hardware) : hardware_(std::move(hardware)) {}
AudioDevice::~AudioDevice() = default;

std::shared_ptr<AudioDevice> AudioDevice::shared() {
    std::lock_guard lock(sharedMutex());
    if (!sharedSlot()) sharedSlot() = std::make_shared<SilentAudioDevice>();
    return sharedSlot();
}

// Passing null empties the slot, and the next shared() call then makes a new silent device.
void AudioDevice::setShared(std::shared_ptr<AudioDevice> device) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(device);
}

// Takes no lock itself: callers already hold mutex_, which is not recursive.
AudioStatus AudioDevice::failureOf(const char* operation) const {
    const auto found = failures_.find(operation);
    return found == failures_.end() ? 0 : found->second;
}

void AudioDevice::setFailure(const std::string& operation, AudioStatus status) {
    std::lock_guard lock(mutex_);
    if (status == 0) {
        failures_.erase(operation);
    } else {
        failures_[operation] = status;
    }
}

// The injected failure of the call, or its change made under the lock.
template <class Change>
AudioStatus AudioDevice::guarded(const char* operation, Change&& change) const {
    std::lock_guard lock(mutex_);
    // An injected failure returns before the change runs, so state and output arguments stay as
    // they were.
    if (const AudioStatus failed = failureOf(operation)) return failed;
    if constexpr (std::is_void_v<decltype(change())>) {
        change();
        return 0;
    } else {
        return change();
    }
}

AudioStatus AudioDevice::initializeSession(Listeners listeners) {
    return guarded("initializeSession", [&] {
        listeners_ = std::move(listeners);
        state_.initialized = true;
    });
}
AudioStatus AudioDevice::setCategory(const std::string& category) {
    return guarded("setCategory", [&] { state_.category = category; });
}
AudioStatus AudioDevice::setDefaultToSpeaker(bool speaker) {
    return guarded("setDefaultToSpeaker", [&] { state_.defaultToSpeaker = speaker; });
}
AudioStatus AudioDevice::setDuckOthers(bool duck) {
    return guarded("setDuckOthers", [&] { state_.duckOthers = duck; });
}
AudioStatus AudioDevice::setPreferredIOBufferDuration(float seconds) {
    return guarded("setPreferredIOBufferDuration", [&] { state_.preferredIOBufferDuration = seconds; });
}
AudioStatus AudioDevice::addPropertyListeners() {
    return guarded("addPropertyListeners", [&] { state_.listening = true; });
}
AudioStatus AudioDevice::removePropertyListeners() {
    return guarded("removePropertyListeners", [&] { state_.listening = false; });
}
AudioStatus AudioDevice::setActive(bool active) {
    return guarded("setActive", [&] { state_.active = active; });
}
AudioStatus AudioDevice::audioRoute(std::string* route) const {
    return guarded("audioRoute", [&] { *route = hardware_.route; });
}
AudioStatus AudioDevice::hardwareOutputChannels(std::uint32_t* channels) const {
    return guarded("hardwareOutputChannels", [&] { *channels = hardware_.outputChannels; });
}
AudioStatus AudioDevice::hardwareSampleRate(double* rate) const {
    return guarded("hardwareSampleRate", [&] { *rate = hardware_.sampleRate; });
}
AudioStatus AudioDevice::hardwareOutputVolume(float* volume) const {
    return guarded("hardwareOutputVolume", [&] { *volume = hardware_.outputVolume; });
}

AudioStatus AudioDevice::createUnit() {
    return guarded("createUnit", [&] {
        state_.unitExists = true;
        ++state_.unitsCreated;
        format_ = {hardware_.sampleRate, hardware_.outputChannels, hardware_.bitsPerChannel};
    });
}
AudioStatus AudioDevice::streamFormat(AudioStreamFormat* format) const {
    return guarded("streamFormat", [&] {
        if (!state_.unitExists) return kNoUnit;
        *format = format_;
        return AudioStatus{0};
    });
}
AudioStatus AudioDevice::setStreamFormat(const AudioStreamFormat& format) {
    // The hardware keeps its sample size and channel count; only the rate follows the client.
    return guarded("setStreamFormat", [&] {
        if (!state_.unitExists) return kNoUnit;
        // A request for 48000 Hz mono thus succeeds but leaves the channel count as it was;
        // streamFormat tells what was taken.
        format_.sampleRate = format.sampleRate;
        return AudioStatus{0};
    });
}
AudioStatus AudioDevice::initializeUnit() {
    return guarded("initializeUnit", [&] {
        if (!state_.unitExists) return kNoUnit;
        state_.unitInitialized = true;
        return AudioStatus{0};
    });
}
AudioStatus AudioDevice::uninitializeUnit() {
    return guarded("uninitializeUnit", [&] { state_.unitInitialized = false; });
}

AudioStatus AudioDevice::setRenderCallback(RenderCallback callback) {
    {
        std::lock_guard lock(mutex_);
        if (const AudioStatus failed = failureOf("setRenderCallback")) return failed;
        if (!state_.unitExists) return kNoUnit;
    }
    // mutex_ is released by now: a callback still running holds renderMutex_ and may be waiting
    // for mutex_ in a call such as streamFormat, so holding both here could deadlock. Once this
    // lock is gained, the old callback has finished.
    std::lock_guard render(renderMutex_);
    renderCallback_ = std::move(callback);
    return 0;
}

AudioStatus AudioDevice::disposeUnit() {
    {
        std::lock_guard lock(mutex_);
        if (const AudioStatus failed = failureOf("disposeUnit")) return failed;
        if (state_.unitStarted) stopHardware();
        // The unit flags are not named, so they fall back to false, while the session settings and
        // the creation count carry over. A new session field must be added to this list, or
        // disposal resets it.
        state_ = {.initialized = state_.initialized,
                  .active = state_.active,
                  .listening = state_.listening,
                  .category = state_.category,
                  .defaultToSpeaker = state_.defaultToSpeaker,
                  .duckOthers = state_.duckOthers,
                  .preferredIOBufferDuration = state_.preferredIOBufferDuration,
                  .unitsCreated = state_.unitsCreated};
    }
    std::lock_guard render(renderMutex_);
    renderCallback_ = nullptr;
    return 0;
}

AudioStatus AudioDevice::startUnit() {
    std::lock_guard lock(mutex_);
    if (const AudioStatus failed = failureOf("startUnit")) return failed;
    // initializeUnit demands a unit and disposeUnit clears both flags, so this one test also
    // covers a unit that does not exist.
    if (!state_.unitInitialized) return kNoUnit;
    if (state_.unitStarted) return 0;
    if (const AudioStatus failed = startHardware(format_)) return failed;
    state_.unitStarted = true;
    return 0;
}

AudioStatus AudioDevice::stopUnit() {
    std::lock_guard lock(mutex_);
    if (const AudioStatus failed = failureOf("stopUnit")) return failed;
    if (state_.unitStarted) stopHardware();
    state_.unitStarted = false;
    return 0;
}

AudioDevice::SessionState AudioDevice::sessionState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void AudioDevice::render(std::uint32_t frames, std::span<AudioBuffer> buffers) {
    std::lock_guard lock(renderMutex_);
    if (renderCallback_) {
        renderCallback_(frames, buffers);
    } else {
        // Zero bytes are silence in both sample layouts, 32-bit float and signed 16-bit.
        for (AudioBuffer& buffer : buffers) std::memset(buffer.data, 0, buffer.byteSize);
    }
}

void AudioDevice::postToListeners(std::function<void(const Listeners&)> call) {
    // The weak pointer keeps a queued event from prolonging the device's life; if the device is
    // gone by then, the event is dropped.
    DispatchQueue::main()->async([weak = weak_from_this(), call = std::move(call)] {
        const auto self = weak.lock();
        if (!self) return;
        Listeners listeners;
        {
            // Listeners are copied at delivery and called after the lock is released, so they may
            // call back into the device.
            std::lock_guard lock(self->mutex_);
            listeners = self->listeners_;
        }
        call(listeners);
    });
}

void AudioDevice::changeRoute(std::string route) {
    {
        std::lock_guard lock(mutex_);
        hardware_.route = std::move(route);
        // The route is stored even when nobody listens, so audioRoute reports it. Listening is
        // checked now, not at delivery: removePropertyListeners does not recall an event already
        // queued.
        if (!state_.listening) return;
    }
    postToListeners([](const Listeners& l) {
        if (l.routeChange) l.routeChange();
    });
}

void AudioDevice::changeOutputVolume(float volume) {
    {
        std::lock_guard lock(mutex_);
        hardware_.outputVolume = volume;
        if (!state_.listening) return;
    }
    postToListeners([volume](const Listeners& l) {
        if (l.volumeChange) l.volumeChange(volume);
    });
}

// Does not depend on addPropertyListeners, unlike route and volume changes. The notification
// captures nothing of the device, so it is posted even if the device is gone by then.
void AudioDevice::interrupt(bool began) {
    postToListeners([began](const Listeners& l) {
        if (l.interruption) l.interruption(began);
    });
    DispatchQueue::main()->async([began] {
        NotificationCenter::defaultCenter().post(kAudioSessionInterruptionNotification, {},
                                                 Json{{"began", began}});
    });
}

VirtualAudioDevice::VirtualAudioDevice(Hardware hardware) : AudioDevice(std::move(hardware)) {}

AudioStatus VirtualAudioDevice::startHardware(const AudioStreamFormat&) {
    std::lock_guard lock(pullMutex_);
    started_ = true;
    return 0;
}

void VirtualAudioDevice::stopHardware() {
    std::lock_guard lock(pullMutex_);
    started_ = false;
}

bool VirtualAudioDevice::pulling() const {
    std::lock_guard lock(pullMutex_);
    return started_;
}

std::vector<std::uint8_t> VirtualAudioDevice::pull(std::uint32_t frames) {
    AudioStreamFormat format;
    streamFormat(&format);  // the hardware's default without a unit
    // Without a unit, format keeps its struct defaults: 2 channels × 32 bits / 8 = 8 bytes a
    // frame, so 512 frames give 4096 bytes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * format.bytesPerFrame());
    AudioBuffer buffer{bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                       format.channelsPerFrame};
    pullInto(frames, {&buffer, 1});
    return bytes;
}

void VirtualAudioDevice::pullInto(std::uint32_t frames, std::span<AudioBuffer> buffers) {
    if (!pulling()) {
        for (AudioBuffer& buffer : buffers) std::memset(buffer.data, 0, buffer.byteSize);
        return;
    }
    render(frames, buffers);
}

SilentAudioDevice::SilentAudioDevice(Hardware hardware) : AudioDevice(std::move(hardware)) {}

SilentAudioDevice::~SilentAudioDevice() {
    // Must happen before the members go: destroying a joinable std::thread ends the program, and
    // the thread uses this object.
    stopHardware();
}

AudioStatus SilentAudioDevice::startHardware(const AudioStreamFormat& format) {
    // Ends an earlier thread first, as assigning over a joinable std::thread terminates the
    // program.
    stopHardware();
    running_ = true;
    thread_ = std::thread([this, format] {
        constexpr std::uint32_t kFrames = 1024;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kFrames) * format.bytesPerFrame());
        // At 44100 Hz this is 1024 / 44100, about 23.2 ms; the lower bound of 1 avoids dividing by
        // a rate of 0.
        const Clock::Duration period = platform::seconds(kFrames / std::max(1.0, format.sampleRate));
        Clock::TimePoint next = Clock::shared().now();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // Counted from the previous deadline rather than from now, so a slow render does
                // not shift the later ones.
                next += period;
                if (Clock::shared().waitUntil(changed_, lock, next, [this] { return !running_; })) return;
            }
            AudioBuffer buffer{bytes.data(), static_cast<std::uint32_t>(bytes.size()), format.channelsPerFrame};
            // Runs without this class's lock, so stopHardware can clear running_ during a render;
            // its join then waits for that render to end.
            render(kFrames, {&buffer, 1});
        }
    });
    return 0;
}

void SilentAudioDevice::stopHardware() {
    {
        // This mutex_ is SilentAudioDevice's own, distinct from the base class's, which stopUnit
        // holds during this call. Changing the flag under it keeps the waiting thread from missing
        // the wake-up between its test and its sleep.
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

ScopedVirtualAudioDevice::ScopedVirtualAudioDevice(AudioDevice::Hardware hardware)
    : device_(std::make_shared<VirtualAudioDevice>(std::move(hardware))),
      previous_(AudioDevice::shared()) {
    // previous_ was read before this line, so it holds the device that was in place until now.
    AudioDevice::setShared(device_);
}

ScopedVirtualAudioDevice::~ScopedVirtualAudioDevice() {
    // Nested scopes must end in reverse order, or an older device is put back over a newer one.
    AudioDevice::setShared(previous_);
}

}  // namespace platform::media
