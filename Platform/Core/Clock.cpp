/*
 * Provides a real and a virtual clock that both keep their deadlines in a table ordered by time.
 * The real clock fires them from its own thread, while the virtual one fires them on whichever
 * thread calls advance(). Both take a callback out of the table under their mutex and run it after
 * unlocking, so it may schedule or cancel deadlines itself. A process-wide slot holds the clock
 * that shared() returns, and ScopedVirtualClock swaps that slot for a scope.
 */
#include "Platform/Core/Clock.h"

#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/Core/RunLoop.h"

namespace platform {

namespace {

// Deadlines ordered by time, then by scheduling order, so equal deadlines fire first-in first.
struct DeadlineTable {
    using Key = std::pair<Clock::TimePoint, Clock::DeadlineId>;
    // Both maps describe the same deadlines and must change together. byId supplies the time
    // needed to rebuild the key when only the id is known.
    std::map<Key, std::function<void()>> entries;
    std::map<Clock::DeadlineId, Clock::TimePoint> byId;
    Clock::DeadlineId nextId = 1;

    Clock::DeadlineId add(Clock::TimePoint deadline, std::function<void()> fire) {
        const auto id = nextId++;
        entries.emplace(Key{deadline, id}, std::move(fire));
        byId.emplace(id, deadline);
        return id;
    }
    bool remove(Clock::DeadlineId id) {
        const auto found = byId.find(id);
        // Also the result for a deadline that has already fired, since popDue() removes its id.
        if (found == byId.end()) return false;
        entries.erase(Key{found->second, id});
        byId.erase(found);
        return true;
    }
    // Removes and returns the earliest entry at or before `limit`.
    std::optional<std::pair<Clock::TimePoint, std::function<void()>>> popDue(Clock::TimePoint limit) {
        if (entries.empty() || entries.begin()->first.first > limit) return std::nullopt;
        // Extracting the node lets the callback be moved out instead of copied.
        auto node = entries.extract(entries.begin());
        byId.erase(node.key().second);
        return std::make_pair(node.key().first, std::move(node.mapped()));
    }
};

class RealClock final : public Clock {
public:
    RealClock() : thread_([this] { serve(); }) {}
    // Deadlines still pending are dropped without firing, and join() waits for a callback that is
    // already running. The clock must therefore not be destroyed from one of its own callbacks.
    ~RealClock() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    TimePoint now() const override {
        return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
    }
    WallTime wallNow() const override {
        return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
    }
    DeadlineId schedule(TimePoint deadline, std::function<void()> fire) override {
        DeadlineId id;
        {
            std::lock_guard lock(mutex_);
            id = table_.add(deadline, std::move(fire));
        }
        // The new deadline may be earlier than the one the thread is sleeping for, so it has to
        // look again.
        wake_.notify_all();
        return id;
    }
    bool cancel(DeadlineId id) override {
        // False can mean that the callback is running right now; this call does not wait for it to
        // finish.
        std::lock_guard lock(mutex_);
        return table_.remove(id);
    }
    bool waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline, const std::function<bool()>& ready) override {
        return condition.wait_until(lock, deadline, ready);
    }

private:
    // Callbacks run one after another on this thread, so a slow one delays those behind it. Each
    // wake-up, spurious or not, leads back to the check for due entries.
    void serve() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (auto due = table_.popDue(now())) {
                // The mutex is not recursive, so a callback that calls schedule() or cancel()
                // would deadlock if it were still held.
                lock.unlock();
                due->second();
                lock.lock();
                continue;
            }
            if (table_.entries.empty()) {
                wake_.wait(lock);
            } else {
                // A copy: cancel() may erase the entry while this thread waits.
                const TimePoint next = table_.entries.begin()->first.first;
                wake_.wait_until(lock, next);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    DeadlineTable table_;
    bool stopping_ = false;
    // Declared last, so that the mutex, condition, table and flag exist before the thread starts
    // using them.
    std::thread thread_;
};

std::mutex& sharedClockMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Clock>& sharedClockSlot() {
    static auto* slot = new std::shared_ptr<Clock>(makeRealClock());  // lives for the process
    return *slot;
}

// Raw pointer read on every now(): the slot only changes while nothing is scheduled.
std::atomic<Clock*>& sharedClockFast() {
    static std::atomic<Clock*> fast{sharedClockSlot().get()};
    return fast;
}

}  // namespace

std::int64_t Clock::millisecondsSince1970() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(wallNow().time_since_epoch())
        .count();
}

double Clock::secondsSince1970() const {
    return std::chrono::duration<double>(wallNow().time_since_epoch()).count();
}

// The reference carries no ownership and holds only while the clock lives; sharedPointer() keeps
// it alive.
Clock& Clock::shared() { return *sharedClockFast().load(std::memory_order_acquire); }

std::shared_ptr<Clock> Clock::sharedPointer() {
    std::lock_guard lock(sharedClockMutex());
    return sharedClockSlot();
}

// The clock must not be null, because shared() dereferences the pointer without a check.
void Clock::setShared(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(sharedClockMutex());
    sharedClockSlot() = std::move(clock);
    // Pairs with the acquire load in shared(), so a thread that sees the new pointer also sees the
    // finished object.
    sharedClockFast().store(sharedClockSlot().get(), std::memory_order_release);
}

std::shared_ptr<Clock> makeRealClock() { return std::make_shared<RealClock>(); }

struct VirtualClock::State {
    mutable std::mutex mutex;
    TimePoint now{std::chrono::hours(1)};
    WallTime wallAtZero;
    DeadlineTable table;
    // Waiters registered by waitUntil(), woken on every step of time.
    std::vector<std::condition_variable*> waiters;
};

VirtualClock::VirtualClock(WallTime start) : state_(std::make_unique<State>()) {
    // Stores the wall time at virtual time zero. With a start of 12:00 and virtual time at one
    // hour this is 11:00; five minutes later wallNow() gives 11:00 + 1:05 = 12:05.
    state_->wallAtZero = start - state_->now.time_since_epoch();
}

VirtualClock::~VirtualClock() = default;

Clock::TimePoint VirtualClock::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

Clock::WallTime VirtualClock::wallNow() const {
    std::lock_guard lock(state_->mutex);
    return state_->wallAtZero + state_->now.time_since_epoch();
}

void VirtualClock::setWallTime(WallTime wall) {
    std::lock_guard lock(state_->mutex);
    // Only the offset changes, so now() and the pending deadlines are unaffected.
    state_->wallAtZero = wall - state_->now.time_since_epoch();
}

Clock::DeadlineId VirtualClock::schedule(TimePoint deadline, std::function<void()> fire) {
    std::lock_guard lock(state_->mutex);
    return state_->table.add(deadline, std::move(fire));
}

bool VirtualClock::cancel(DeadlineId id) {
    std::lock_guard lock(state_->mutex);
    return state_->table.remove(id);
}

std::size_t VirtualClock::pendingDeadlines() const {
    std::lock_guard lock(state_->mutex);
    return state_->table.entries.size();
}

std::size_t VirtualClock::waitingThreads() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiters.size();
}

// The caller must hold `lock`; ready() is evaluated under it, as with a plain condition variable.
bool VirtualClock::waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                             TimePoint deadline, const std::function<bool()>& ready) {
    {
        std::lock_guard guard(state_->mutex);
        state_->waiters.push_back(&condition);
    }
    while (!ready() && now() < deadline) {
        // The bounded real wait only covers a wake-up that raced with registration.
        condition.wait_for(lock, std::chrono::milliseconds(20));
    }
    {
        std::lock_guard guard(state_->mutex);
        std::erase(state_->waiters, &condition);
    }
    // Asked once more, so a condition met just as the deadline passes still counts as success.
    return ready();
}

// The target is fixed at the start, and deadlines added by callbacks fire in the same call if they
// fall within it. Advancing 10 s with a deadline at 3 s whose callback adds one at 8 s fires both,
// and time ends at 10 s.
void VirtualClock::advance(Duration step) {
    TimePoint target;
    {
        std::lock_guard lock(state_->mutex);
        target = state_->now + step;
    }
    const bool onMain = RunLoop::main().isMainThread();
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(state_->mutex);
            auto due = state_->table.popDue(target);
            if (!due) break;
            // Time steps to each deadline, so a callback sees its own due time in now(). An
            // overdue deadline does not turn time back.
            if (due->first > state_->now) state_->now = due->first;
            fire = std::move(due->second);
        }
        fire();
        // Work that the callback posted to the main loop runs before the next deadline fires. On
        // other threads the loop is left alone.
        if (onMain) RunLoop::main().drain();
    }
    {
        // Waiters leave the list under this lock, so none is gone while it is notified.
        std::lock_guard lock(state_->mutex);
        // A callback may itself have advanced the clock beyond the target.
        if (target > state_->now) state_->now = target;
        for (auto* waiter : state_->waiters) waiter->notify_all();
    }
    if (onMain) RunLoop::main().drain();
}

bool VirtualClock::advanceToNextDeadline() {
    Duration step;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->table.entries.empty()) return false;
        step = state_->table.entries.begin()->first.first - state_->now;
        // An overdue deadline gives a negative step; a step of zero still fires it, because the
        // limit in popDue() is inclusive.
        if (step < Duration::zero()) step = Duration::zero();
    }
    advance(step);
    return true;
}

ScopedVirtualClock::ScopedVirtualClock()
    : clock_(std::make_shared<VirtualClock>()), previous_(Clock::sharedPointer()) {
    // The previous clock is captured in the initialiser list, before this replaces it, and stays
    // owned until the scope ends.
    Clock::setShared(clock_);
}

ScopedVirtualClock::~ScopedVirtualClock() { Clock::setShared(previous_); }

}  // namespace platform
