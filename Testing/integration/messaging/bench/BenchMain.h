#pragma once

// The main of a benchmark program over the messaging harness: the main run loop is bound to the
// benchmark thread, which pumps it while it waits.
#include <benchmark/benchmark.h>

#include "Platform/Core/RunLoop.h"

namespace msgtest {

inline int runBenchmarks(int argc, char** argv) {
    platform::RunLoop::main().bindToCurrentThread();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace msgtest
