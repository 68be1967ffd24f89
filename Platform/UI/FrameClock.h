#pragma once

namespace platform {

// The display's frame clock, shared by the desktop window and the headless runner: the frame
// interval both step time by, and whether the coming frame must be drawn although no view
// marked its window changed (a view animation in a visible window moves its presentation value
// every frame; its model value changed once, when it began). Views that change every frame by
// themselves (a layer transition, a playing video's picture) mark their window as they go.
// Main thread only.
class FrameClock {
public:
    static FrameClock& shared();

    void setRefreshRate(int framesPerSecond);
    int refreshRate() const { return refreshRate_; }
    double frameInterval() const { return 1.0 / refreshRate_; }

    // Whether a view animation runs in a visible window now (delayed ones included).
    bool animating() const;
    // Whether the coming frame must be drawn: something animates, or the last frame was drawn
    // mid-animation and the animation has ended since (its end state is drawn once).
    bool needsFrame();

private:
    int refreshRate_ = 60;
    bool animatedLastFrame_ = false;
};

}  // namespace platform
