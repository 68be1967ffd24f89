/*
 * Passes packets from a producer to a consumer through a linked list guarded by one mutex, with a
 * condition for each side to wait on. pq_init leaves the queue aborted, so puts fail until
 * pq_start clears that and queues the first flush marker. Each marker raises the serial, and every
 * node carries the serial it was queued under, which lets a reader tell packets from before a seek
 * from those after it. pq_abort wakes both sides; pq_destroy must come after they have stopped
 * using the queue.
 */
#include "LiveVideo/player/PacketQueue.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {
// `nb_packets` is also read without the lock (the queue sizes the decoder reports), so its writes,
// all under the lock, are atomic.
void changePacketCount(PacketQueue* q, int delta) {
    std::atomic_ref<int>(q->nb_packets).fetch_add(delta, std::memory_order_relaxed);
}
}  // namespace

pthread_mutex_t* mutex_create() {
    // Returns null when memory runs out; otherwise the caller owns the mutex and gives it back
    // through mutex_destroy.
    auto* m = static_cast<pthread_mutex_t*>(std::calloc(1, sizeof(pthread_mutex_t)));
    if (m != nullptr) pthread_mutex_init(m, nullptr);
    return m;
}
void mutex_destroy(pthread_mutex_t* mutex) {
    if (mutex == nullptr) return;
    pthread_mutex_destroy(mutex);
    std::free(mutex);
}
int mutex_lock(pthread_mutex_t* mutex) {
    // The pthread result is dropped, so the lock, unlock, wait and signal wrappers report 0
    // whatever happens.
    return pthread_mutex_lock(mutex), 0;
}
int mutex_unlock(pthread_mutex_t* mutex) {
    return pthread_mutex_unlock(mutex), 0;
}
pthread_cond_t* cond_create() {
    auto* c = static_cast<pthread_cond_t*>(std::calloc(1, sizeof(pthread_cond_t)));
    if (c != nullptr) pthread_cond_init(c, nullptr);
    return c;
}
void cond_destroy(pthread_cond_t* cond) {
    if (cond == nullptr) return;
    pthread_cond_destroy(cond);
    std::free(cond);
}
int cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    return pthread_cond_wait(cond, mutex), 0;
}
int cond_signal(pthread_cond_t* cond) {
    return pthread_cond_signal(cond), 0;
}

AVPacket* pq_flush_packet() {
    // Built once, on first use, and shared by all queues, so no queue may free it.
    static AVPacket* marker = [] {
        AVPacket* packet = av_packet_alloc();
        // Pointing at itself gives a data value no real payload has, so a copy of the pointer is
        // enough for pq_is_flush to recognise the marker.
        packet->data = reinterpret_cast<std::uint8_t*>(packet);
        return packet;
    }();
    return marker;
}

bool pq_is_flush(const AVPacket* packet) {
    return packet != nullptr &&
           packet->data == reinterpret_cast<const std::uint8_t*>(pq_flush_packet());
}

int pq_init(PacketQueue* q) {
    *q = PacketQueue{};
    q->mutex = mutex_create();
    q->cond = cond_create();
    q->cond_full = cond_create();
    q->abort_request = 1;
    return 0;
}

int pq_start(PacketQueue* q) {
    mutex_lock(q->mutex);
    q->abort_request = 0;
    // On a queue that is already running this adds another marker and raises the serial again.
    const int rc = pq_put_locked(q, pq_flush_packet());
    mutex_unlock(q->mutex);
    return rc;
}

// The caller must hold the mutex; the wait releases it while the queue is full.
int pq_put_locked(PacketQueue* q, AVPacket* packet) {
    while (q->nb_packets >= kPacketQueueLimit && !q->abort_request)
        cond_wait(q->cond_full, q->mutex);
    // Tested after the wait, since an abort also ends it.
    if (q->abort_request) return -1;
    const bool flush = packet == pq_flush_packet();
    auto* node = new (std::nothrow) MyAVPacketList;
    if (node == nullptr) return -1;
    if (flush) {
        node->pkt = packet;
        // Raised before the node takes its serial below, so the marker already belongs to the new
        // generation.
        ++q->serial;
    } else {
        node->pkt = av_packet_alloc();
        // Make the payload owned (a copy for a plain buffer), then move it into the node.
        if (node->pkt == nullptr || av_packet_make_refcounted(packet) < 0) {
            av_packet_free(&node->pkt);
            delete node;
            return -1;
        }
        av_packet_move_ref(node->pkt, packet);
    }
    node->serial = q->serial;
    if (q->last_pkt == nullptr) {
        q->first_pkt = node;
    } else {
        q->last_pkt->next = node;
    }
    q->last_pkt = node;
    changePacketCount(q, 1);
    // The node itself counts too, so a 10-byte packet adds 10 + sizeof(*node) and a marker just
    // the node. pq_get must subtract the same sum or `size` drifts.
    q->size += (flush ? 0 : node->pkt->size) + static_cast<int>(sizeof(*node));
    cond_signal(q->cond);
    return 0;
}

int pq_put(PacketQueue* q, AVPacket* packet) {
    // Must be refused before the unref below, which would wipe the shared marker's data pointer.
    if (packet == pq_flush_packet()) return -1;
    mutex_lock(q->mutex);
    const int rc = pq_put_locked(q, packet);
    mutex_unlock(q->mutex);
    // After a successful put the payload has already moved out, so this releases something only
    // when the put failed.
    av_packet_unref(packet);
    return rc;
}

int pq_put_flush(PacketQueue* q) {
    mutex_lock(q->mutex);
    const int rc = pq_put_locked(q, pq_flush_packet());
    mutex_unlock(q->mutex);
    return rc;
}

int pq_get(PacketQueue* q, AVPacket* out, int block, int* serial) {
    mutex_lock(q->mutex);
    int rc;
    for (;;) {
        // Tested before the list, so an aborted queue hands out nothing even if packets remain.
        if (q->abort_request) {
            rc = -1;
            break;
        }
        MyAVPacketList* node = q->first_pkt;
        if (node != nullptr) {
            q->first_pkt = node->next;
            // Without this, the next put would link its node behind the deleted one.
            if (q->first_pkt == nullptr) q->last_pkt = nullptr;
            changePacketCount(q, -1);
            const bool flush = node->pkt == pq_flush_packet();
            q->size -= (flush ? 0 : node->pkt->size) + static_cast<int>(sizeof(*node));
            // Releases whatever `out` still held from an earlier call, so one packet can be reused
            // in a loop.
            av_packet_unref(out);
            if (flush) {
                out->data =
                    node->pkt->data;  // no reference: unref of `out` leaves the marker alone
            } else {
                av_packet_move_ref(out, node->pkt);
                av_packet_free(&node->pkt);
            }
            if (serial != nullptr) *serial = node->serial;
            delete node;
            rc = 1;
            break;
        }
        if (!block) {
            rc = 0;
            break;
        }
        // The loop checks abort and the list again after waking, as a wait may end without cause.
        cond_wait(q->cond, q->mutex);
    }
    if (q->nb_packets < kPacketQueueLimit) cond_signal(q->cond_full);
    mutex_unlock(q->mutex);
    return rc;
}

int pq_flush(PacketQueue* q) {
    mutex_lock(q->mutex);
    for (MyAVPacketList* node = q->first_pkt; node != nullptr;) {
        MyAVPacketList* next = node->next;
        // The marker is shared, so only its node is deleted.
        if (node->pkt != pq_flush_packet()) av_packet_free(&node->pkt);
        delete node;
        node = next;
    }
    // The serial and the abort flag stay as they are; a new generation begins only with a flush
    // marker.
    q->first_pkt = q->last_pkt = nullptr;
    std::atomic_ref<int>(q->nb_packets).store(0, std::memory_order_relaxed);
    q->size = 0;
    cond_signal(q->cond_full);
    mutex_unlock(q->mutex);
    return 0;
}

int pq_abort(PacketQueue* q) {
    mutex_lock(q->mutex);
    q->abort_request = 1;
    // One signal per condition is enough because each has at most one waiter, the consumer or the
    // producer.
    cond_signal(q->cond);
    cond_signal(q->cond_full);
    mutex_unlock(q->mutex);
    return 0;
}

int pq_destroy(PacketQueue* q) {
    // A null mutex means the queue was already destroyed, so a second call does nothing.
    if (q->mutex == nullptr) return 0;
    pq_flush(q);
    mutex_destroy(q->mutex);
    cond_destroy(q->cond);
    cond_destroy(q->cond_full);
    q->mutex = nullptr;
    q->cond = q->cond_full = nullptr;
    return 0;
}
