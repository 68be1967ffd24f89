#pragma once

#include <string>

#include "Platform/Graphics/Image.h"

namespace platform {

class View;

// A picture of the view and its subviews, as they look now, at a scale (the screen's when 0).
Image snapshot(const View& view, double scale = 0);
// Writes the snapshot as a PNG; false when it could not be written.
bool screenshot(const View& view, const std::string& path, double scale = 0);

}  // namespace platform
