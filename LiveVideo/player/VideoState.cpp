/*
 * Keeps the player's clocks, each a timestamp tied to the moment it was set and to a packet
 * serial. Readers extrapolate from that moment, and the master clock is one of three chosen by
 * av_sync_type. A video update sets the video clock first and then lets the external clock follow
 * it.
 */
#include "LiveVideo/player/VideoState.h"

#include <cmath>

#include "LiveVideo/media/LiveClock.h"

double livePlayerNow() {
    return live::monotonicSeconds();
}

void clock_reset(Clock* c, int* queue_serial) {
    c->speed = 1.0;
    c->paused = 0;
    c->queue_serial = queue_serial;
    // NaN marks a clock without a time; it stays unreadable until clock_set gives it one.
    c->pts = NAN;
    c->last_updated = livePlayerNow();
    c->pts_drift = NAN;
    c->serial = -1;
}

void clock_set_at(Clock* c, double pts, int serial, double time) {
    c->pts = pts;
    c->last_updated = time;
    c->pts_drift = pts - time;
    c->serial = serial;
}

void clock_set(Clock* c, double pts, int serial) {
    clock_set_at(c, pts, serial, livePlayerNow());
}

double clock_read(const Clock* c) {
    // A clock set under an older serial is stale after a flush, so it reads as NaN.
    if (c->queue_serial == nullptr || *c->queue_serial != c->serial) return NAN;
    if (c->paused) return c->pts;
    const double now = livePlayerNow();
    // A pts of 5 set at time 100 gives a drift of -95; at time 102 this reads 7 at speed 1.0 and 6
    // at speed 0.5.
    return c->pts_drift + now - (now - c->last_updated) * (1.0 - c->speed);
}

void clock_follow(Clock* c, const Clock* slave) {
    const double own = clock_read(c);
    const double other = clock_read(slave);
    if (std::isnan(other)) return;
    // Smaller differences are left alone, so `c` runs on smoothly and jumps only when it has no
    // time or is over 10 seconds off.
    if (std::isnan(own) || std::fabs(own - other) > 10.0) clock_set(c, other, slave->serial);
}

int master_sync_type(const VideoState* is) {
    return is->av_sync_type;
}

double master_clock_read(const VideoState* is) {
    switch (master_sync_type(is)) {
        case 0:
            return clock_read(&is->audclk);
        case 1:
            return clock_read(&is->vidclk);
        default:
            return clock_read(&is->extclk);
    }
}

void video_clock_update(VideoState* is, double pts, std::int64_t /*pos*/, int serial) {
    clock_set(&is->vidclk, pts, serial);
    clock_follow(&is->extclk, &is->vidclk);
    // computeTargetDelay subtracts this from the next picture's pts to get its duration.
    is->frame_last_pts = pts;
}
