/*
 * Exercises the packet queue first on one thread, for start-up, serials and payload ownership,
 * then with a second thread that blocks and must be woken. Each test has its own queue, and since
 * pq_start puts a flush marker in front, most tests take that out or count it. The threaded tests
 * join their thread before the queue goes out of scope.
 */
#include "LiveVideo/player/PacketQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Core/RunLoop.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// The caller owns the packet and must free it; the payload bytes are left unset.
AVPacket* makePacket(int size, std::int64_t pts) {
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, size);
    packet->pts = pts;
    return packet;
}

// Puts one fresh packet; the queue's answer.
int putPacket(PacketQueue* q, int size, std::int64_t pts) {
    AVPacket* packet = makePacket(size, pts);
    const int rc = pq_put(q, packet);
    // pq_put leaves just an empty shell whatever its result, so this is right after a failure too.
    av_packet_free(&packet);
    return rc;
}

// Fills a started queue (holding its flush marker) to the bound; whether every put succeeded.
bool fillToLimit(PacketQueue* q) {
    bool ok = true;
    // Starts at 1 because the marker takes one of the 120 places, which leaves 119 puts. `ok`
    // stands last so that a failed put does not stop the later ones.
    for (int i = 1; i < kPacketQueueLimit; ++i) ok = putPacket(q, 8, i) == 0 && ok;
    return ok;
}

// Destroys the mutex and conditions at the end of the scope, so threads using `q` must be joined
// by then.
struct Queue {
    PacketQueue q;
    Queue() { pq_init(&q); }
    ~Queue() { pq_destroy(&q); }
};

TEST(PacketQueue, RefusesPutsUntilStartedAndCountsTheFlushMarker) {
    Queue queue;
    AVPacket* packet = makePacket(10, 1);
    EXPECT_EQ(pq_put(&queue.q, packet), -1);
    EXPECT_EQ(packet->size, 0) << "the caller keeps an empty packet";
    ASSERT_EQ(pq_start(&queue.q), 0);
    EXPECT_EQ(queue.q.nb_packets, 1);
    EXPECT_EQ(queue.q.serial, 1);
    EXPECT_EQ(pq_put(&queue.q, pq_flush_packet()), -1);
    ASSERT_EQ(pq_start(&queue.q), 0);  // a second marker raises the serial
    EXPECT_EQ(queue.q.serial, 2);

    // The refused put left the packet blank, so it can be given a new payload.
    av_new_packet(packet, 10);
    packet->pts = 7;
    ASSERT_EQ(pq_put(&queue.q, packet), 0);
    AVPacket* out = av_packet_alloc();
    int serial = 0;
    ASSERT_EQ(pq_get(&queue.q, out, 0, &serial), 1);
    EXPECT_TRUE(pq_is_flush(out));
    // The first marker keeps the serial it was queued under, although the queue is already at 2.
    EXPECT_EQ(serial, 1);
    ASSERT_EQ(pq_get(&queue.q, out, 0, &serial), 1);
    EXPECT_TRUE(pq_is_flush(out));
    EXPECT_EQ(serial, 2);
    ASSERT_EQ(pq_get(&queue.q, out, 0, &serial), 1);
    EXPECT_FALSE(pq_is_flush(out));
    EXPECT_EQ(out->pts, 7);
    EXPECT_EQ(out->size, 10);
    EXPECT_EQ(serial, 2);
    EXPECT_EQ(pq_get(&queue.q, out, 0, &serial), 0);
    av_packet_free(&out);
    av_packet_free(&packet);
}

TEST(PacketQueue, CopiesAPlainPayloadSoThePacketOwnsIt) {
    Queue queue;
    pq_start(&queue.q);
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    AVPacket* packet = av_packet_alloc();
    packet->data = bytes;  // not reference-counted
    packet->size = 4;
    ASSERT_EQ(pq_put(&queue.q, packet), 0);
    // Changing the caller's array after the put shows whether the queue made its own copy: the
    // packet must still begin with 1.
    bytes[0] = 9;
    AVPacket* out = av_packet_alloc();
    pq_get(&queue.q, out, 0, nullptr);  // marker
    ASSERT_EQ(pq_get(&queue.q, out, 0, nullptr), 1);
    ASSERT_NE(out->buf, nullptr);
    EXPECT_EQ(out->data[0], 1);
    av_packet_free(&out);
    av_packet_free(&packet);
}

TEST(PacketQueue, APayloadThatCannotBeCopiedIsDroppedNotQueuedEmpty) {
    Queue queue;
    pq_start(&queue.q);
    std::uint8_t byte = 1;
    AVPacket* packet = av_packet_alloc();
    packet->data = &byte;  // not reference-counted, and a size no copy can have
    packet->size = -1;
    EXPECT_EQ(pq_put(&queue.q, packet), -1);
    EXPECT_EQ(queue.q.nb_packets, 1) << "only the flush marker";
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
}

TEST(PacketQueue, BlockingGetEndsWhenAnotherThreadAborts) {
    Queue queue;
    pq_start(&queue.q);
    AVPacket* out = av_packet_alloc();
    // Takes the marker out so that the queue is empty and the blocking get has nothing to return.
    pq_get(&queue.q, out, 0, nullptr);
    std::atomic<int> result{2};
    std::thread consumer([&] { result = pq_get(&queue.q, out, 1, nullptr); });
    // Either order gives -1: an abort that comes first is seen on entry, a later one wakes the
    // waiting consumer.
    pq_abort(&queue.q);
    consumer.join();
    EXPECT_EQ(result, -1);
    av_packet_free(&out);
}

TEST(PacketQueue, ProducerWaitsAtTheBoundUntilAGetOrAnAbort) {
    Queue queue;
    pq_start(&queue.q);
    ASSERT_TRUE(fillToLimit(&queue.q));
    ASSERT_EQ(queue.q.nb_packets, 120);
    // 2 is a value pq_put never returns, so it means "no answer yet".
    std::atomic<int> result{2};
    std::atomic<bool> started{false};
    std::thread producer([&] {
        started = true;
        result = putPacket(&queue.q, 8, 1000);
    });
    ASSERT_TRUE(platform::pumpUntil([&] { return started.load(); }));
    EXPECT_EQ(result, 2) << "the producer must wait while the queue is full";
    AVPacket* out = av_packet_alloc();
    // Taking the marker frees one place; the waiting put fills it, which brings the count back to
    // 120.
    ASSERT_EQ(pq_get(&queue.q, out, 0, nullptr), 1);
    producer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(queue.q.nb_packets, 120);

    // The queue is full again, so this put can end only through the abort, and it adds nothing to
    // the count.
    std::thread blocked([&] { result = putPacket(&queue.q, 8, 1001); });
    pq_abort(&queue.q);
    blocked.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(queue.q.nb_packets, 120);
    av_packet_free(&out);
}

TEST(PacketQueue, FlushKeepsTheSerialAndWakesABlockedProducer) {
    Queue queue;
    pq_start(&queue.q);
    fillToLimit(&queue.q);
    std::atomic<int> result{2};
    std::thread producer([&] { result = putPacket(&queue.q, 8, 1); });
    pq_flush(&queue.q);
    producer.join();
    EXPECT_EQ(result, 0);
    // The queue was full until the flush, so the put can land only after it and leaves at most its
    // own packet.
    EXPECT_LE(queue.q.nb_packets, 1);
    EXPECT_EQ(queue.q.serial, 1);
}

TEST(PacketQueue, OneProducerAndOneConsumerMoveEveryPacketInOrder) {
    Queue queue;
    pq_start(&queue.q);
    // Far more than the 120 places, so the producer cannot finish unless the consumer keeps taking
    // packets.
    constexpr int kCount = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) putPacket(&queue.q, 16, i);
    });
    AVPacket* out = av_packet_alloc();
    std::int64_t expected = 0;
    while (expected < kCount) {
        ASSERT_EQ(pq_get(&queue.q, out, 1, nullptr), 1);
        // A marker holds no reference, so there is nothing to release before the next get.
        if (pq_is_flush(out)) continue;
        ASSERT_EQ(out->pts, expected);
        ++expected;
        av_packet_unref(out);
    }
    producer.join();
    av_packet_free(&out);
}

}  // namespace
