#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "Platform/Media/AudioDevice.h"

inline constexpr const char* kLivePlayerInterruptedStateChangeNotification =
    "LivePlayerInterruptedStateChangeNotification";
// Posted (main thread) when the output could not be started and plays into a silent sink.
inline constexpr const char* kLivePlayerNoSoundNotification = "LivePlayerNoSoundNotification";

// The live player's audio output: configures the audio session for playback, owns the output
// unit and, on every render request, asks its client for interleaved 32-bit floats through the
// output block, then converts them into the hardware's sample format.
// Threads: activation, play, pause and setOutputBlock on the main thread; the output block
// runs on the device's render thread.
class LiveAudioManager {
public:
    // Writes numFrames x numChannels interleaved samples.
    using OutputBlock = std::function<void(float* data, std::uint32_t numFrames, std::uint32_t numChannels)>;

    // The process-wide output, made on first use.
    static std::shared_ptr<LiveAudioManager> audioManager();

    virtual ~LiveAudioManager() = default;
    virtual bool activateAudioSession() = 0;
    virtual void deactivateAudioSession() = 0;
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual std::uint32_t numOutputChannels() const = 0;
    virtual double samplingRate() const = 0;
    virtual std::uint32_t numBytesPerSample() const = 0;
    virtual float outputVolume() const = 0;
    virtual bool playing() const = 0;
    // True while the output plays into a silent sink because the device could not be used.
    virtual bool withoutSound() const = 0;
    virtual std::string audioRoute() const = 0;
    virtual bool isInterrupted() const = 0;
    virtual std::shared_ptr<const OutputBlock> outputBlock() const = 0;
    // An empty block clears it.
    virtual void setOutputBlock(OutputBlock block) = 0;
};

// Prints "Error: <operation> (<status>)" when the status is a failure; answers whether it was.
bool liveAudioCheckStatus(platform::media::AudioStatus status, const char* operation);

class LiveAudioManagerImpl : public LiveAudioManager,
                             public std::enable_shared_from_this<LiveAudioManagerImpl> {
public:
    // The staging buffer: one render request is served in chunks of at most this many samples.
    static constexpr std::size_t kStagingSamples = 8192;

    // With no device, the process's device at the time of each activation. When the device
    // cannot be activated or started, play() goes on into a silent sink at the same rate and
    // channel count, so the audio clock still moves, and posts kLivePlayerNoSoundNotification.
    explicit LiveAudioManagerImpl(std::shared_ptr<platform::media::AudioDevice> device = nullptr);
    ~LiveAudioManagerImpl() override;

    bool activateAudioSession() override;
    void deactivateAudioSession() override;
    bool play() override;
    void pause() override;
    std::uint32_t numOutputChannels() const override { return numOutputChannels_; }
    double samplingRate() const override { return samplingRate_; }
    std::uint32_t numBytesPerSample() const override { return numBytesPerSample_; }
    float outputVolume() const override { return outputVolume_; }
    void setOutputVolume(float volume) { outputVolume_ = volume; }
    bool playing() const override { return playing_; }
    bool withoutSound() const override { return silentDevice_ != nullptr; }
    std::string audioRoute() const override;
    bool isInterrupted() const override { return isInterrupted_; }
    void setIsInterrupted(bool interrupted);
    bool playAfterSessionEndInterruption() const { return playAfterSessionEndInterruption_; }
    void setPlayAfterSessionEndInterruption(bool play) { playAfterSessionEndInterruption_ = play; }
    std::shared_ptr<const OutputBlock> outputBlock() const override { return outputBlock_.load(); }
    void setOutputBlock(OutputBlock block) override;

    // The unit's render request (render thread); public for the device's callback.
    void renderFrames(std::uint32_t numFrames, std::span<platform::media::AudioBuffer> buffers);

private:
    bool checkAudioRoute();
    bool checkSessionProperties();
    bool setupAudio();
    bool playSilently();
    void handleInterruption(bool began);
    void writeChunk(const platform::media::AudioBuffer& buffer, std::uint32_t frameOffset,
                    std::uint32_t frames) const;

    std::shared_ptr<platform::media::AudioDevice> fixedDevice_;
    std::shared_ptr<platform::media::AudioDevice> device_;       // while activated
    // Stands in for a device that could not play, until deactivation.
    std::shared_ptr<platform::media::AudioDevice> silentDevice_;
    std::weak_ptr<platform::media::AudioDevice> initializedDevice_;  // session initialised once
    bool activated_ = false;
    std::unique_ptr<std::array<float, kStagingSamples>> outData_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> isInterrupted_{false};
    bool playAfterSessionEndInterruption_ = false;
    std::atomic<std::uint32_t> numOutputChannels_{0};
    std::atomic<std::uint32_t> numBytesPerSample_{0};
    std::atomic<float> outputVolume_{0.5f};
    std::atomic<double> samplingRate_{0};
    mutable std::mutex routeMutex_;
    std::string audioRoute_;
    // Swapped whole, so a render call keeps the block it took for its whole length while the
    // main thread replaces or clears it.
    std::atomic<std::shared_ptr<const OutputBlock>> outputBlock_;
};
