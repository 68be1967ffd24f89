/*
 * Runs queues, semaphores, groups and the run loop on real threads and checks their order,
 * re-entrancy and time-outs. Blocks posted asynchronously to the main queue wait until the test
 * thread pumps the run loop or advances a virtual clock, so a test does one of these before it
 * reads their results. On a serial queue an empty sync serves as a barrier: once it returns, the
 * blocks queued earlier are done and plain locals they captured by reference can be read.
 */
#include "Platform/Core/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Platform/Core/RunLoop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(DispatchQueueTest, SerialQueueRunsBlocksInOrderOffTheMainThread) {
    auto queue = DispatchQueue::create("test.serial");
    std::vector<int> order;
    std::atomic<bool> anyOnMain{false};
    for (int i = 0; i < 200; ++i) {
        // `i` is captured by value because the loop changes it while blocks still wait; the vector
        // needs no lock because a serial queue runs one block at a time.
        queue->async([&, i] {
            order.push_back(i);
            if (isMainThread()) anyOnMain = true;
        });
    }
    // Queued behind the 200 blocks, this returns only after the last of them, so `order` is
    // complete and no block still refers to the locals.
    queue->sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(anyOnMain);
}

TEST(DispatchQueueTest, SyncOnAnIdleSerialQueueHoldsTheQueueWhileItRuns) {
    auto queue = DispatchQueue::create("test.in-place");
    std::vector<std::string> order;
    // The sync block may run on the test's thread and the async block on a pool thread, hence the
    // lock.
    std::mutex orderMutex;
    auto note = [&](std::string what) {
        std::lock_guard lock(orderMutex);
        order.push_back(std::move(what));
    };
    queue->sync([&] {
        // Queued while the sync block holds the queue: must wait for it.
        queue->async([&] { note("async"); });
        note("sync");
    });
    // Waits for the async block; without it `order` could be read before "async" arrives.
    queue->sync([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"sync", "async"}));
}

TEST(DispatchQueueTest, SyncOnTheCurrentQueueRunsInPlace) {
    auto queue = DispatchQueue::create("test.reentrant");
    int depth = 0;
    // Each nested sync finds the queue current on its own thread and runs at once, adding 1 each,
    // so depth ends at 2. Queueing them instead would hang, since the outer block would wait for
    // itself.
    queue->sync([&] {
        EXPECT_TRUE(queue->isCurrent());
        queue->sync([&] {
            ++depth;
            queue->sync([&] { ++depth; });
        });
    });
    EXPECT_EQ(depth, 2);
}

TEST(DispatchQueueTest, SyncBackOntoAWaitingQueueDoesNotDeadlock) {
    auto first = DispatchQueue::create("test.first");
    auto second = DispatchQueue::create("test.second");
    bool reachedInner = false;
    first->sync([&] {
        second->sync([&] {
            EXPECT_TRUE(second->isCurrent());
            EXPECT_TRUE(first->isCurrent());
            // `first` is two levels out and only waiting, yet it still counts as current on this
            // thread, so the block runs here instead of waiting for `first` to become free.
            first->sync([&] { reachedInner = true; });
        });
    });
    EXPECT_TRUE(reachedInner);
}

TEST(DispatchQueueTest, SyncFromABackgroundBlockOntoTheWaitingMainThreadRunsInPlace) {
    auto queue = DispatchQueue::create("test.to-main");
    bool ranOnMainQueue = false;
    queue->sync([&] {
        // Nobody pumps the run loop while the test thread waits in sync, so a block merely queued
        // on the main queue would never run.
        DispatchQueue::main()->sync([&] { ranOnMainQueue = DispatchQueue::main()->isCurrent(); });
    });
    EXPECT_TRUE(ranOnMainQueue);
}

TEST(DispatchQueueTest, SyncResultReturnsTheValueAndPassesExceptionsToTheCaller) {
    auto queue = DispatchQueue::create("test.result");
    EXPECT_EQ(queue->syncResult([] { return std::string("answer"); }), "answer");
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("refused"); }), std::runtime_error);
    // The queue still works after a block threw.
    EXPECT_EQ(queue->syncResult([] { return 7; }), 7);
}

TEST(DispatchQueueTest, MainQueueBlocksRunWhenTheRunLoopIsPumped) {
    bool ran = false;
    auto background = DispatchQueue::create("test.poster");
    // Two hops: the background block posts to the main queue, and that block runs inside
    // pumpUntil. `ran` is therefore written and read on the same thread and can be a plain bool.
    background->async([&] { DispatchQueue::main()->async([&] { ran = isMainThread(); }); });
    EXPECT_TRUE(pumpUntil([&] { return ran; }, 5s));
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
}

TEST(DispatchQueueTest, BlocksThatWaitForEachOtherDoNotStarveTheConcurrentQueue) {
    auto global = DispatchQueue::global();
    constexpr int kBlocks = 32;
    DispatchSemaphore allStarted(0);
    DispatchSemaphore release(0);
    std::atomic<int> finished{0};
    for (int i = 0; i < kBlocks; ++i) {
        // All 32 blocks stay blocked on `release` until each has signalled its start. A pool that
        // stopped growing below 32 threads would leave the allStarted waits hanging.
        global->async([&] {
            allStarted.signal();
            release.wait();
            ++finished;
        });
    }
    for (int i = 0; i < kBlocks; ++i) allStarted.wait();  // all run at once
    for (int i = 0; i < kBlocks; ++i) release.signal();
    EXPECT_TRUE(pumpUntil([&] { return finished == kBlocks; }, 5s));
}

TEST(DispatchQueueTest, QueueSpecificValuesAreFoundFromInsideNestedBlocks) {
    // The address is the key, not the value 0, so the object is static and unique.
    static const int key = 0;
    int tag = 42;
    auto tagged = DispatchQueue::create("test.tagged");
    auto inner = DispatchQueue::create("test.inner");
    tagged->setSpecific(&key, &tag);
    EXPECT_EQ(DispatchQueue::getSpecificOfCurrent(&key), nullptr);
    void* seenInside = nullptr;
    void* seenNested = nullptr;
    tagged->sync([&] {
        seenInside = DispatchQueue::getSpecificOfCurrent(&key);
        // `inner` has no value for the key, so the lookup moves outwards to `tagged`, which is
        // still waiting in sync.
        inner->sync([&] { seenNested = DispatchQueue::getSpecificOfCurrent(&key); });
    });
    EXPECT_EQ(seenInside, &tag);
    EXPECT_EQ(seenNested, &tag);
    // Starts non-null, so a final nullptr proves that the block ran and found nothing: an async
    // block does not inherit the queues of the code around it.
    void* seenAsync = &tag;
    inner->sync([] {});
    inner->async([&] { seenAsync = DispatchQueue::getSpecificOfCurrent(&key); });
    inner->sync([] {});
    EXPECT_EQ(seenAsync, nullptr);
}

TEST(DispatchQueueTest, AfterWaitsForTheVirtualClock) {
    ScopedVirtualClock clock;
    int fired = 0;
    DispatchQueue::main()->after(seconds(1.0), [&] { ++fired; });
    // 999 ms leaves the block 1 ms short; the next step reaches exactly 1000 ms, which already
    // counts as due. Due blocks run within advance, without pumping.
    clock->advance(999ms);
    EXPECT_EQ(fired, 0);
    clock->advance(1ms);
    EXPECT_EQ(fired, 1);
}

TEST(DispatchQueueTest, DelayedBlocksChainWithinOneAdvance) {
    ScopedVirtualClock clock;
    std::vector<double> firedAt;
    const auto start = clock->now();
    auto record = [&] { firedAt.push_back(std::chrono::duration<double>(clock->now() - start).count()); };
    // The inner delay counts from the moment the outer block fires: 1 s + 1 s = 2 s. The clock has
    // to stop at each deadline on its way to 5 s, or both records would read 5.0.
    DispatchQueue::main()->after(seconds(1), [&] {
        record();
        DispatchQueue::main()->after(seconds(1), record);
    });
    clock->advance(seconds(5));
    EXPECT_EQ(firedAt, (std::vector<double>{1.0, 2.0}));
}

TEST(DispatchSemaphoreTest, TimeOutFollowsTheVirtualClockAndSignalWins) {
    ScopedVirtualClock clock;
    DispatchSemaphore semaphore(0);
    std::atomic<int> outcome{-1};
    std::thread waiter([&] { outcome = semaphore.waitFor(seconds(40)) ? 1 : 0; });
    // The waiter must be registered with the clock before time moves; otherwise its 40 s would
    // start only after the 39 s had passed.
    ASSERT_TRUE(pumpUntil([&] { return clock->waitingThreads() == 1; }, 5s));
    clock->advance(seconds(39));
    EXPECT_EQ(outcome, -1);
    clock->advance(seconds(1));
    waiter.join();
    EXPECT_EQ(outcome, 0);

    // The clock stands still from here, so only the signal can end this wait. The signal may come
    // before the wait, as the semaphore keeps the count.
    std::thread signalled([&] { outcome = semaphore.waitFor(seconds(40)) ? 1 : 0; });
    semaphore.signal();
    signalled.join();
    EXPECT_EQ(outcome, 1);
}

TEST(DispatchGroupTest, NotifyRunsOnceEveryBlockLeft) {
    DispatchGroup group;
    std::atomic<int> done{0};
    bool notified = false;
    auto queue = DispatchQueue::create("test.group", DispatchQueue::Kind::concurrent);
    for (int i = 0; i < 10; ++i) group.async(queue, [&] { ++done; });
    group.notify(DispatchQueue::main(), [&] { notified = true; });
    EXPECT_TRUE(group.waitFor(seconds(5)));
    // The group being empty only posts the notify block to the main queue; it still needs pumping
    // to run.
    EXPECT_TRUE(pumpUntil([&] { return notified; }, 5s));
    EXPECT_EQ(done, 10);
}

TEST(DispatchGroupTest, MayBeDestroyedAsSoonAsItsWaitReturns) {
    // The last leave() must be done with the group when the waiter wakes (ThreadSanitizer and
    // AddressSanitizer see a notification that outlives it).
    auto queue = DispatchQueue::create("test.group.end", DispatchQueue::Kind::concurrent);
    // The window between the last leave() and the destruction is short, so the sequence is
    // repeated to give a race many chances.
    for (int i = 0; i < 200; ++i) {
        auto group = std::make_unique<DispatchGroup>();
        group->async(queue, [] {});
        ASSERT_TRUE(group->waitFor(seconds(5)));
        group.reset();
    }
}

TEST(RunLoopTest, DrainStopsABlockThatRepostsItself) {
    std::function<void()> again;
    std::size_t runs = 0;
    // The block refers to `again` by reference, so each run posts whatever `again` holds at that
    // moment.
    again = [&] {
        ++runs;
        RunLoop::main().post(again);
    };
    RunLoop::main().post(again);
    EXPECT_GT(RunLoop::main().drain(), 0u);
    // One re-post is left behind; drop it by replacing the block.
    again = [] {};
    RunLoop::main().drain();
    EXPECT_GT(runs, 1000u);
}

TEST(RunLoopTest, RunReturnsAfterStop) {
    // The stop is itself a posted block, so it takes effect while run() is under way; a failure
    // would show as a hang.
    DispatchQueue::main()->async([] { RunLoop::main().stop(); });
    RunLoop::main().run();
    SUCCEED();
}

}  // namespace
}  // namespace platform
