#pragma once

#include "Platform/Graphics/Geometry.h"

namespace platform {

class Window;

// A mouse wheel or touchpad scroll over the point of the window (window coordinates): the
// innermost scroll view under it that can move that way moves its content by `delta` (content
// offset, points). False when nothing under the point could scroll.
bool scrollWheel(Window& window, Point location, Point delta);

}  // namespace platform
