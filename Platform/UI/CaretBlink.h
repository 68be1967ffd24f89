#pragma once

#include <memory>

namespace platform {

class Timer;
class View;

// The blinking caret of an input being edited: shown for half of each second from the last
// edit or move on, redrawing its view at each change on the shared clock.
class CaretBlink {
public:
    static constexpr double kHalfPeriod = 0.5;
    ~CaretBlink();
    void start(View& view);
    void stop();
    // An edit or a move while it blinks: the caret shows at once and the blink starts again.
    void restart();
    bool isVisible() const;

private:
    void begin();
    void schedule();
    std::weak_ptr<View> view_;
    std::shared_ptr<Timer> timer_;
    double since_ = 0;
};

}  // namespace platform
