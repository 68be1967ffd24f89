#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "Platform/Core/Clock.h"
#include "Platform/Media/WavFile.h"

namespace platform {
class Timer;
}

namespace platform::media {

// What a recording says when the machine has no microphone.
inline constexpr const char* kNoMicrophone = "没有可用的麦克风";

// A source of recorded samples: the microphone. Once started it hands interleaved 16-bit
// frames in the wanted format to `deliver`, on a thread of its own (SDL capture) or on the
// main queue (generated input); stop() returns once no delivery is under way.
class AudioInput {
public:
    using Deliver = std::function<void(std::span<const std::int16_t> samples)>;
    virtual ~AudioInput() = default;
    // False, with the reason, when there is nothing to record from.
    virtual bool start(const PcmFormat& format, Deliver deliver, std::string* error) = 0;
    virtual void stop() = 0;

    // The process's microphone: none (every start fails) until one is installed.
    static std::shared_ptr<AudioInput> shared();
    static void setShared(std::shared_ptr<AudioInput> input);
};

// A microphone that hears a function of time: sample(frame, channel, rate) for each frame, delivered
// as the shared clock moves (every 20 ms of it, and the rest on stop), so tests record on the
// virtual clock. Main thread.
class GeneratedAudioInput : public AudioInput {
public:
    using Sample = std::function<std::int16_t(std::uint64_t frame, std::uint32_t channel, std::uint32_t sampleRate)>;
    explicit GeneratedAudioInput(Sample sample);
    ~GeneratedAudioInput() override;
    // A sine tone of `hertz` at `amplitude` (0 to 1) on every channel.
    static std::shared_ptr<GeneratedAudioInput> tone(double hertz, double amplitude);

    bool start(const PcmFormat& format, Deliver deliver, std::string* error) override;
    void stop() override;

private:
    void deliverUntil(Clock::TimePoint now);
    Sample sample_;
    PcmFormat format_;
    Deliver deliver_;
    Clock::TimePoint started_{};
    std::uint64_t delivered_ = 0;
    std::shared_ptr<Timer> timer_;
};

// Installs a microphone for the scope (tests), and the previous one again after it.
class ScopedAudioInput {
public:
    explicit ScopedAudioInput(std::shared_ptr<AudioInput> input);
    ~ScopedAudioInput();
    ScopedAudioInput(const ScopedAudioInput&) = delete;
    ScopedAudioInput& operator=(const ScopedAudioInput&) = delete;

private:
    std::shared_ptr<AudioInput> previous_;
};

// Records from the process's microphone into a 16-bit PCM WAV file, as the phone's recorder
// does: prepare, record, stop. Metering gives the peak of the last delivered block. Main
// thread for the calls; deliveries may come from the input's thread.
class AudioRecorder {
public:
    AudioRecorder(std::string path, PcmFormat format);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Creates the file; false (with the reason in lastError()) when it cannot.
    bool prepareToRecord();
    // Starts hearing the microphone; false when the file or the microphone fails.
    bool record();
    // Ends the recording and completes the file; false when the file could not be written
    // whole (or was never opened). Harmless when not recording.
    bool stop();
    bool isRecording() const { return recording_; }
    // Seconds recorded so far.
    double currentTime() const;
    // The peak of the last delivered block in decibels below full scale (0 loudest, -160
    // silence), of one channel.
    float peakPower(std::uint32_t channel) const;
    const std::string& url() const { return path_; }
    const std::string& lastError() const { return error_; }

private:
    void receive(std::span<const std::int16_t> samples);

    std::string path_;
    PcmFormat format_;
    std::shared_ptr<AudioInput> input_;
    bool prepared_ = false;
    bool recording_ = false;
    std::string error_;
    mutable std::mutex mutex_;  // guards writer_ and peaks_ against the input's thread
    WavWriter writer_;
    std::int16_t peaks_[8] = {};
};

}  // namespace platform::media
