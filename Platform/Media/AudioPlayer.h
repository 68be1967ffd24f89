#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Clock.h"

namespace platform {
class Timer;
}

namespace platform::media {

// A whole sound file decoded to interleaved 32-bit floats.
struct DecodedAudio {
    std::vector<float> samples;
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    double seconds() const {
        return sampleRate == 0 || channels == 0 ? 0 : static_cast<double>(samples.size() / channels) / sampleRate;
    }
};

// Decodes the first audio stream of a file (MP3, WAV, ...) with FFmpeg, resampled to `rate`
// and `channels` (0 keeps the file's own). nullopt with the reason when the file holds no
// decodable sound.
std::optional<DecodedAudio> decodeAudioFile(const std::string& path, std::uint32_t rate = 0, std::uint32_t channels = 0,
                                            std::string* error = nullptr);

// Plays a sound file as the phone's file player does: the file is decoded when the player is
// made, `currentTime` runs on the shared clock while playing, the samples go to the process's
// audio device (AudioDevice::shared()), and `onFinish` comes on the main queue when the end
// is reached. Main thread.
class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // nullptr, with the reason, when the file cannot be decoded.
    static std::shared_ptr<AudioPlayer> open(const std::string& path, std::string* error = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    double duration() const { return audio_.seconds(); }
    double currentTime() const;
    bool isPlaying() const { return playing_; }
    // Starts (or goes on) from the current time; false when the audio device refuses.
    bool play();
    // Stops and rewinds; no onFinish.
    void stop();

    // Called once the end is reached (successfully true) or the device failed mid-way.
    std::function<void(bool successfully)> onFinish;

private:
    explicit AudioPlayer(DecodedAudio audio);
    void finished();
    void releaseDevice();

    DecodedAudio audio_;
    bool playing_ = false;
    double offset_ = 0;                 // seconds played before the current run
    Clock::TimePoint runStarted_{};
    std::shared_ptr<Timer> endTimer_;
    std::shared_ptr<std::atomic<std::uint64_t>> cursor_;  // next frame the device renders
    bool holdsDevice_ = false;
};

}  // namespace platform::media
