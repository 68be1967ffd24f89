#pragma once

#include "Platform/Graphics/Image.h"

// How a picture's stored pixels are turned for display, as the camera records it: up is as
// stored; left shows them turned a quarter counter-clockwise, right a quarter clockwise; the
// mirrored forms flip the stored pixels left to right first.
enum class ImageOrientation { up, down, left, right, upMirrored, downMirrored, leftMirrored, rightMirrored };

// The stored pixels redrawn as they are displayed, so the result's orientation is up; the
// picture itself when it already is. Left and right forms swap width and height.
platform::Image fixOrientation(const platform::Image& image, ImageOrientation orientation);
