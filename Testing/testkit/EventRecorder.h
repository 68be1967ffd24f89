#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Core/RunLoop.h"

namespace platform {

// What a test listener saw, in arrival order. Listeners get their events on their own queues,
// so every operation is thread-safe; waits pump the main run loop (never sleep), so events that
// arrive on the main queue are delivered while waiting.
template <class Event>
class EventRecorder {
public:
    using Predicate = std::function<bool(const Event&)>;
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(10);

    void add(Event event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    // Everything recorded so far, which stays recorded.
    std::vector<Event> snapshot() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // Everything recorded so far, which is forgotten.
    std::vector<Event> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

    // The first recorded event that `matches`, once there is one; empty when `timeout` (real
    // time, for events from real threads and sockets) passes first.
    std::optional<Event> waitFor(const Predicate& matches,
                                 std::chrono::milliseconds timeout = kDefaultTimeout) const {
        std::optional<Event> found;
        pumpUntil(
            [&] {
                std::lock_guard lock(mutex_);
                auto it = std::find_if(events_.begin(), events_.end(), matches);
                if (it != events_.end()) found = *it;
                return found.has_value();
            },
            timeout);
        return found;
    }

    // Whether an event equal to `event` arrives within `timeout`.
    bool waitFor(const Event& event, std::chrono::milliseconds timeout = kDefaultTimeout) const {
        return waitFor([&](const Event& recorded) { return recorded == event; }, timeout)
            .has_value();
    }

    // Whether at least `count` events arrive within `timeout`.
    bool waitForCount(std::size_t wanted,
                      std::chrono::milliseconds timeout = kDefaultTimeout) const {
        return pumpUntil([&] { return count() >= wanted; }, timeout);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;  // guarded by mutex_
};

}  // namespace platform
