#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Core/Clock.h"

namespace platform {

// Serial and concurrent queues of blocks over a shared, growing thread pool; the main queue
// runs on the main run loop. A block always runs with its queue marked current on its thread;
// sync() onto a queue that is already current on this thread (directly or through nested
// sync calls) runs the block in place instead of deadlocking.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { serial, concurrent, main };
    using Block = std::function<void()>;

    static std::shared_ptr<DispatchQueue> create(std::string label, Kind kind = Kind::serial);
    static std::shared_ptr<DispatchQueue> main();
    // The shared concurrent queue for background work.
    static std::shared_ptr<DispatchQueue> global();

    virtual ~DispatchQueue();

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }

    void async(Block block);
    // Runs the block and waits for it; an exception thrown by the block reaches the caller.
    void sync(const Block& block);
    template <class F>
    auto syncResult(F&& function) -> std::invoke_result_t<F>;
    // Runs the block on this queue once `delay` has passed on the shared clock.
    void after(Clock::Duration delay, Block block);

    // True while this thread runs a block of this queue, or waits in sync() inside one.
    bool isCurrent() const;
    // The innermost queue of this thread; the main queue on the main thread outside blocks.
    static std::shared_ptr<DispatchQueue> current();

    // Queue-specific values, found by key from inside the queue's blocks.
    void setSpecific(const void* key, void* value);
    void* getSpecific(const void* key) const;
    // The value for `key` of the innermost current queue that has one, or nullptr.
    static void* getSpecificOfCurrent(const void* key);

protected:
    DispatchQueue(std::string label, Kind kind);

private:
    friend class RunLoop;
    struct Task;
    struct SerialState;
    struct Specifics;

    void enqueue(Task task);
    void drain();
    // sync() onto an idle serial queue runs on the caller's thread, holding the queue.
    bool runInPlaceIfIdle(const Block& block);
    static void runTask(Task& task);

    std::string label_;
    Kind kind_;
    std::unique_ptr<SerialState> serial_;
    std::unique_ptr<Specifics> specifics_;
};

template <class F>
auto DispatchQueue::syncResult(F&& function) -> std::invoke_result_t<F> {
    using Result = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<Result>) {
        sync([&] { function(); });
    } else {
        std::optional<Result> result;
        sync([&] { result.emplace(function()); });
        return std::move(*result);
    }
}

// Runs a function exactly once per flag, like a process-wide lazy initialiser.
using DispatchOnceFlag = std::once_flag;
template <class F>
void dispatchOnce(DispatchOnceFlag& flag, F&& function) {
    std::call_once(flag, std::forward<F>(function));
}

// Counting semaphore whose time-outs follow the shared clock.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    void signal();
    // Waits without limit.
    void wait();
    // Returns false when the time-out passed first.
    bool waitFor(Clock::Duration timeout);

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    long value_;
};

// A set of blocks that a caller can wait for as a whole.
class DispatchGroup {
public:
    void enter();
    void leave();
    // The group must outlive the blocks it runs.
    void async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block);
    // Returns false when the time-out passed first.
    bool waitFor(Clock::Duration timeout);
    // Runs `block` on `queue` once the group is empty.
    void notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block);

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    long outstanding_ = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Block>> waiting_;
};

}  // namespace platform
