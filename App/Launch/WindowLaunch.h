#pragma once

#include <memory>

namespace platform {
class Window;
}

// A new window over the main screen's bounds, white, made key and visible, after the status
// bar is shown in its light style.
std::shared_ptr<platform::Window> appWindow();
