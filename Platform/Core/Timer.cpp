/*
 * Turns clock deadlines into block calls on a dispatch queue. arm() books one deadline at a time
 * with the shared clock; when it passes, the clock's callback posts to the queue, where
 * onDeadline() books the next date or ends the timer, then runs the block with the mutex released.
 * The mutex guards the dates, the deadline id and the self-reference that keeps a scheduled timer
 * alive.
 */
#include "Platform/Core/Timer.h"

namespace platform {

// A repeating interval of zero or less becomes 1 ms, because onDeadline() divides by it.
Timer::Timer(Clock::Duration interval, bool repeats, Block block,
             std::shared_ptr<DispatchQueue> queue)
    : interval_(interval > Clock::Duration::zero() || !repeats ? interval
                                                               : std::chrono::milliseconds(1)),
      repeats_(repeats),
      queue_(queue ? std::move(queue) : DispatchQueue::main()),
      block_(std::move(block)) {}

Timer::~Timer() {
    if (deadline_ != 0) Clock::shared().cancel(deadline_);
}

std::shared_ptr<Timer> Timer::scheduled(Clock::Duration interval, bool repeats, Block block,
                                        std::shared_ptr<DispatchQueue> queue) {
    std::shared_ptr<Timer> timer(
        new Timer(interval, repeats, std::move(block), std::move(queue)));
    std::lock_guard lock(timer->mutex_);
    timer->scheduledSelf_ = timer;
    timer->arm(Clock::shared().now() + timer->interval_);
    return timer;
}

void Timer::arm(Clock::TimePoint date) {
    auto& clock = Clock::shared();
    if (deadline_ != 0) clock.cancel(deadline_);
    fireDate_ = date;
    // Cancelling cannot recall a callback already posted to the queue; the new number makes
    // onDeadline() drop it.
    const auto generation = ++generation_;
    std::weak_ptr<Timer> weak = weak_from_this();
    deadline_ = clock.schedule(date, [weak, generation, queue = queue_] {
        queue->async([weak, generation] {
            if (auto timer = weak.lock()) timer->onDeadline(generation);
        });
    });
}

void Timer::onDeadline(std::uint64_t generation) {
    std::shared_ptr<Timer> keepAlive;
    {
        std::lock_guard lock(mutex_);
        if (!valid_ || generation != generation_) return;
        deadline_ = 0;
        if (repeats_) {
            // Skip the fires that fell behind instead of firing them in a burst.
            const auto now = Clock::shared().now();
            auto next = fireDate_ + interval_;
            // With a 1 s interval, next at 2 s and now at 5.5 s, this adds 3 + 1 intervals, giving
            // 6 s.
            if (next <= now) next += ((now - next) / interval_ + 1) * interval_;
            arm(next);
        } else {
            valid_ = false;
            keepAlive = std::move(scheduledSelf_);
        }
    }
    block_(*this);
}

void Timer::invalidate() {
    // Declared before the lock, so the mutex is released before a last reference can destroy the
    // timer.
    std::shared_ptr<Timer> keepAlive;
    std::lock_guard lock(mutex_);
    valid_ = false;
    if (deadline_ != 0) {
        Clock::shared().cancel(deadline_);
        deadline_ = 0;
    }
    keepAlive = std::move(scheduledSelf_);
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

void Timer::fire() {
    auto keepAlive = shared_from_this();
    if (!isValid()) return;
    block_(*this);
    if (!repeats_) invalidate();
}

Clock::TimePoint Timer::fireDate() const {
    std::lock_guard lock(mutex_);
    return fireDate_;
}

void Timer::setFireDate(Clock::TimePoint date) {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    arm(date);
}

}  // namespace platform
