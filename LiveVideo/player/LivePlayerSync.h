#pragma once

#include <cstdint>

struct VideoState;

// The timing decisions of the live player, over the decoder's VideoState. The video side runs
// on the main thread, the audio side on the audio render thread.

// Bytes of one second of output audio: rate x channels x 4 (32-bit float samples).
double liveBytesPerSecond(double rate, int channels);

// How long the current picture stays before the next one (seconds).
double computeTargetDelay(VideoState* is);
// The live catch-up factor applied to `delay`, from the lag between received and decoded video.
double recomputeTargetDelay(const VideoState* is, double delay, int videoQueuedPackets);
void setFrameTimer(VideoState* is, double now, double delay);
void setVideoShrinkTime(VideoState* is, double delay, double recomputedDelay);
// Bytes of output audio to skip so that audio catches up with the sped-up video.
int getAudioDropByte(const VideoState* is, double rate, int channels);
void setAudioShrinkTime(VideoState* is, int bytes, double rate, int channels);
void setAudioClock(VideoState* is, std::int64_t bytesLeft, double rate, int channels);
void updateVideoClock(VideoState* is);
