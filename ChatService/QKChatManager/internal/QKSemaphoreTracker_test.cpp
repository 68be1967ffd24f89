/*
 * Drives the tracker from two sides: waits block on helper threads while the test thread signals,
 * cancels or moves a virtual clock. A test must know that a wait is in place before acting on it,
 * which startWait() ensures by watching the tracker's pending count and the clock's waiting
 * threads. Outcomes are then collected through futures, and the pending count shows whether a key
 * was released.
 */
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"

namespace {

using namespace std::chrono_literals;

class SemaphoreTrackerTest : public ::testing::Test {
protected:
    // Starts a wait on a thread and returns once it is in place.
    std::future<QKSemaphoreWaitInfo> startWait(const std::string& key, std::int64_t seconds,
                                               platform::Json info = nullptr) {
        // Taken before the thread starts, so that growth shows the new wait has registered. This
        // works only for keys not yet held: expect() has already counted a held key, and its wait
        // adds nothing.
        auto before = tracker.pendingCount();
        auto future = std::async(std::launch::async, [this, key, seconds, info] {
            return tracker.wait(key, seconds, info);
        });
        EXPECT_TRUE(platform::pumpUntil([&] {
            return tracker.pendingCount() > before && clock->waitingThreads() > 0;
        }, 5s));
        return future;
    }

    // Time moves only through advance(), so waits of 40 seconds cost no real time.
    platform::ScopedVirtualClock clock;
    QKSemaphoreTracker tracker;
};

TEST_F(SemaphoreTrackerTest, SignalWakesTheWaiterWithMergedInfo) {
    auto waiting = startWait("join_group_action_room1", 40, {{"room", "room1"}, {"kept", 1}});
    EXPECT_TRUE(tracker.signal("join_group_action_room1", {{"status", 110}, {"kept", 2}}));
    auto outcome = waiting.get();
    EXPECT_EQ(outcome.result, QKSemaphoreWaitResultSignalled);
    // The signaller's value wins where both sides have a key, so "kept" goes from 1 to 2, while
    // "room" survives from the waiter.
    EXPECT_EQ(outcome.info, (platform::Json{{"room", "room1"}, {"kept", 2}, {"status", 110}}));
    // The key is free again: a later signal finds nobody.
    EXPECT_FALSE(tracker.signal("join_group_action_room1"));
    EXPECT_EQ(tracker.pendingCount(), 0u);
}

TEST_F(SemaphoreTrackerTest, TimesOutOnTheSharedClock) {
    auto waiting = startWait("fetch_buddyList_action", 40, {{"x", 1}});
    clock->advance(platform::seconds(39));
    // After 39 of 40 seconds the wait must still be blocked; the zero-length wait_for() only asks
    // whether the future is ready. One more second reaches the deadline exactly, and that is
    // enough to end it.
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
    clock->advance(platform::seconds(1));
    auto outcome = waiting.get();
    EXPECT_EQ(outcome.result, QKSemaphoreWaitResultTimedOut);
    EXPECT_TRUE(outcome.info.is_null());
    // A timed-out wait releases its key, so a late answer is reported as unclaimed.
    EXPECT_FALSE(tracker.signal("fetch_buddyList_action"));
}

TEST_F(SemaphoreTrackerTest, SecondWaitOnABusyKeyIsRefusedAtOnce) {
    auto first = startWait("leave_group_action_g", 40);
    // Called directly on the test thread, since a refusal returns at once. If it blocked instead,
    // nobody would be left to advance the clock.
    auto second = tracker.wait("leave_group_action_g", 40, {{"y", 1}});
    EXPECT_EQ(second.result, QKSemaphoreWaitResultRefused);
    EXPECT_TRUE(second.info.is_null());
    // The refusal did not disturb the first wait.
    EXPECT_TRUE(tracker.signal("leave_group_action_g"));
    EXPECT_EQ(first.get().result, QKSemaphoreWaitResultSignalled);
}

TEST_F(SemaphoreTrackerTest, RemoveAllCancelsEveryWaitAndForgetsKeys) {
    auto a = startWait("a", 40);
    auto b = startWait("b", 40);
    tracker.removeAll();
    EXPECT_EQ(a.get().result, QKSemaphoreWaitResultRefused);
    EXPECT_EQ(b.get().result, QKSemaphoreWaitResultRefused);
    EXPECT_EQ(tracker.pendingCount(), 0u);
    // The keys can be waited on again.
    auto again = startWait("a", 40);
    EXPECT_TRUE(tracker.signal("a"));
    EXPECT_EQ(again.get().result, QKSemaphoreWaitResultSignalled);
}

TEST_F(SemaphoreTrackerTest, EmptyKeyOrNonPositiveTimeOutMakesNoWait) {
    struct Case { std::string key; std::int64_t seconds; };
    // An empty key fails even with a valid time-out, and a valid key fails with 0 as well as with
    // a negative time-out.
    for (const auto& c : {Case{"", 40}, Case{"k", 0}, Case{"k", -5}}) {
        auto outcome = tracker.wait(c.key, c.seconds, {{"x", 1}});
        EXPECT_EQ(outcome.result, QKSemaphoreWaitResultTimedOut) << c.key << c.seconds;
        EXPECT_TRUE(outcome.info.is_null());
        EXPECT_EQ(tracker.pendingCount(), 0u);
    }
}

TEST_F(SemaphoreTrackerTest, TrackersKeepTheirOwnKeys) {
    QKSemaphoreTracker other;
    auto waiting = startWait("shared_key", 40);
    // The same key is pending in the other tracker, but a signal reaches only waits of the tracker
    // it is sent to.
    EXPECT_FALSE(other.signal("shared_key"));
    EXPECT_TRUE(tracker.signal("shared_key"));
    EXPECT_EQ(waiting.get().result, QKSemaphoreWaitResultSignalled);
}

TEST_F(SemaphoreTrackerTest, AnAnswerBeforeTheWaitIsKeptForAHeldKey) {
    ASSERT_TRUE(tracker.expect("join_group_action_g"));
    EXPECT_FALSE(tracker.expect("join_group_action_g")) << "held: a second operation is refused";
    // The answer comes before the waiter: kept, and the wait returns without the clock moving.
    EXPECT_TRUE(tracker.signal("join_group_action_g", {{"status", 110}}));
    // The waiter's information arrives after the answer, yet the result is the same merge as for a
    // signal during the wait.
    auto outcome = tracker.wait("join_group_action_g", 40, {{"room", "g"}});
    EXPECT_EQ(outcome.result, QKSemaphoreWaitResultSignalled);
    EXPECT_EQ(outcome.info, (platform::Json{{"room", "g"}, {"status", 110}}));
    EXPECT_EQ(tracker.pendingCount(), 0u);
}

TEST_F(SemaphoreTrackerTest, AHeldKeyIsWaitedOnLikeAnyOther) {
    ASSERT_TRUE(tracker.expect("leave_group_action_g"));
    // startWait() would not do here: the held key already counts as pending, so the count would
    // stay at 1. The clock's waiting threads show that the wait has begun.
    auto waiting = std::async(std::launch::async, [this] { return tracker.wait("leave_group_action_g", 40); });
    ASSERT_TRUE(platform::pumpUntil([&] { return clock->waitingThreads() > 0; }, 5s));
    EXPECT_TRUE(tracker.signal("leave_group_action_g"));
    EXPECT_EQ(waiting.get().result, QKSemaphoreWaitResultSignalled);

    // Cancelled while held: its wait is refused at once.
    ASSERT_TRUE(tracker.expect("a"));
    tracker.removeAll();
    // The refusal is kept for the held key and collected by this wait, which then frees the key.
    EXPECT_EQ(tracker.wait("a", 40).result, QKSemaphoreWaitResultRefused);
    EXPECT_EQ(tracker.pendingCount(), 0u);
}

}  // namespace
