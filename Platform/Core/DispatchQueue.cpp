/*
 * Runs blocks on main, serial and concurrent queues, and offers a semaphore and a group for
 * waiting. Asynchronous blocks become tasks: main ones go to the main run loop, concurrent ones
 * straight to a shared thread pool, and serial ones into a list that one drain job at a time
 * empties in order. Synchronous calls run on the calling thread where they can and otherwise wait
 * for a queued task. A per-thread list of entered queues tells which queue is current and keeps
 * nested synchronous calls from waiting for themselves.
 */
#include "Platform/Core/DispatchQueue.h"

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Core/RunLoop.h"

namespace platform {

namespace {

// Threads for every queue. A job never waits behind another job: when no thread is idle a new
// one starts, so a block that blocks (a sync call, a semaphore) cannot starve the rest. Threads
// that stay idle for a while end.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static auto* pool = new WorkerPool();  // lives for the process; its threads are detached
        return *pool;
    }

    void submit(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // A woken thread counts as idle until it really runs, so all queued jobs are compared, not
        // just this one. With one idle thread, a first job wakes it; a second arriving before it
        // runs makes 2 > 1 and starts a new thread.
        if (jobs_.size() > idle_) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        } else {
            available_.notify_one();
        }
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (jobs_.empty()) {
                ++idle_;
                // The predicate is checked once more at the timeout, under the lock, so a job
                // arriving at the last moment is taken and not left behind by an ending thread.
                const bool got = available_.wait_for(lock, std::chrono::seconds(20),
                                                     [this] { return !jobs_.empty(); });
                --idle_;
                if (!got) {
                    --threads_;
                    return;
                }
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // captured objects die outside the lock
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void()>> jobs_;
    std::size_t idle_ = 0;
    std::size_t threads_ = 0;
};

// The queues this thread is inside, innermost last. A block started by sync() inherits the
// caller's list, so a nested sync back onto a waiting queue runs in place.
thread_local std::vector<DispatchQueue*> currentQueues;

std::vector<DispatchQueue*> effectiveStack() {
    std::vector<DispatchQueue*> stack;
    auto* mainQueue = DispatchQueue::main().get();
    // The main thread counts as inside the main queue even when no task put it in the list. It
    // goes first, as the outermost queue.
    if (RunLoop::main().isMainThread() &&
        std::find(currentQueues.begin(), currentQueues.end(), mainQueue) == currentQueues.end()) {
        stack.push_back(mainQueue);
    }
    stack.insert(stack.end(), currentQueues.begin(), currentQueues.end());
    return stack;
}

// Swaps in a queue list for a scope and restores the old one on exit, also when a block throws.
// The constructor empties currentQueues, so callers must build the new list beforehand.
class StackFrame {
public:
    StackFrame(std::vector<DispatchQueue*> stack) : saved_(std::move(currentQueues)) {
        currentQueues = std::move(stack);
    }
    ~StackFrame() { currentQueues = std::move(saved_); }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;

private:
    std::vector<DispatchQueue*> saved_;
};

class QueueFactory : public DispatchQueue {
public:
    QueueFactory(std::string label, Kind kind) : DispatchQueue(std::move(label), kind) {}
};

}  // namespace

struct DispatchQueue::Task {
    Block block;
    // Stays empty for async blocks; a waiting sync() puts its caller's queues here.
    std::vector<DispatchQueue*> inherited;
    DispatchQueue* queue = nullptr;
    std::shared_ptr<DispatchQueue> keepAlive;
};

struct DispatchQueue::SerialState {
    std::mutex mutex;
    std::deque<Task> tasks;
    // True while a drain job or a sync() running in place owns the queue. The owner must clear it
    // or hand it to a new drain, or later blocks would never run.
    bool draining = false;
};

struct DispatchQueue::Specifics {
    mutable std::mutex mutex;
    std::map<const void*, void*> values;
};

DispatchQueue::DispatchQueue(std::string label, Kind kind)
    : label_(std::move(label)),
      kind_(kind),
      serial_(kind == Kind::serial ? std::make_unique<SerialState>() : nullptr),
      specifics_(std::make_unique<Specifics>()) {}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::create(std::string label, Kind kind) {
    if (kind == Kind::main) return main();
    return std::make_shared<QueueFactory>(std::move(label), kind);
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Allocated and never deleted, so the main queue still exists while static objects are
    // destroyed at exit.
    static auto* queue = new std::shared_ptr<DispatchQueue>(
        std::make_shared<QueueFactory>("main", Kind::main));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(
        std::make_shared<QueueFactory>("global.default", Kind::concurrent));
    return *queue;
}

void DispatchQueue::runTask(Task& task) {
    auto stack = std::move(task.inherited);
    stack.push_back(task.queue);
    StackFrame frame(std::move(stack));
    task.block();
    // What the block captured is released on its queue too, where queue checks still hold.
    task.block = nullptr;
}

void DispatchQueue::enqueue(Task task) {
    task.queue = this;
    // Queued work keeps the queue alive after its users drop it. On a serial queue this is a
    // cycle, which ends as drain() takes the tasks out.
    task.keepAlive = shared_from_this();
    switch (kind_) {
        case Kind::main:
            RunLoop::main().post([task = std::move(task)]() mutable { runTask(task); });
            break;
        case Kind::concurrent:
            WorkerPool::shared().submit([task = std::move(task)]() mutable { runTask(task); });
            break;
        case Kind::serial: {
            bool startDrain = false;
            {
                std::lock_guard lock(serial_->mutex);
                serial_->tasks.push_back(std::move(task));
                if (!serial_->draining) {
                    serial_->draining = true;
                    startDrain = true;
                }
            }
            if (startDrain) {
                WorkerPool::shared().submit([self = shared_from_this()] { self->drain(); });
            }
            break;
        }
    }
}

void DispatchQueue::drain() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(serial_->mutex);
            // Check and flag change share one lock: an enqueue either adds its task before this or
            // sees draining false and starts a new drain.
            if (serial_->tasks.empty()) {
                serial_->draining = false;
                return;
            }
            task = std::move(serial_->tasks.front());
            serial_->tasks.pop_front();
        }
        task.keepAlive.reset();  // the drain job holds the queue already
        runTask(task);
    }
}

void DispatchQueue::async(Block block) {
    Task task;
    task.block = std::move(block);
    enqueue(std::move(task));
}

void DispatchQueue::sync(const Block& block) {
    // Say the main thread waits in sync() on a busy serial queue whose block calls sync() on main.
    // Main is in the inherited list, so the block runs right there on the worker; queueing it
    // would deadlock.
    if (isCurrent()) {
        block();
        return;
    }
    if (kind_ == Kind::concurrent) {
        auto stack = effectiveStack();
        stack.push_back(this);
        StackFrame frame(std::move(stack));
        block();
        return;
    }
    if (kind_ == Kind::serial && runInPlaceIfIdle(block)) return;
    std::promise<void> finished;
    auto result = finished.get_future();
    Task task;
    task.inherited = effectiveStack();
    // References to the caller's block suffice, as the caller stays in result.get() until it has
    // ended. An exception is carried over and thrown again there.
    task.block = [&block, &finished] {
        try {
            block();
            finished.set_value();
        } catch (...) {
            finished.set_exception(std::current_exception());
        }
    };
    enqueue(std::move(task));
    result.get();
}

bool DispatchQueue::runInPlaceIfIdle(const Block& block) {
    {
        std::lock_guard lock(serial_->mutex);
        if (serial_->draining || !serial_->tasks.empty()) return false;
        serial_->draining = true;  // holds the queue: async blocks wait for this one
    }
    // Like a drain on this thread: hand the queue back, and start a drain for what arrived.
    struct Release {
        DispatchQueue& queue;
        ~Release() {
            bool startDrain = false;
            {
                std::lock_guard lock(queue.serial_->mutex);
                // If blocks arrived meanwhile, draining stays true and passes to the new drain, so
                // no other sync() can slip in ahead of them.
                startDrain = !queue.serial_->tasks.empty();
                queue.serial_->draining = startDrain;
            }
            if (startDrain) {
                WorkerPool::shared().submit([self = queue.shared_from_this()] { self->drain(); });
            }
        }
    } release{*this};
    auto stack = effectiveStack();
    stack.push_back(this);
    // Declared after release and so destroyed first: this thread leaves the queue's list before
    // another can start on the queue.
    StackFrame frame(std::move(stack));
    block();
    return true;
}

void DispatchQueue::after(Clock::Duration delay, Block block) {
    auto& clock = Clock::shared();
    clock.schedule(clock.now() + delay,
                   [self = shared_from_this(), block = std::move(block)]() mutable {
                       self->async(std::move(block));
                   });
}

bool DispatchQueue::isCurrent() const {
    if (kind_ == Kind::main && RunLoop::main().isMainThread()) return true;
    return std::find(currentQueues.begin(), currentQueues.end(), this) != currentQueues.end();
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
    // The innermost queue wins over the thread: inside a sync() from the main thread onto a serial
    // queue, this is the serial queue.
    if (!currentQueues.empty()) return currentQueues.back()->shared_from_this();
    if (RunLoop::main().isMainThread()) return main();
    return nullptr;
}

void DispatchQueue::setSpecific(const void* key, void* value) {
    std::lock_guard lock(specifics_->mutex);
    if (value) {
        specifics_->values[key] = value;
    } else {
        specifics_->values.erase(key);
    }
}

void* DispatchQueue::getSpecific(const void* key) const {
    std::lock_guard lock(specifics_->mutex);
    const auto found = specifics_->values.find(key);
    return found == specifics_->values.end() ? nullptr : found->second;
}

void* DispatchQueue::getSpecificOfCurrent(const void* key) {
    const auto stack = effectiveStack();
    // Searches from the innermost queue outwards: in a block that A runs on B through sync(), B's
    // value hides A's, and A's is found when B has none.
    for (auto queue = stack.rbegin(); queue != stack.rend(); ++queue) {
        if (void* value = (*queue)->getSpecific(key)) return value;
    }
    return nullptr;
}

DispatchSemaphore::DispatchSemaphore(long value) : value_(value) {}

void DispatchSemaphore::signal() {
    // Under the lock: a waiter may destroy the semaphore as soon as its wait returns, so the
    // notification must be done with the condition by then.
    std::lock_guard lock(mutex_);
    ++value_;
    condition_.notify_one();
}

void DispatchSemaphore::wait() {
    std::unique_lock lock(mutex_);
    // The count remembers signals given before the wait, and the predicate absorbs spurious
    // wake-ups.
    condition_.wait(lock, [this] { return value_ > 0; });
    --value_;
}

bool DispatchSemaphore::waitFor(Clock::Duration timeout) {
    std::unique_lock lock(mutex_);
    auto& clock = Clock::shared();
    // A timeout returns without taking from the count. The deadline follows the shared Clock, not
    // necessarily real time.
    if (!clock.waitUntil(condition_, lock, clock.now() + timeout, [this] { return value_ > 0; })) {
        return false;
    }
    --value_;
    return true;
}

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++outstanding_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Block>> ready;
    {
        // Notified under the lock, as the semaphore's signal: a waiter may destroy the group
        // as soon as its wait returns.
        std::lock_guard lock(mutex_);
        // After two enter() calls the first leave() stops here at 1; the second releases the
        // waiters and the notify blocks.
        if (--outstanding_ > 0) return;
        outstanding_ = 0;
        ready.swap(waiting_);
        condition_.notify_all();
    }
    // Uses just the local list, since the group may be gone once the lock is released.
    for (auto& [queue, block] : ready) queue->async(std::move(block));
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block) {
    // Counted before queueing, or a waitFor() right afterwards could find zero and return early.
    // The queued block holds a bare this, so the group must live until that block has left.
    enter();
    queue->async([this, block = std::move(block)] {
        block();
        leave();
    });
}

bool DispatchGroup::waitFor(Clock::Duration timeout) {
    std::unique_lock lock(mutex_);
    auto& clock = Clock::shared();
    return clock.waitUntil(condition_, lock, clock.now() + timeout,
                           [this] { return outstanding_ == 0; });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block) {
    {
        std::lock_guard lock(mutex_);
        // Check and append share one lock, so the last leave() cannot fall between them and strand
        // the block.
        if (outstanding_ > 0) {
            waiting_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

}  // namespace platform
