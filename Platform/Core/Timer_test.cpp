/*
 * Tests timers against a virtual clock, so time passes only when a test advances it. Fires due on
 * the main queue are expected to have run when advance() returns on the test's own thread; the
 * tests that advance from another thread or use a serial queue wait for the block explicitly.
 */
#include "Platform/Core/Timer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "Platform/Core/RunLoop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class TimerTest : public ::testing::Test {
protected:
    ScopedVirtualClock clock;
};

TEST_F(TimerTest, OneShotFiresOnceAndBecomesInvalid) {
    int fired = 0;
    auto timer = Timer::scheduled(seconds(2), false, [&](Timer&) { ++fired; });
    clock->advance(seconds(1.9));
    EXPECT_EQ(fired, 0);
    clock->advance(seconds(10));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    int fired = 0;
    // The block ends its own timer from inside a fire, which works because the timer's mutex is
    // not held while it runs.
    auto timer = Timer::scheduled(seconds(1), true, [&](Timer& self) {
        if (++fired == 3) self.invalidate();
    });
    clock->advance(seconds(10));
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, RepeatingTimerThatFellBehindSkipsTheMissedFires) {
    int fired = 0;
    auto timer = Timer::scheduled(seconds(1), true, [&](Timer&) { ++fired; });
    // Nothing runs the main queue while the clock jumps: the block runs late, once.
    std::thread([&] { clock->advance(seconds(5.5)); }).join();
    RunLoop::main().drain();
    EXPECT_EQ(fired, 1);
    // The schedule keeps its original grid: after the late fire at 5.5 s the next one is due at 6
    // s, not 6.5 s.
    clock->advance(seconds(0.5));
    EXPECT_EQ(fired, 2);
    timer->invalidate();
}

TEST_F(TimerTest, FireDateMovedIntoThePastFiresOnce) {
    int fired = 0;
    auto timer = Timer::scheduled(seconds(60), false, [&](Timer&) { ++fired; });
    timer->setFireDate(clock->now() - seconds(5));
    // Advancing by zero gives the clock a turn without moving time, enough for an overdue date to
    // fire.
    clock->advance(0ms);
    EXPECT_EQ(fired, 1);
    clock->advance(seconds(120));
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, FireDateMovedLaterPostponesTheFire) {
    int fired = 0;
    auto timer = Timer::scheduled(seconds(1), false, [&](Timer&) { ++fired; });
    timer->setFireDate(clock->now() + seconds(3));
    clock->advance(seconds(2));
    EXPECT_EQ(fired, 0);
    clock->advance(seconds(1));
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, InvalidatedTimerNeverFiresAndIsReleased) {
    int fired = 0;
    std::weak_ptr<Timer> weak;
    {
        auto timer = Timer::scheduled(seconds(1), true, [&](Timer&) { ++fired; });
        weak = timer;
        // This drops the timer's reference to itself, so the end of the scope releases the last
        // one.
        timer->invalidate();
    }
    clock->advance(seconds(5));
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TimerTest, ScheduledTimerStaysAliveWithoutAnOwner) {
    int fired = 0;
    Timer::scheduled(seconds(1), false, [&](Timer&) { ++fired; });
    clock->advance(seconds(1));
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, TimerOnASerialQueueFiresThere) {
    auto queue = DispatchQueue::create("test.timer-queue");
    std::atomic<bool> onQueue{false};
    std::atomic<int> fired{0};
    auto timer = Timer::scheduled(seconds(1), false, [&](Timer&) {
        onQueue = queue->isCurrent();
        ++fired;
    }, queue);
    clock->advance(seconds(1));
    // The clock only posts the block to the serial queue; this empty sync waits until it has run.
    queue->sync([] {});
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(onQueue);
}

}  // namespace
}  // namespace platform
