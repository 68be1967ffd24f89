#pragma once

#include <atomic>
#include <cstdint>

#include "LiveVideo/player/PacketQueue.h"

// One playback clock. Time is the monotonic clock of the process in seconds (livePlayerNow).
struct Clock {
    double pts = 0;
    double pts_drift = 0;
    double last_updated = 0;
    double speed = 1.0;
    int serial = -1;
    int paused = 0;
    int* queue_serial = nullptr;
};

// The decoder's timing record: two packet queues, three clocks and the synchronisation state.
// No lock: each field has one writing thread (see the decoder); a field that another thread
// reads is atomic, or accessed through std::atomic_ref where its plain type is kept.
struct VideoState {
    Clock audclk, vidclk, extclk;
    int av_sync_type = 0;  // 0 audio master, 1 video master, else external
    double frame_last_pts = 0;
    double frame_last_duration = 0;
    double frame_timer = 0;
    double max_frame_duration = 3600.0;
    double audio_clock = 0;
    int audio_clock_serial = 0;
    PacketQueue videoq, audioq;
    double cur_pic_pts = 0;
    std::int64_t cur_pic_pos = 0;
    int cur_pic_serial = 0;
    int first_frame = 1;
    int abort_request = 0;
    int seek_req = 0;
    double seek_target = 0;
    int is_live = 0;
    std::int64_t latest_decoded_video_pts = 0;
    // Written by the read loop, read by the video timing on the main thread.
    std::atomic<std::int64_t> latest_received_video_pts{0};
    double video_shrink = 0;
    double audio_shrink = 0;
    int latency_threshold = 1000;
};

// Seconds of the process's monotonic clock (the shared platform clock, virtual in tests).
double livePlayerNow();

void clock_reset(Clock* c, int* queue_serial);
void clock_set_at(Clock* c, double pts, int serial, double time);
void clock_set(Clock* c, double pts, int serial);
double clock_read(const Clock* c);
void clock_follow(Clock* c, const Clock* slave);
int master_sync_type(const VideoState* is);
double master_clock_read(const VideoState* is);
void video_clock_update(VideoState* is, double pts, std::int64_t pos, int serial);
