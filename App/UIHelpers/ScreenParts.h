#pragma once

#include <memory>
#include <string>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {
class Label;
}

// Small view builders that several screens share.
// A one-line label in the system font.
std::shared_ptr<platform::Label> makeLabel(const platform::Rect& frame, std::string text, double fontSize,
                                           const platform::Color& color);
