/*
 * Plays one WAV file at a time and reports the outcome once through a stored callback. A start
 * first silently drops the playback before it. From then on success, a missing file, a failed open
 * and a failed play all go through finished, which clears the state before it calls back.
 */
#include "Chat/Media/QKAudioPlayerUtil.h"

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Media/AudioPlayer.h"

std::shared_ptr<QKAudioPlayerUtil> QKAudioPlayerUtil::sharedInstance() {
    static platform::PerRootInstance<QKAudioPlayerUtil> instance;
    return instance.get([] { return std::make_shared<QKAudioPlayerUtil>(); });
}

QKAudioPlayerUtil::QKAudioPlayerUtil() = default;

QKAudioPlayerUtil::~QKAudioPlayerUtil() { stopCurrentPlaying(); }

std::optional<std::string> QKAudioPlayerUtil::playingFilePath() const {
    // Stricter than isPlaying(), which is true as soon as a player is held.
    if (player_ && player_->isPlaying()) return playerPath_;
    return std::nullopt;
}

void QKAudioPlayerUtil::asyncPlayingWithPath(const std::string& path, Finish finish) {
    stopCurrentPlaying();
    // Stored before the first check, because finished reports early failures through this member
    // too.
    playFinish_ = std::move(finish);
    if (!platform::files::isRegularFile(path)) {
        finished(QKVoiceError::make(QKVoiceErrorNotFound, "error.notFound"));
        return;
    }
    player_ = platform::media::AudioPlayer::open(path);
    if (!player_) {
        finished(QKVoiceError::make(QKVoiceErrorInitFailed, "error.initPlayerFail"));
        return;
    }
    playerPath_ = path;
    // The player is ours and stops calling once we drop it (stopCurrentPlaying clears onFinish).
    player_->onFinish = [this](bool successfully) {
        finished(successfully ? std::nullopt : QKVoiceResult(QKVoiceError::make(QKVoiceErrorPlayFailed, "error.palyFail")));
    };
    // A device that refuses to play would otherwise leave the playback waiting for ever.
    if (!player_->play()) finished(QKVoiceError::make(QKVoiceErrorPlayFailed, "error.palyFail"));
}

// The player's callback is cleared before stop(), so stopping cannot be reported as an end of
// playback. Harmless when nothing plays.
void QKAudioPlayerUtil::stopCurrentPlaying() {
    if (player_) {
        player_->onFinish = nullptr;
        player_->stop();
        player_.reset();
    }
    playFinish_ = nullptr;
}

void QKAudioPlayerUtil::finished(QKVoiceResult result) {
    // Moved out and cleared first: the callback may start another playback at once, and its player
    // and callback must not be wiped by this one's clean-up.
    auto finish = std::move(playFinish_);
    playFinish_ = nullptr;
    if (player_) player_->onFinish = nullptr;
    player_.reset();
    if (finish) finish(std::move(result));
}
