#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/Net/HttpClient.h"

namespace platform {
class Timer;
namespace media {
class AudioPlayer;
}
}  // namespace platform

namespace voice {

// Plays one voice note at a time from its reference: downloads the MP3 to Documents/temp.mp3
// (replacing the last one), plays it, counts the note's seconds down once a second to 0 and
// reports the progress while it plays. A reference that is not a plain-HTTP address, a failed
// download or a file that does not play reports `failed` (the screens say "无法播放"). Every
// timer lives only while a note plays. Main thread.
class VoiceNotePlayer : public std::enable_shared_from_this<VoiceNotePlayer> {
public:
    struct Events {
        std::function<void()> started;
        std::function<void(long remaining)> tick;       // the seconds left, once a second, down to 0
        std::function<void(double fraction)> progress;  // current time / duration
        std::function<void()> ended;                    // played to the end, or the countdown ran out
        std::function<void()> failed;
    };

    // How often progress is reported while playing.
    static constexpr double kProgressPeriod = 0.05;

    explicit VoiceNotePlayer(std::shared_ptr<platform::HttpClient> client = nullptr);
    ~VoiceNotePlayer();

    // Stops what plays (without its `ended`) and plays `reference` with these events.
    void play(const std::string& reference, Events events);
    // Stops what plays or downloads; no event follows.
    void stop();
    bool isActive() const { return active_; }

private:
    void downloaded(platform::HttpResponse response, long seconds);
    void countDown();
    void end(bool failed);
    void stopTimers();

    std::shared_ptr<platform::HttpClient> client_;
    Events events_;
    bool active_ = false;
    long remaining_ = 0;
    platform::HttpRequestHandle download_;
    std::shared_ptr<platform::media::AudioPlayer> player_;
    std::shared_ptr<platform::Timer> countdown_;
    std::shared_ptr<platform::Timer> progress_;
};

}  // namespace voice
