/*
 * Runs the clocks through their deadlines: the real one in actual time, the virtual ones by
 * explicit steps. Each test builds its own clock, so the shared process clock is untouched.
 */
#include "Platform/Core/Clock.h"

#include <gtest/gtest.h>

#include "Platform/Core/DispatchQueue.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(RealClockTest, CancellingTheDeadlineItWaitsForLeavesTheOthersFiring) {
    auto clock = makeRealClock();
    DispatchSemaphore fired(0);
    for (int round = 0; round < 50; ++round) {
        // The far deadline is the earliest pending one until it is cancelled, and the near one
        // must still fire afterwards. Fifty rounds repeat that handover, and wait() blocks until
        // the near one has signalled.
        const auto far = clock->schedule(clock->now() + 10s, [] { FAIL() << "cancelled"; });
        EXPECT_TRUE(clock->cancel(far));
        clock->schedule(clock->now() + 100us, [&] { fired.signal(); });
        fired.wait();
    }
    EXPECT_FALSE(clock->cancel(12345));
}

TEST(VirtualClockTest, DeadlinesFireInOrderWithNowAtEachDeadline) {
    VirtualClock clock;
    const auto start = clock.now();
    std::vector<std::pair<int, Clock::Duration>> fired;
    clock.schedule(start + 3s, [&] { fired.emplace_back(3, clock.now() - start); });
    clock.schedule(start + 1s, [&] { fired.emplace_back(1, clock.now() - start); });
    const auto cancelled = clock.schedule(start + 2s, [&] { fired.emplace_back(2, 0s); });
    clock.schedule(start + 1s, [&] { fired.emplace_back(11, clock.now() - start); });
    EXPECT_TRUE(clock.cancel(cancelled));
    clock.advance(10s);
    // Equal deadlines fire in the order they were scheduled, so 1 comes before 11. After the last
    // one, at 3 s, the clock still runs on to the full 10 s.
    const std::vector<std::pair<int, Clock::Duration>> expected{{1, 1s}, {11, 1s}, {3, 3s}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.now() - start, 10s);
}

TEST(VirtualClockTest, WallTimeMovesWithTheClock) {
    VirtualClock clock;
    clock.setWallTime(Clock::WallTime(std::chrono::milliseconds(1'700'000'000'000)));
    clock.advance(1500ms);
    EXPECT_EQ(clock.millisecondsSince1970(), 1'700'000'001'500);
    EXPECT_DOUBLE_EQ(clock.secondsSince1970(), 1'700'000'001.5);
}

}  // namespace
}  // namespace platform
