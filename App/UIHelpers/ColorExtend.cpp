/*
 * Turns the first six characters of a text into a color: "ff8000" gives 1, 128/255 and 0, and
 * further characters are ignored.
 */
#include "App/UIHelpers/ColorExtend.h"

#include "App/UIHelpers/HexColorPairs.h"

std::optional<platform::Color> colorWithHexColorString(std::string_view text, double alpha) {
    if (text.size() < 6) return std::nullopt;
    auto channel = [&](std::size_t at) { return readHexColorPair(text.substr(at, 2)) / 255.0; };
    return platform::Color(channel(0), channel(2), channel(4), alpha);
}
