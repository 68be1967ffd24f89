#pragma once

// Inside the graphics library only: the per-thread text shaping context.

#include <pango/pangocairo.h>

#include "Platform/Graphics/Color.h"

#include <array>
#include <string>

namespace platform {
class Font;
class TextLayout;
struct Point;
}

namespace platform::detail {

// This thread's shaping context: 72 dots an inch (one layout unit is one point), metrics
// unhinted so sizes do not depend on the drawing scale. Owned by the thread.
PangoContext* threadPangoContext();

// The families tried after a font's own, in order: Latin, then CJK.
const std::array<const char*, 2>& fallbackFamilies();

// Raised when fonts were registered, so each thread's font map rereads the font set.
void noteFontsChanged();

// A new description of the font with its fallback families (free it with
// pango_font_description_free). `primaryOnly` leaves the fallbacks out.
PangoFontDescription* newFontDescription(const Font& font, bool primaryOnly = false);

// Families installed or registered, lower-cased.
bool isInstalledFamily(const char* lowerCaseName, std::string* properName);

// Draws the layout's kept lines with the box's top-left corner at `origin` (user units of `cr`).
void drawTextLayout(cairo_t* cr, const TextLayout& layout, const Point& origin);
// The glyphs' outline, stroked `width` wide with round joins.
void strokeTextLayout(cairo_t* cr, const TextLayout& layout, const Point& origin, const Color& color, double width);

}  // namespace platform::detail
