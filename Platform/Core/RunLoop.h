#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// The main thread's run loop: it runs the blocks posted to the main queue, which includes
// every timer and delayed block aimed at the main thread. App and screen code run only here.
class RunLoop {
public:
    using Block = std::function<void()>;

    static RunLoop& main();

    // Makes the calling thread the main thread. The first call of main() from a thread that
    // has none bound binds it; tests and the runners call this explicitly.
    void bindToCurrentThread();
    bool isMainThread() const;

    // Thread-safe.
    void post(Block block);

    // Runs blocks until stop(); waits for new ones in between.
    void run();
    void stop();
    // Runs the blocks that are ready now, and the ones they post, up to a bound that stops a
    // block which re-posts itself from spinning forever. Returns how many ran.
    std::size_t drain();
    // Waits up to `maxWait` (real time) for a block, then drains. Returns how many ran.
    std::size_t runOnce(std::chrono::milliseconds maxWait);
    std::size_t pendingBlocks() const;

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    RunLoop();
    ~RunLoop();
    struct State;
    std::unique_ptr<State> state_;
};

inline bool isMainThread() { return RunLoop::main().isMainThread(); }

// Test and tool helper: runs the main run loop until `done()` holds or `timeout` of real time
// passes (for work on real threads or sockets). Returns done().
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace platform
