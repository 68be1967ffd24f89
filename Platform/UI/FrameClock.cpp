/*
 * Keeps the refresh rate between 1 and 480 and decides whether to draw; needsFrame() updates its
 * memory, so call it once per frame or the closing draw is lost.
 */
#include "Platform/UI/FrameClock.h"

#include <algorithm>

#include "Platform/UI/ViewAnimator.h"

namespace platform {

FrameClock& FrameClock::shared() {
    static FrameClock clock;
    return clock;
}

void FrameClock::setRefreshRate(int framesPerSecond) { refreshRate_ = std::clamp(framesPerSecond, 1, 480); }

bool FrameClock::animating() const { return ViewAnimator::animatesOnScreen(); }

bool FrameClock::needsFrame() {
    bool now = animating();
    bool draw = now || animatedLastFrame_;
    animatedLastFrame_ = now;
    return draw;
}

}  // namespace platform
