#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "LiveVideo/player/LivePlayerFrame.h"

// The controller's decoded frames, each array under its own lock: the video frame decoded but
// not yet due, the frames of the background decode pass, the subtitles (only for inputs that
// have subtitle streams) and the artwork picture.
class LivePlayerFrameArrays {
public:
    void reset(bool withSubtitles);
    // Empties every array; the buffered duration becomes 0.
    void clear();

    std::shared_ptr<LiveVideoFrame> waitingVideoFrame() const;
    void keepVideoFrame(std::shared_ptr<LiveVideoFrame> frame);
    void dropVideoFrame(const std::shared_ptr<LiveVideoFrame>& frame);

    std::shared_ptr<LiveArtworkFrame> artwork() const;
    std::shared_ptr<LiveArtworkFrame> takeArtwork();

    // Appends video frames (adding their durations), audio frames (adding theirs only without
    // valid video), the artwork without valid video, subtitles with valid subtitles.
    // Answers the buffered duration after the frames are in.
    double add(const std::vector<LivePlayerFramePtr>& frames, bool validVideo, bool validSubtitles);
    double bufferedDuration() const;
    std::size_t audioFrameCount() const;

    using Subtitles = std::vector<std::shared_ptr<LiveSubtitleFrame>>;
    // Subtitles up to the first that starts after `position`: those that ended at or before it
    // go to `outdated`, the others to `actual` (each only when asked for).
    bool subtitleForPosition(double position, Subtitles* actual, Subtitles* outdated) const;

private:
    mutable std::mutex videoMutex_, audioMutex_, subtitleMutex_, artworkMutex_;
    std::vector<std::shared_ptr<LiveVideoFrame>> videoFrames_;
    std::vector<std::shared_ptr<LiveAudioFrame>> audioFrames_;
    std::unique_ptr<Subtitles> subtitles_;
    std::shared_ptr<LiveArtworkFrame> artworkFrame_;
    double bufferedDuration_ = 0;  // under videoMutex_
};
