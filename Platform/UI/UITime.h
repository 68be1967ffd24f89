#pragma once

// Internal to the layer: the time animations, transitions, scrolling and gestures measure
// with, in seconds on the shared clock's monotonic time (virtual under tests).
#include <chrono>

#include "Platform/Core/Clock.h"

namespace platform {

inline double uiNowSeconds() {
    return std::chrono::duration<double>(Clock::shared().now().time_since_epoch()).count();
}

}  // namespace platform
