/*
 * Fills render requests from decoded audio frames of any length, keeping the frame in play and a
 * byte position between calls. Each round of the loop takes a frame if none is held, skips a
 * requested drop, copies what fits, and reports the bytes left and the drop to the source. A
 * request ends early in silence once the source has no frame.
 */
#include "LiveVideo/player/LiveAudioFeed.h"

#include <algorithm>
#include <cstring>

#include "LiveVideo/media/LiveLog.h"

void LiveAudioFeed::fill(LiveAudioSource& source, float* data, std::uint32_t numFrames,
                         std::uint32_t numChannels, bool buffering) {
    // The exchange consumes the request once, and the frame and position are touched here alone,
    // so they need no lock.
    if (resetRequested_.exchange(false)) {
        currentAudioFrame_.reset();
        currentAudioFramePos_ = 0;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(numChannels) * sizeof(float);
    const std::size_t requestBytes = numFrames * frameBytes;
    auto* out = reinterpret_cast<std::uint8_t*>(data);
    // Returning here leaves the held frame and the clocks as they were; it also keeps a zero
    // frameBytes away from the modulo below.
    if (buffering || frameBytes == 0) {
        std::memset(out, 0, requestBytes);
        return;
    }
    std::size_t written = 0;
    std::uint32_t wanted = numFrames;
    while (wanted > 0 && written < requestBytes) {
        if (!currentAudioFrame_) {
            if (auto frame = source.getAudioFrame()) {
                currentAudioFramePos_ = 0;
                currentAudioFrame_ = std::move(frame);
                // A new frame may be dropped from once more.
                lastDropAudio_ = false;
                liveLog().debug(
                    "get new audio packet, video-buf:{} audio-buf:{} _currentAudioFrame.length:{}",
                    source.getVideoQueueSize(), source.getAudioQueueSize(),
                    currentAudioFrame_->samples.size() * sizeof(float));
            }
            if (!currentAudioFrame_) {
                std::memset(out + written, 0, requestBytes - written);
                return;
            }
        }
        const std::int64_t length =
            static_cast<std::int64_t>(currentAudioFrame_->samples.size() * sizeof(float));
        // Whole frames only, so a drop never shifts the channels of what follows.
        int drop = std::min(source.getAudioDropByte(), kMaxDropBytes);
        drop -= drop > 0 ? static_cast<int>(static_cast<std::size_t>(drop) % frameBytes) : 0;
        if (!lastDropAudio_ && drop >= 1) {
            currentAudioFramePos_ += static_cast<std::uint64_t>(drop);
            lastDropAudio_ = true;
            liveLog().debug("DROP AUDIO: {}", drop);
        }
        const std::int64_t position = static_cast<std::int64_t>(currentAudioFramePos_);
        // Signed, because a drop can carry the position past the frame's end.
        const std::int64_t left = length - position;
        int reported = drop;
        // With a 16-byte frame and a drop of 24, position is 24 and 24 + 16 - 24 = 16 is reported;
        // nothing is copied and the loop goes on to the next frame.
        if (left <= 0) {
            // Only the part of the drop that fell inside the frame was dropped.
            reported = static_cast<int>(drop + length - position);
            currentAudioFrame_.reset();
        } else {
            const std::size_t wantedBytes =
                std::min(static_cast<std::size_t>(wanted) * frameBytes, requestBytes - written);
            const std::size_t n = std::min(wantedBytes, static_cast<std::size_t>(left));
            const auto* samples =
                reinterpret_cast<const std::uint8_t*>(currentAudioFrame_->samples.data());
            std::memcpy(out + written, samples + position, n);
            written += n;
            wanted -= static_cast<std::uint32_t>(n / frameBytes);
            // A frame used up exactly is released too, so the next round fetches a new one.
            if (wantedBytes < static_cast<std::size_t>(left)) {
                currentAudioFramePos_ += n;
            } else {
                currentAudioFrame_.reset();
            }
        }
        // A stereo request for 2 frames takes 16 bytes of a 24-byte frame and reports 8; a
        // released frame reports 0.
        const std::int64_t bytesLeft =
            currentAudioFrame_ ? length - static_cast<std::int64_t>(currentAudioFramePos_) : 0;
        source.setAudioClock(bytesLeft);
        source.setAudioShrinkTime(reported);
    }
    if (written < requestBytes) std::memset(out + written, 0, requestBytes - written);
}
