/*
 * Runs the live audio output from session setup to sample conversion. Starting playback activates
 * the session on demand, which picks a device, installs its listeners, reads the route and
 * configures the unit; if activation or the start fails, a silent sink goes through the same
 * steps. From then on the device's callback drives the data: the client's block fills the staging
 * buffer and each chunk is converted into the hardware buffers. The render path shares the playing
 * flag, the format counts and the block with the control methods through atomics, while the route
 * string has its own mutex.
 */
#include "LiveVideo/player/LiveAudioManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "LiveVideo/media/LiveLog.h"
#include "Platform/Core/NotificationCenter.h"

using platform::media::AudioBuffer;
using platform::media::AudioDevice;
using platform::media::AudioStatus;
using platform::media::AudioStreamFormat;

namespace {

constexpr float kPreferredIOBufferDuration = 0.0232f;

// Splits the status into four bytes, highest first, and quotes them if all are printable:
// 0x666D743F gives 'fmt?', while 1 gives the plain number 1.
std::string statusText(AudioStatus status) {
    const auto bits = static_cast<std::uint32_t>(status);
    const char code[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                          static_cast<char>(bits >> 8), static_cast<char>(bits)};
    // isprint is undefined for negative values other than EOF, hence the cast to unsigned char.
    if (std::all_of(code, code + 4, [](char c) { return std::isprint(static_cast<unsigned char>(c)); }))
        return "'" + std::string(code, 4) + "'";
    return std::to_string(status);
}

}  // namespace

bool liveAudioCheckStatus(AudioStatus status, const char* operation) {
    if (status == 0) return false;
    std::fprintf(stderr, "Error: %s (%s)\n", operation, statusText(status).c_str());
    return true;
}

std::shared_ptr<LiveAudioManager> LiveAudioManager::audioManager() {
    // The object has to be owned by a shared_ptr: weak_from_this would otherwise give the device
    // listeners an empty pointer, and they would do nothing.
    static const std::shared_ptr<LiveAudioManager> shared = std::make_shared<LiveAudioManagerImpl>();
    return shared;
}

LiveAudioManagerImpl::LiveAudioManagerImpl(std::shared_ptr<AudioDevice> device)
    : fixedDevice_(std::move(device)),
      outData_(std::make_unique<std::array<float, kStagingSamples>>()) {
    outData_->fill(0.0f);
}

LiveAudioManagerImpl::~LiveAudioManagerImpl() {
    deactivateAudioSession();
}

std::string LiveAudioManagerImpl::audioRoute() const {
    std::lock_guard lock(routeMutex_);
    return audioRoute_;
}

void LiveAudioManagerImpl::setIsInterrupted(bool interrupted) {
    // The flag changes before the post, so an observer that reads it sees the new state.
    isInterrupted_ = interrupted;
    platform::NotificationCenter::defaultCenter().post(kLivePlayerInterruptedStateChangeNotification);
}

void LiveAudioManagerImpl::setOutputBlock(OutputBlock block) {
    // An empty function is stored as null, which lets the render path test the pointer alone
    // before calling.
    outputBlock_.store(block ? std::make_shared<const OutputBlock>(std::move(block)) : nullptr);
}

bool LiveAudioManagerImpl::activateAudioSession() {
    if (activated_) return true;
    // A silent sink takes precedence while one is set, then the device given at construction, then
    // the process's current one.
    const auto device = silentDevice_ ? silentDevice_ : fixedDevice_ ? fixedDevice_ : AudioDevice::shared();
    // Listeners are installed once per device, so reactivating on the same one skips this. The
    // weak reference does not keep the device alive; if it is gone or another was chosen,
    // initialisation runs again.
    if (initializedDevice_.lock() != device) {
        AudioDevice::Listeners listeners;
        // The listeners hold a weak pointer because the device may outlive this manager; a strong
        // one would also keep the manager alive through its own device.
        const std::weak_ptr<LiveAudioManagerImpl> weak = weak_from_this();
        listeners.interruption = [weak](bool began) {
            if (const auto self = weak.lock()) self->handleInterruption(began);
        };
        // A change posted before deactivation may arrive after it: only an active session reads.
        listeners.routeChange = [weak] {
            if (const auto self = weak.lock(); self && self->device_ && self->checkAudioRoute())
                self->checkSessionProperties();
        };
        listeners.volumeChange = [weak](float volume) {
            if (const auto self = weak.lock()) self->setOutputVolume(volume);
        };
        if (liveAudioCheckStatus(device->initializeSession(std::move(listeners)),
                                 "Couldn't initialize audio session......"))
            return false;
        // Recorded only after success, so a failed initialisation is tried again at the next
        // activation.
        initializedDevice_ = device;
    }
    // The route check and the setup both work through device_, so it is set before them and
    // cleared again if either fails.
    device_ = device;
    if (checkAudioRoute() && setupAudio()) activated_ = true;
    if (!activated_) device_.reset();
    return activated_;
}

bool LiveAudioManagerImpl::checkAudioRoute() {
    std::string route;
    if (liveAudioCheckStatus(device_->audioRoute(&route), "Couldn't check the audio route"))
        return false;
    liveLog().info("AudioRoute: {}", route);
    // The device fills a local string first, so the lock covers only the move, and a failed query
    // leaves the previous route in place.
    std::lock_guard lock(routeMutex_);
    audioRoute_ = std::move(route);
    return true;
}

// Reads the route, channel count, rate and volume in turn. A failed route query does not stop it,
// but any later failure does, leaving the values after it as they were. The channel count is only
// logged here; rendering uses the one from the stream format.
bool LiveAudioManagerImpl::checkSessionProperties() {
    checkAudioRoute();
    std::uint32_t channels = 0;
    if (liveAudioCheckStatus(device_->hardwareOutputChannels(&channels),
                             "Checking number of output channels"))
        return false;
    liveLog().info("We've got {} output channels", channels);
    double rate = 0;
    if (liveAudioCheckStatus(device_->hardwareSampleRate(&rate), "Checking hardware sampling rate"))
        return false;
    samplingRate_ = rate;
    liveLog().info("Current sampling rate: {:f}", rate);
    float volume = 0;
    if (liveAudioCheckStatus(device_->hardwareOutputVolume(&volume),
                             "Checking current hardware output volume"))
        return false;
    outputVolume_ = volume;
    liveLog().info("Current output volume: {:f}", volume);
    return true;
}

// Configures the session, then the unit. Failures of the property listeners, the preferred buffer
// duration and the stream format setting are only logged; the other checked device calls abort the
// activation.
bool LiveAudioManagerImpl::setupAudio() {
    AudioDevice& device = *device_;
    if (liveAudioCheckStatus(device.setCategory("plar"), "Couldn't set audio category"))
        return false;
    device.setDefaultToSpeaker(true);
    if (liveAudioCheckStatus(device.setDuckOthers(true), "Couldn't set audio category mix"))
        return false;
    liveAudioCheckStatus(device.addPropertyListeners(),
                         "Couldn't add audio session property listener");
    liveAudioCheckStatus(device.setPreferredIOBufferDuration(kPreferredIOBufferDuration),
                         "Couldn't set the preferred buffer duration");
    if (liveAudioCheckStatus(device.setActive(true), "Couldn't activate the audio session"))
        return false;
    // Has to come before the stream format is built, which takes its sample rate from
    // samplingRate_.
    checkSessionProperties();
    if (liveAudioCheckStatus(device.createUnit(), "Couldn't create the output audio unit"))
        return false;
    AudioStreamFormat format;
    if (liveAudioCheckStatus(device.streamFormat(&format),
                             "Couldn't get the hardware output stream format"))
        return false;
    format.sampleRate = samplingRate_;
    liveAudioCheckStatus(device.setStreamFormat(format),
                         "Couldn't set the hardware output stream format");
    // 16 bits give 2 bytes and 32 bits give 4, the two sizes writeChunk converts; any other leaves
    // the output silent. Both counts are stored before the callback is installed, so its first
    // call finds them.
    numBytesPerSample_ = format.bitsPerChannel / 8;
    numOutputChannels_ = format.channelsPerFrame;
    liveLog().info("Current output bytes per sample: {}", numBytesPerSample_.load());
    liveLog().info("Current output num channels: {}", numOutputChannels_.load());
    // The device clears the callback when the unit is disposed, which deactivation (and so
    // this object's destruction) always does first.
    if (liveAudioCheckStatus(device.setRenderCallback([this](std::uint32_t frames,
                                                             std::span<AudioBuffer> buffers) {
            renderFrames(frames, buffers);
        }),
                             "Couldn't set the render callback on the audio unit"))
        return false;
    if (liveAudioCheckStatus(device.initializeUnit(), "Couldn't initialize the audio unit"))
        return false;
    return true;
}

// Stops the unit before taking it apart. Failures on the way are only logged, so the session
// counts as inactive afterwards whatever the device answered.
void LiveAudioManagerImpl::deactivateAudioSession() {
    if (!activated_) return;
    pause();
    AudioDevice& device = *device_;
    liveAudioCheckStatus(device.uninitializeUnit(), "Couldn't uninitialize the audio unit");
    liveAudioCheckStatus(device.disposeUnit(), "Couldn't dispose the output audio unit");
    liveAudioCheckStatus(device.setActive(false), "Couldn't deactivate the audio session");
    liveAudioCheckStatus(device.removePropertyListeners(),
                         "Couldn't remove audio session property listener");
    activated_ = false;
    device_.reset();
    silentDevice_.reset();  // the next session tries the device again
}

// Does nothing when already playing. A failed activation and a failed start both fall through to
// the silent sink.
bool LiveAudioManagerImpl::play() {
    if (!playing_ && activateAudioSession()) {
        if (!liveAudioCheckStatus(device_->startUnit(), "Couldn't start the output unit"))
            playing_ = true;
    }
    return playing_ || playSilently();
}

// Audio is the master clock: without an output that pulls samples the picture would stay on
// its first frame. A silent sink pulls at the rate the decoder was given instead.
bool LiveAudioManagerImpl::playSilently() {
    // If the sink itself could not be started, replacing it with another is not attempted.
    if (silentDevice_) return false;
    AudioDevice::Hardware hardware;
    // Values read before the failure carry over: a device that reported 48,000 Hz and 2 channels
    // but would not start gets a sink with the same. Zero means nothing was read, and the Hardware
    // defaults stay.
    if (samplingRate_ > 0) hardware.sampleRate = samplingRate_;
    if (numOutputChannels_ > 0) hardware.outputChannels = numOutputChannels_;
    // Must precede the creation of the sink, because deactivation clears silentDevice_.
    deactivateAudioSession();
    device_.reset();
    silentDevice_ = std::make_shared<platform::media::SilentAudioDevice>(hardware);
    liveLog().warn("no audio output: playing without sound");
    if (activateAudioSession() &&
        !liveAudioCheckStatus(device_->startUnit(), "Couldn't start the silent output"))
        playing_ = true;
    if (playing_) platform::NotificationCenter::defaultCenter().post(kLivePlayerNoSoundNotification);
    return playing_;
}

void LiveAudioManagerImpl::pause() {
    if (!playing_) return;
    // The flag is cleared only when the unit really stopped.
    if (!liveAudioCheckStatus(device_->stopUnit(), "Couldn't stop the output unit"))
        playing_ = false;
}

void LiveAudioManagerImpl::handleInterruption(bool began) {
    if (began) {
        liveLog().info("Begin interuption");
        // Saved before the notification and the pause, since the pause clears playing_ and would
        // lose the fact that playback has to resume.
        playAfterSessionEndInterruption_ = playing_;
        setIsInterrupted(true);
        pause();
    } else {
        setIsInterrupted(false);
        liveLog().info("End interuption");
        if (playAfterSessionEndInterruption_) {
            // Cleared before playing, so one interruption resumes playback at most once.
            playAfterSessionEndInterruption_ = false;
            play();
        }
    }
}

void LiveAudioManagerImpl::renderFrames(std::uint32_t numFrames, std::span<AudioBuffer> buffers) {
    // Silence goes in first, so each early return below and any part left unwritten plays as
    // silence.
    for (const AudioBuffer& buffer : buffers) std::memset(buffer.data, 0, buffer.byteSize);
    const std::shared_ptr<const OutputBlock> block = outputBlock_.load();
    const std::uint32_t channels = numOutputChannels_;
    // Zero channels would divide by zero below, and more channels than staging samples would make
    // the chunk 0 frames, so the loop would never advance.
    if (!playing_ || !block || channels == 0 || channels > kStagingSamples) return;
    // A request larger than the staging buffer is served in chunks that fit it.
    const std::uint32_t chunk = static_cast<std::uint32_t>(kStagingSamples / channels);
    for (std::uint32_t done = 0; done < numFrames;) {
        const std::uint32_t frames = std::min(chunk, numFrames - done);
        (*block)(outData_->data(), frames, channels);
        for (const AudioBuffer& buffer : buffers) writeChunk(buffer, done, frames);
        done += frames;
    }
}

// Staging channel c goes to the buffer's channel c (both interleaved); a buffer's channels
// beyond the output's stay silent, and nothing is written past the buffer's size.
void LiveAudioManagerImpl::writeChunk(const AudioBuffer& buffer, std::uint32_t frameOffset,
                                      std::uint32_t frames) const {
    const std::uint32_t bytes = numBytesPerSample_;
    const std::uint32_t stride = buffer.numberChannels;
    if ((bytes != 2 && bytes != 4) || stride == 0 || buffer.data == nullptr) return;
    // Capacity in whole frames: 4096 bytes of 2-channel 16-bit audio hold 4096 / (2 * 2) = 1024,
    // and a partial frame at the end is not counted.
    const std::uint32_t capacity = buffer.byteSize / (stride * bytes);
    // Checked before the subtraction, which is unsigned and would wrap to a huge count.
    if (frameOffset >= capacity) return;
    frames = std::min(frames, capacity - frameOffset);
    const std::uint32_t channels = numOutputChannels_;
    // A mono buffer under a stereo output takes channel 0 only.
    const std::uint32_t copied = std::min(stride, channels);
    const float* staging = outData_->data();
    for (std::uint32_t c = 0; c < copied; ++c) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Staging is refilled for each chunk and indexed from 0; only the destination adds
            // frameOffset. At offset 4096, frame 2 of channel 1 in a stereo buffer lands at (4096
            // + 2) * 2 + 1 = 8197.
            const float sample = staging[i * channels + c];
            const std::size_t at = static_cast<std::size_t>(frameOffset + i) * stride + c;
            if (bytes == 4) {
                static_cast<float*>(buffer.data)[at] = sample;
            } else {
                // Scaled and truncated toward zero; beyond full scale it saturates.
                const float scaled = std::clamp(sample * 32767.0f, -32768.0f, 32767.0f);
                // The clamp has to come first, since converting an out-of-range float to an
                // integer is undefined. A sample of 0.5 becomes 16383, and 2.0 becomes 32767.
                static_cast<std::int16_t*>(buffer.data)[at] = static_cast<std::int16_t>(scaled);
            }
        }
    }
}
