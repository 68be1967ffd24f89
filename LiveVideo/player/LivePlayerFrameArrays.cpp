/*
 * Holds decoded frames in separate video, audio, subtitle and artwork stores, each behind its own
 * mutex. add() sorts a mixed batch into them by type(), and the other methods read, remove or
 * clear entries. The buffered duration is shared by the video and audio paths and is guarded by
 * the video mutex.
 */
#include "LiveVideo/player/LivePlayerFrameArrays.h"

#include <algorithm>
#include <utility>

void LivePlayerFrameArrays::reset(bool withSubtitles) {
    // Runs before the lock below because clear() takes subtitleMutex_ itself.
    clear();
    std::lock_guard lock(subtitleMutex_);
    // A null list means subtitles are off: add() then discards them and subtitleForPosition()
    // returns false.
    subtitles_ = withSubtitles ? std::make_unique<Subtitles>() : nullptr;
}

void LivePlayerFrameArrays::clear() {
    {
        // Each lock ends with its block, so no two are held together; another thread can see video
        // emptied while audio is still queued.
        std::lock_guard lock(videoMutex_);
        videoFrames_.clear();
        bufferedDuration_ = 0;
    }
    {
        std::lock_guard lock(audioMutex_);
        audioFrames_.clear();
    }
    {
        std::lock_guard lock(subtitleMutex_);
        if (subtitles_) subtitles_->clear();
    }
    std::lock_guard lock(artworkMutex_);
    artworkFrame_.reset();
}

std::shared_ptr<LiveVideoFrame> LivePlayerFrameArrays::waitingVideoFrame() const {
    std::lock_guard lock(videoMutex_);
    return videoFrames_.empty() ? nullptr : videoFrames_.front();
}

void LivePlayerFrameArrays::keepVideoFrame(std::shared_ptr<LiveVideoFrame> frame) {
    std::lock_guard lock(videoMutex_);
    videoFrames_.push_back(std::move(frame));
}

void LivePlayerFrameArrays::dropVideoFrame(const std::shared_ptr<LiveVideoFrame>& frame) {
    std::lock_guard lock(videoMutex_);
    std::erase(videoFrames_, frame);
}

std::shared_ptr<LiveArtworkFrame> LivePlayerFrameArrays::artwork() const {
    std::lock_guard lock(artworkMutex_);
    return artworkFrame_;
}

std::shared_ptr<LiveArtworkFrame> LivePlayerFrameArrays::takeArtwork() {
    std::lock_guard lock(artworkMutex_);
    return std::exchange(artworkFrame_, nullptr);
}

double LivePlayerFrameArrays::add(const std::vector<LivePlayerFramePtr>& frames, bool validVideo,
                                  bool validSubtitles) {
    {
        std::lock_guard lock(videoMutex_);
        for (const auto& frame : frames) {
            if (frame->type() != 1) continue;
            videoFrames_.push_back(std::static_pointer_cast<LiveVideoFrame>(frame));
            bufferedDuration_ += frame->duration;
        }
    }
    {
        // Audio may also change bufferedDuration_, hence both mutexes; scoped_lock acquires them
        // without deadlocking.
        std::scoped_lock lock(audioMutex_, videoMutex_);
        for (const auto& frame : frames) {
            if (frame->type() != 0) continue;
            audioFrames_.push_back(std::static_pointer_cast<LiveAudioFrame>(frame));
            // With valid video, only video durations count, so audio covering the same time is not
            // added twice.
            if (!validVideo) bufferedDuration_ += frame->duration;
        }
    }
    if (!validVideo) {
        std::lock_guard lock(artworkMutex_);
        for (const auto& frame : frames)
            if (frame->type() == 2) artworkFrame_ = std::static_pointer_cast<LiveArtworkFrame>(frame);
    }
    if (validSubtitles) {
        std::lock_guard lock(subtitleMutex_);
        if (subtitles_) {
            for (const auto& frame : frames)
                if (frame->type() == 3)
                    subtitles_->push_back(std::static_pointer_cast<LiveSubtitleFrame>(frame));
        }
    }
    // bufferedDuration() locks videoMutex_ again, so the blocks above must have released it.
    return bufferedDuration();
}

double LivePlayerFrameArrays::bufferedDuration() const {
    std::lock_guard lock(videoMutex_);
    return bufferedDuration_;
}

std::size_t LivePlayerFrameArrays::audioFrameCount() const {
    std::lock_guard lock(audioMutex_);
    return audioFrames_.size();
}

// Appends matches to the caller's lists without clearing them and leaves the stored subtitles in
// place. Either list may be null; matches for it are skipped and do not make the result true.
bool LivePlayerFrameArrays::subtitleForPosition(double position, Subtitles* actual,
                                                Subtitles* outdated) const {
    std::lock_guard lock(subtitleMutex_);
    if (!subtitles_ || subtitles_->empty()) return false;
    bool found = false;
    for (const auto& subtitle : *subtitles_) {
        // Stopping here relies on subtitles being stored in ascending position.
        if (subtitle->position > position) break;
        // The end is exclusive: at position 12, a subtitle starting at 10 for 2 seconds is
        // outdated, while one starting at 11 for 3 is actual.
        Subtitles* into = subtitle->position + subtitle->duration <= position ? outdated : actual;
        if (into != nullptr) {
            into->push_back(subtitle);
            found = true;
        }
    }
    return found;
}
