#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

// Pictures made from a colour.

// A picture of the size in points at the screen's scale, filled with the colour (1 × 1 point
// without a size).
platform::Image imageFromContextWithColor(platform::Color color, platform::Size size = {1, 1});

// How the picture is laid over the colour when tinting.
enum class TintBlendMode { normal, overlay, destinationIn };

// A picture of the image's size: the colour, the image drawn over it with the blend mode, then
// (unless the mode already is destination-in) cut to the image's own transparency.
platform::Image imageWithTintColor(const platform::Image& image, platform::Color color, TintBlendMode mode);
// Destination-in: the colour in the image's shape.
platform::Image imageWithTintColor(const platform::Image& image, platform::Color color);
// Overlay: the colour shaded by the image's light and dark, in the image's shape.
platform::Image imageWithGradientTintColor(const platform::Image& image, platform::Color color);
