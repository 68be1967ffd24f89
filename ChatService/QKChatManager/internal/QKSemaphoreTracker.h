#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Core/Json.h"

// How a blocking wait on a key ended.
enum QKSemaphoreWaitResult : std::uint8_t {
    QKSemaphoreWaitResultTimedOut = 0,
    QKSemaphoreWaitResultRefused = 1,  // the key was already waited on, or the wait was cancelled
    QKSemaphoreWaitResultSignalled = 2,
};

struct QKSemaphoreWaitInfo {
    QKSemaphoreWaitResult result = QKSemaphoreWaitResultTimedOut;
    // The waiter's information merged with the signaller's; null unless signalled.
    platform::Json info;
};

// Turns a request and its answer into a blocking call: a thread waits on a named key until an
// answer signals that key, the time-out passes, or the tracker is cancelled. Each tracker keeps
// its own keys. Time-outs follow the shared clock. Thread-safe.
class QKSemaphoreTracker {
public:
    QKSemaphoreTracker() = default;
    ~QKSemaphoreTracker();
    QKSemaphoreTracker(const QKSemaphoreTracker&) = delete;
    QKSemaphoreTracker& operator=(const QKSemaphoreTracker&) = delete;

    // Blocks until the key is signalled, `timeoutSeconds` pass or removeAll() runs. A second
    // wait on a key that is already waited on is refused at once. An empty key or a time-out
    // of 0 or less makes no wait: the result is "timed out" with no information.
    QKSemaphoreWaitInfo wait(const std::string& key, std::int64_t timeoutSeconds,
                             const platform::Json& info = nullptr);
    // Holds `key` for a wait that begins once the request it answers has gone out: an answer
    // that arrives meanwhile is kept for that wait, which then returns at once. False (and
    // nothing held) when the key is already held or waited on. The next wait() on a held key is
    // that wait; a second one while it waits is refused.
    bool expect(const std::string& key);
    // Wakes the wait on `key`, merging `info` into its information; false when none waits.
    bool signal(const std::string& key, const platform::Json& info = nullptr);
    // Cancels every pending wait (each ends refused) and forgets the keys; a key held by
    // expect() keeps the refusal for its wait.
    void removeAll();

    // Waits now pending (tests use it to act once a waiter is in place).
    std::size_t pendingCount() const;

private:
    struct Slot {
        QKSemaphoreWaitResult outcome = QKSemaphoreWaitResultTimedOut;
        bool finished = false;
        bool waiting = false;  // false while only held by expect()
        platform::Json info;
    };
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::map<std::string, std::shared_ptr<Slot>> pending_;  // guarded by mutex_
};
