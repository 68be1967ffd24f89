#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"

namespace platform {

// A one-shot or repeating timer that fires on a queue (the main queue by default). While
// valid it is kept alive by its schedule, like a run-loop timer; the owner invalidates it,
// at the latest in its own destructor. A repeating timer that falls behind skips the fires it
// missed. Moving the fire date into the past makes it fire once, at the next turn.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduled(Clock::Duration interval, bool repeats, Block block,
                                            std::shared_ptr<DispatchQueue> queue = nullptr);
    ~Timer();

    void invalidate();
    bool isValid() const;
    // Fires now, outside the schedule; a one-shot timer becomes invalid.
    void fire();

    Clock::TimePoint fireDate() const;
    void setFireDate(Clock::TimePoint date);
    Clock::Duration interval() const { return interval_; }
    bool repeats() const { return repeats_; }

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    Timer(Clock::Duration interval, bool repeats, Block block,
          std::shared_ptr<DispatchQueue> queue);
    void arm(Clock::TimePoint date);  // mutex_ held
    void onDeadline(std::uint64_t generation);

    const Clock::Duration interval_;
    const bool repeats_;
    const std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex mutex_;
    Block block_;
    bool valid_ = true;
    Clock::TimePoint fireDate_{};
    Clock::DeadlineId deadline_ = 0;
    std::uint64_t generation_ = 0;
    std::shared_ptr<Timer> scheduledSelf_;
};

}  // namespace platform
