/*
 * Decides how long each picture stays and how much audio to skip, reading and updating the shared
 * VideoState. A picture's delay comes from timestamps and clock drift, then shrinks when a live
 * stream lags. The time saved adds up in video_shrink; the audio side compares it with
 * audio_shrink to find the bytes to drop, and books the dropped bytes there. The clock setters
 * also pull the external clock along.
 */
#include "LiveVideo/player/LivePlayerSync.h"

#include <algorithm>
#include <cmath>

#include "LiveVideo/media/LiveLog.h"

#include "LiveVideo/player/VideoState.h"

double liveBytesPerSecond(double rate, int channels) {
    return rate * channels * 4.0;
}

double computeTargetDelay(VideoState* is) {
    double candidate;
    if (is->first_frame) {
        is->first_frame = 0;
        candidate = 0;
    } else if (std::isnan(is->frame_last_pts)) {
        candidate = 0;
    } else {
        candidate = is->cur_pic_pts - is->frame_last_pts;
    }
    double delay;
    // A step backwards or over 2 seconds counts as a seek: show the next picture at once and
    // forget the old duration. NaN fails both tests and takes the other branch.
    if (candidate > 2.0 || candidate < 0) {
        liveLog().debug("seek action occur. last duration[{:f}]", candidate);
        is->frame_last_duration = 0;
        delay = 0;
    } else {
        if (candidate > 0) is->frame_last_duration = candidate;  // 0 or NaN keep the last one
        delay = is->frame_last_duration;
    }
    // Type 1 makes the video clock the master, so there is nothing to correct against.
    if (master_sync_type(is) != 1) {
        const double diff = clock_read(&is->vidclk) - master_clock_read(is);
        // The tolerance is the delay held between 0.01 and 0.1 s. With a delay of 0.04, video 0.05
        // behind gives -0.01, so 0; video 0.05 ahead doubles it to 0.08. With a delay of 0.2,
        // video 0.3 ahead gives 0.5.
        const double threshold = std::max(0.01, std::min(0.1, delay));
        if (!std::isnan(diff) && std::fabs(diff) < is->max_frame_duration) {
            if (diff <= -threshold) {
                delay = delay + diff;
                if (delay < 0) return 0;
            } else if (diff >= threshold && delay > 0.1) {
                delay = delay + diff;
            } else if (diff >= threshold) {
                delay = 2 * delay;
            }
        }
    }
    if (delay > 3.0) {
        liveLog().debug(
            "seek action, buf ffmepg buf a large video frame, fix delay to 0.0. delay[{:f}]",
            delay);
        return 0;
    }
    return delay;
}

double recomputeTargetDelay(const VideoState* is, double delay, int videoQueuedPackets) {
    if (!is->is_live || videoQueuedPackets < 3) return delay;
    const std::int64_t lag = is->latest_received_video_pts.load(std::memory_order_relaxed) -
                             is->latest_decoded_video_pts;
    const std::int64_t t = is->latency_threshold;
    // Integer arithmetic: t = 300 gives a = 500, so the factor is 1.0 up to a lag of 300, 0.9
    // below 500, 0.8 below 1000, 0.7 below 1500 and 0.3 from there on.
    const std::int64_t a = t + (2 * t) / 3;
    double factor;
    if (lag <= t) {
        factor = 1.0;
    } else if (lag < a) {
        factor = 0.9;
    } else if (lag < 2 * a) {
        factor = 0.8;
    } else if (lag < 3 * a) {
        factor = 0.7;
    } else {
        factor = 0.3;
    }
    return delay * factor;
}

void setFrameTimer(VideoState* is, double now, double delay) {
    // When more than 0.1 s late, restart from `now`; otherwise the following pictures would all be
    // due already and rush out to make up the gap.
    if (delay > 0 && now - (is->frame_timer + delay) > 0.1) {
        is->frame_timer = now;
    } else {
        is->frame_timer += delay;
    }
}

void setVideoShrinkTime(VideoState* is, double delay, double recomputedDelay) {
    is->video_shrink += delay - recomputedDelay;
}

int getAudioDropByte(const VideoState* is, double rate, int channels) {
    if (!is->is_live || !(is->video_shrink > is->audio_shrink)) return 0;
    // Only whole seconds are dropped: 2.5 against 0.2 gives 2, which at 48000 Hz stereo is 768000
    // bytes. The fraction stays in the gap for a later call.
    const double gap = std::trunc(is->video_shrink - is->audio_shrink);
    return static_cast<int>(gap * liveBytesPerSecond(rate, channels));
}

void setAudioShrinkTime(VideoState* is, int bytes, double rate, int channels) {
    const double perSecond = liveBytesPerSecond(rate, channels);
    if (perSecond > 0) is->audio_shrink += bytes / perSecond;
}

void setAudioClock(VideoState* is, std::int64_t bytesLeft, double rate, int channels) {
    const double perSecond = liveBytesPerSecond(rate, channels);
    // Bytes not yet played are taken off the clock: with 192000 left at 384000 per second, an
    // audio_clock of 10 is set as 9.5.
    const double left = perSecond > 0 ? static_cast<double>(bytesLeft) / perSecond : 0;
    clock_set(&is->audclk, is->audio_clock - left, is->audio_clock_serial);
    clock_follow(&is->extclk, &is->audclk);
}

void updateVideoClock(VideoState* is) {
    video_clock_update(is, is->cur_pic_pts, is->cur_pic_pos, is->cur_pic_serial);
}
