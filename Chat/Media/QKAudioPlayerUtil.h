#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Chat/Media/QKVoiceError.h"

namespace platform::media {
class AudioPlayer;
}

// Owns at most one player of WAV files through the process's audio device. Main thread; the end
// of a playback comes on the main queue.
class QKAudioPlayerUtil {
public:
    using Finish = std::function<void(QKVoiceResult)>;

    static std::shared_ptr<QKAudioPlayerUtil> sharedInstance();
    QKAudioPlayerUtil();
    ~QKAudioPlayerUtil();

    bool isPlaying() const { return player_ != nullptr; }
    // The file of the player while it is audibly playing.
    std::optional<std::string> playingFilePath() const;
    // Plays the WAV file; `finish` gets nil at the end, 1010 for a missing file, 1035 when no
    // player can be made, 1037 when playing fails. It replaces an earlier one without calling it.
    void asyncPlayingWithPath(const std::string& path, Finish finish);
    // Stops and drops the player; its finish is never called.
    void stopCurrentPlaying();

private:
    void finished(QKVoiceResult result);

    std::shared_ptr<platform::media::AudioPlayer> player_;
    std::string playerPath_;
    Finish playFinish_;
};
