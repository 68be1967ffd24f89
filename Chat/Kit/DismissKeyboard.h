#pragma once
// A tap anywhere on the screen closes the keyboard, while the keyboard is up (the tap
// recogniser is on the screen's view from each keyboard-will-show to the next will-hide, so
// rows and buttons keep their taps otherwise). Called once from the screen's viewDidLoad; the
// observers end with the screen.

#include <memory>

namespace platform {
class ViewController;
}

void setupForDismissKeyboard(const std::shared_ptr<platform::ViewController>& screen);
