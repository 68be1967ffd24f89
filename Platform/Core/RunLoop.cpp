/*
 * Runs blocks in the order they were posted, on the thread that drains the loop. Any thread may
 * post: the queue and the stop request share one mutex and one condition variable, which wakes a
 * waiting loop. Blocks run with the mutex released, so they can post more work or request a stop.
 * The thread identity is kept in an atomic beside them and is set explicitly or by the first
 * drain.
 */
#include "Platform/Core/RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Platform/Core/MainThread.h"

namespace platform {

namespace {
std::atomic<bool> mainThreadBound{false};
}  // namespace

bool hasMainThread() { return mainThreadBound.load(); }

struct RunLoop::State {
    mutable std::mutex mutex;
    std::condition_variable posted;
    std::deque<Block> blocks;
    bool stopRequested = false;
    // The default id stands for no thread and never equals the id of a running one, so
    // isMainThread() is false everywhere until a thread is bound.
    std::atomic<std::thread::id> mainThread{};
};

RunLoop::RunLoop() : state_(std::make_unique<State>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    static auto* loop = new RunLoop();  // lives for the process: other threads may post late
    return *loop;
}

void RunLoop::bindToCurrentThread() {
    // The id is stored before the flag, so a thread that sees hasMainThread() return true also
    // finds the id in place.
    state_->mainThread = std::this_thread::get_id();
    mainThreadBound = true;
}

bool RunLoop::isMainThread() const {
    return state_->mainThread.load() == std::this_thread::get_id();
}

void RunLoop::post(Block block) {
    {
        std::lock_guard lock(state_->mutex);
        state_->blocks.push_back(std::move(block));
    }
    state_->posted.notify_all();
}

std::size_t RunLoop::pendingBlocks() const {
    std::lock_guard lock(state_->mutex);
    return state_->blocks.size();
}

std::size_t RunLoop::drain() {
    if (state_->mainThread.load() == std::thread::id{}) bindToCurrentThread();
    // A block that re-posts itself every time would otherwise never let drain() return.
    constexpr std::size_t kMaximumPerDrain = 100'000;
    std::size_t ran = 0;
    while (ran < kMaximumPerDrain) {
        // Declared inside the loop so that each block, with whatever it captured, is destroyed
        // before the next one is taken, and without the lock held.
        Block block;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->blocks.empty()) break;
            block = std::move(state_->blocks.front());
            state_->blocks.pop_front();
        }
        block();
        ++ran;
    }
    return ran;
}

std::size_t RunLoop::runOnce(std::chrono::milliseconds maxWait) {
    {
        std::unique_lock lock(state_->mutex);
        // A pending stop also ends the wait, but it is left set for run() to consume.
        state_->posted.wait_for(lock, maxWait,
                                [this] { return !state_->blocks.empty() || state_->stopRequested; });
    }
    return drain();
}

void RunLoop::run() {
    bindToCurrentThread();
    for (;;) {
        {
            std::unique_lock lock(state_->mutex);
            state_->posted.wait(lock,
                                [this] { return !state_->blocks.empty() || state_->stopRequested; });
            // A stop is checked before draining, so blocks still queued then stay queued. One
            // requested during a drain takes effect after that drain ends, and one made before
            // run() makes it return at once. Clearing the flag lets run() be called again.
            if (state_->stopRequested) {
                state_->stopRequested = false;
                return;
            }
        }
        drain();
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopRequested = true;
    }
    state_->posted.notify_all();
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto& loop = RunLoop::main();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        loop.drain();
        // Tested after a drain and before the deadline, so even a zero timeout runs the ready
        // blocks and checks once.
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Work on other threads may finish without posting here, so look again soon.
        loop.runOnce(std::chrono::milliseconds(1));
    }
}

}  // namespace platform
