#pragma once

#include <optional>
#include <string_view>

#include "Platform/Graphics/Color.h"

// The characters 1-2, 3-4 and 5-6 of the text read as hexadecimal (no trimming, no "#"), each
// over 255, with the alpha. Nothing for a text shorter than six characters.
std::optional<platform::Color> colorWithHexColorString(std::string_view text, double alpha = 1);
