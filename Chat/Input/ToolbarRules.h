#pragma once

#include <string>
#include <string_view>

#include "Platform/Graphics/Geometry.h"

namespace chatui {

// The heights of the input toolbar and its bottom views, in points.
namespace toolbar {
inline constexpr double kStripHeight = 46;  // the bar is never lower
inline constexpr double kMinTextHeight = 36;
inline constexpr double kMaxTextHeight = 200;  // the cap of maxTextInputViewHeight
inline constexpr double kFacePanelHeight = 200;
inline constexpr double kMorePanelHeight = 80;
}  // namespace toolbar

// The bar's frame for a requested one: never lower than the strip.
platform::Rect toolbarFrame(const platform::Rect& requested);

// The text field's height for the text's fitting height: at least 36, at most `maxHeight`.
double clampedTextHeight(double fittingHeight, double maxHeight);

// The frame of a view grown (or shrunk) to `height` with its bottom edge where it was.
platform::Rect keepingBottom(const platform::Rect& frame, double height);

// What a keyboard frame change does to the bar: the height of what now lies below it, and
// whether an open panel gives way (the keyboard came up from the screen's bottom edge). A
// keyboard going down leaves an open panel's height (`panelHeight`, 0 when none) in place: the
// keyboard leaves after a mode button has opened a panel in its stead.
struct KeyboardChange {
    double bottomHeight = 0;
    bool closesPanel = false;
    friend bool operator==(const KeyboardChange&, const KeyboardChange&) = default;
};
KeyboardChange keyboardChange(const platform::Rect& begin, const platform::Rect& end,
                              double screenHeight, double panelHeight);

// The text after the emoticon panel's delete: the last whole code point goes, so a panel emoji
// (one code point of two UTF-16 units) goes whole and no other character outside the Basic
// Multilingual Plane is ever left as half a surrogate pair; an empty text stays empty.
std::string deletingLastCharacter(std::string_view text);

}  // namespace chatui
