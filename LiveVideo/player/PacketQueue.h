#pragma once

#include <pthread.h>

struct AVPacket;

// The plain layer under the live player's decoder: a bounded, blocking packet queue with a
// generation number (serial) and a flush marker. Results: 0 success, -1 failure unless stated.
// Each queue has one producer (the read loop) and one consumer (video: main thread, audio:
// the audio render thread); every field is touched only under `mutex`, but `nb_packets`, which
// is written atomically under it and may be read without it.

struct MyAVPacketList {
    AVPacket* pkt = nullptr;  // owned; the flush marker itself for a flush node
    MyAVPacketList* next = nullptr;
    int serial = 0;
};

struct PacketQueue {
    MyAVPacketList* first_pkt = nullptr;
    MyAVPacketList* last_pkt = nullptr;
    int nb_packets = 0;
    int size = 0;
    int abort_request = 0;
    int serial = 0;
    pthread_mutex_t* mutex = nullptr;
    pthread_cond_t* cond = nullptr;       // not empty
    pthread_cond_t* cond_full = nullptr;  // not full
};

inline constexpr int kPacketQueueLimit = 120;

// The process-wide flush marker: a packet whose data points at itself.
AVPacket* pq_flush_packet();
bool pq_is_flush(const AVPacket* packet);

int pq_init(PacketQueue* q);
int pq_start(PacketQueue* q);
// Moves the packet's payload into the queue (the caller keeps an empty packet, whatever the
// result). Refuses the flush marker. A packet whose payload cannot be made owned is dropped
// and answers -1: an empty packet would tell the decoder to drain.
int pq_put(PacketQueue* q, AVPacket* packet);
int pq_put_locked(PacketQueue* q, AVPacket* packet);
// Queues the flush marker on a running queue (after a seek), raising its serial.
int pq_put_flush(PacketQueue* q);
// 1 with a packet moved into `out` (the caller unrefs it; a flush marker comes back as a
// reference-free packet whose data is the marker: test it with pq_is_flush), 0 when empty and
// not blocking, -1 when aborted.
int pq_get(PacketQueue* q, AVPacket* out, int block, int* serial);
int pq_flush(PacketQueue* q);
int pq_abort(PacketQueue* q);
int pq_destroy(PacketQueue* q);

// The mutex and condition wrappers: one line each.
pthread_mutex_t* mutex_create();
void mutex_destroy(pthread_mutex_t* mutex);
int mutex_lock(pthread_mutex_t* mutex);
int mutex_unlock(pthread_mutex_t* mutex);
pthread_cond_t* cond_create();
void cond_destroy(pthread_cond_t* cond);
int cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex);
int cond_signal(pthread_cond_t* cond);
