#pragma once

// Small helpers for tests that drive the main run loop.
#include <chrono>
#include <functional>

#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"

namespace testkit {

// Advances the installed virtual clock in `steps` equal parts, running the main queue after each.
void advanceInSteps(platform::VirtualClock& clock, platform::Clock::Duration total, int steps);

}  // namespace testkit
