// Cost of handing a block to a queue: the figure every event of the app pays.
#include <benchmark/benchmark.h>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"

namespace {

// Times handing a small counting block to a queue in three ways: to the main queue, drained in the
// same iteration, to a created queue without waiting, and to a created queue with a wait for each
// block.
void BM_AsyncToMainQueue(benchmark::State& state) {
    platform::RunLoop::main().bindToCurrentThread();
    auto main = platform::DispatchQueue::main();
    std::size_t ran = 0;
    for (auto _ : state) {
        main->async([&ran] { ++ran; });
        platform::RunLoop::main().drain();
    }
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_AsyncToMainQueue);

void BM_AsyncToSerialQueue(benchmark::State& state) {
    auto queue = platform::DispatchQueue::create("bench.serial");
    std::size_t ran = 0;
    for (auto _ : state) queue->async([&ran] { ++ran; });
    // The queued blocks write to ran by reference, so they must finish before it is read and goes
    // out of scope; this wait falls outside the timed loop.
    queue->sync([] {});
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_AsyncToSerialQueue);

void BM_SyncToSerialQueue(benchmark::State& state) {
    auto queue = platform::DispatchQueue::create("bench.sync");
    std::size_t ran = 0;
    for (auto _ : state) queue->sync([&ran] { ++ran; });
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_SyncToSerialQueue);

}  // namespace

BENCHMARK_MAIN();
