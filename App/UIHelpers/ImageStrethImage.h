#pragma once

#include <string_view>

#include "Platform/Graphics/Image.h"

// The named resource picture made stretchable around its middle: left cap half its width, top
// cap half its height, each cut to whole points. Empty when the resources lack the name.
platform::Image strethImageWith(std::string_view imageName);
