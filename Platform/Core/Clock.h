#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Source of time for everything that waits: timers, delayed blocks, semaphores, animations.
// Production uses RealClock (monotonic for intervals, system time for dates). Tests install
// a VirtualClock and advance it, so nothing in a test sleeps on real time.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
    using WallTime = std::chrono::time_point<std::chrono::system_clock, Duration>;
    using DeadlineId = std::uint64_t;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    virtual WallTime wallNow() const = 0;

    // Milliseconds since 1970 of wallNow().
    std::int64_t millisecondsSince1970() const;
    // Seconds since 1970 of wallNow(), with fractions.
    double secondsSince1970() const;

    // Calls `fire` once `deadline` has passed, from the clock's own thread (real) or from
    // inside advance() (virtual). `fire` must be short: it normally posts to a queue.
    virtual DeadlineId schedule(TimePoint deadline, std::function<void()> fire) = 0;
    // Returns false when the deadline already fired or was cancelled.
    virtual bool cancel(DeadlineId id) = 0;

    // Waits on `condition` until `ready()` holds or `deadline` passes on this clock.
    // Returns ready(). `lock` must hold the mutex that guards what ready() reads.
    virtual bool waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                           TimePoint deadline, const std::function<bool()>& ready) = 0;

    // The clock of the process. Replace it only while nothing is scheduled.
    static Clock& shared();
    static std::shared_ptr<Clock> sharedPointer();
    static void setShared(std::shared_ptr<Clock> clock);
};

std::shared_ptr<Clock> makeRealClock();

// A clock that moves only when told to. advance() fires every deadline that falls inside the
// step, in deadline order, setting now() to each deadline as it fires; when called on the main
// thread it also runs the blocks those deadlines posted to the main queue, so chains of timers
// and delayed blocks complete within one advance().
class VirtualClock : public Clock {
public:
    explicit VirtualClock(WallTime start = WallTime(std::chrono::seconds(1'767'225'600)));
    ~VirtualClock() override;

    TimePoint now() const override;
    WallTime wallNow() const override;
    DeadlineId schedule(TimePoint deadline, std::function<void()> fire) override;
    bool cancel(DeadlineId id) override;
    bool waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline, const std::function<bool()>& ready) override;

    void advance(Duration step);
    // Advances to the next pending deadline, if any; returns whether one fired.
    bool advanceToNextDeadline();
    void setWallTime(WallTime wall);
    std::size_t pendingDeadlines() const;
    // Threads blocked in waitUntil(): lets a test advance only once a waiter is in place.
    std::size_t waitingThreads() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Installs a fresh VirtualClock for the lifetime of the scope (tests).
class ScopedVirtualClock {
public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock& clock() { return *clock_; }
    VirtualClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

// Durations from the seconds the rest of the system speaks in.
inline Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(value));
}

}  // namespace platform
