#pragma once

#include <chrono>

#include "Platform/Core/Clock.h"

namespace live {

// Seconds of the process's monotonic clock (the shared platform clock, virtual in tests): the
// one time base of the reader's limits and the player's clocks.
inline double monotonicSeconds() {
    return std::chrono::duration<double>(platform::Clock::shared().now().time_since_epoch())
        .count();
}

}  // namespace live
