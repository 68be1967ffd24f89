/*
 * Works out the input bar's frames and heights, and the text left after a delete. The functions
 * keep no state and use only their arguments. Since y grows downwards, a bar growing upwards gets
 * a smaller y.
 */
#include "Chat/Input/ToolbarRules.h"

#include <algorithm>

#include "Platform/Core/Text.h"

namespace chatui {

platform::Rect toolbarFrame(const platform::Rect& requested) {
    return {requested.x(), requested.y(), requested.width(),
            std::max(requested.height(), toolbar::kStripHeight)};
}

double clampedTextHeight(double fittingHeight, double maxHeight) {
    return std::min(std::max(fittingHeight, toolbar::kMinTextHeight), maxHeight);
}

platform::Rect keepingBottom(const platform::Rect& frame, double height) {
    return {frame.x(), frame.y() + frame.height() - height, frame.width(), height};
}

KeyboardChange keyboardChange(const platform::Rect& begin, const platform::Rect& end,
                              double screenHeight, double panelHeight) {
    // A keyboard starting at the bottom edge is coming up.
    if (begin.y() == screenHeight) return {end.height(), true};
    return {end.y() == screenHeight ? panelHeight : end.height(), false};
}

namespace {
// The byte length of the text's last code point; malformed UTF-8 counts byte by byte.
std::size_t lastCodePointBytes(std::string_view text) {
    std::size_t start = text.size();
    // Steps back over at most three continuation bytes: for F0 9F 98 8A it stops after F0 and the
    // result is 3 + 1 = 4.
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 &&
           text.size() - start < 3)
        --start;
    if (start == 0 || !platform::isValidUtf8(text.substr(start - 1))) return 1;
    return text.size() - start + 1;
}
}  // namespace

std::string deletingLastCharacter(std::string_view text) {
    if (text.empty()) return {};
    return std::string(text.substr(0, text.size() - lastCodePointBytes(text)));
}

}  // namespace chatui
