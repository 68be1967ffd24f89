#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "LiveVideo/player/LivePlayerFrame.h"

// What the audio feed takes from the decoder, on the audio render thread.
class LiveAudioSource {
public:
    virtual ~LiveAudioSource() = default;
    // Null when no frame could be produced; may wait for the next audio packet.
    virtual std::shared_ptr<LiveAudioFrame> getAudioFrame() = 0;
    virtual int getAudioDropByte() const = 0;
    virtual void setAudioClock(std::int64_t bytesLeft) = 0;
    virtual void setAudioShrinkTime(int bytes) = 0;
    virtual int getVideoQueueSize() const = 0;
    virtual int getAudioQueueSize() const = 0;
};

// The controller's audio fill: copies decoded audio into each render request, applies the
// byte drops with which the live catch-up brings audio to the live edge (at most 4,096 bytes,
// once per audio frame), and reports each round's drop and the bytes still unplayed back to
// the decoder's clocks. The frame being played and its position survive between requests.
// Threads: fill on the render thread; reset from any thread (it takes effect at the next fill).
class LiveAudioFeed {
public:
    static constexpr int kMaxDropBytes = 4096;

    // numFrames x numChannels interleaved floats; silence while buffering or without audio.
    void fill(LiveAudioSource& source, float* data, std::uint32_t numFrames,
              std::uint32_t numChannels, bool buffering);
    // Drops the current frame and its position.
    void reset() { resetRequested_ = true; }

private:
    std::shared_ptr<LiveAudioFrame> currentAudioFrame_;
    std::uint64_t currentAudioFramePos_ = 0;  // bytes
    bool lastDropAudio_ = false;
    std::atomic<bool> resetRequested_{false};
};
