/*
 * Moves a virtual clock forward in equal steps; zero or negative `steps` change nothing.
 */
#include "Testing/testkit/PumpHelpers.h"

namespace testkit {

void advanceInSteps(platform::VirtualClock& clock, platform::Clock::Duration total, int steps) {
    const auto step = total / (steps > 0 ? steps : 1);
    for (int i = 0; i < steps; ++i) clock.advance(step);
}

}  // namespace testkit
