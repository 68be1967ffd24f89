#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {

enum class LineBreakMode { wordWrap, charWrap, clip, truncateHead, truncateTail, truncateMiddle };
enum class TextAlignment { left, center, right, justified, natural };
enum class UnderlineStyle { none, single, double_ };

// Attributes over a range of the text, counted in UTF-16 units; unset ones keep the style's.
// Later runs win where runs overlap.
struct TextRun {
    std::size_t location = 0;
    std::size_t length = 0;
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<UnderlineStyle> underline;
    std::optional<Color> backgroundColor;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct TextStyle {
    Font font;
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::natural;
    LineBreakMode lineBreakMode = LineBreakMode::wordWrap;
    // Added between lines, in points.
    double lineSpacing = 0;
    // 0 means no limit. The last line kept is truncated at its tail in the truncating modes.
    int numberOfLines = 0;
    UnderlineStyle underline = UnderlineStyle::none;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// What to lay out: UTF-8 text (ill-formed bytes read as U+FFFD) with a style and runs.
struct TextRequest {
    std::string text;
    TextStyle style;
    std::vector<TextRun> runs;

    friend bool operator==(const TextRequest&, const TextRequest&) = default;
};

// One laid-out line, in the layout's coordinates (origin top-left, y down).
struct TextLine {
    std::size_t location = 0;  // UTF-16 range of the text on this line
    std::size_t length = 0;
    double x = 0;          // left edge of the line's ink run (after alignment)
    double baseline = 0;   // y of the baseline
    double width = 0;      // typographic width
    double ascent = 0;     // above the baseline, positive
    double descent = 0;    // below the baseline, positive
    Rect rect() const { return {x, baseline - ascent, width, ascent + descent}; }
};

// A text laid out in a box. Word and character wrapping break lines at the box width; clipping
// keeps each paragraph on one line. The truncating modes keep each paragraph on one line too,
// unless numberOfLines > 1 or a bounded box height lets them wrap: then the last line that fits
// ends in the ellipsis. Lines beyond numberOfLines or below a bounded height are left out (the
// first line is always kept). Hit-testing answers from the same layout that is drawn.
//
// Built and used on one thread (the text shaper's caches are per thread).
class TextLayout {
public:
    // A box width or height of 0 or less, or of a million points and more (or infinite), is
    // unbounded.
    TextLayout(const TextRequest& request, Size box);
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The same layout, kept in this thread's cache of recent layouts: measuring a label and
    // drawing it, or drawing an unchanged screen again, lays its text out once. The layout
    // belongs to the calling thread like any other.
    static std::shared_ptr<const TextLayout> shared(const TextRequest& request, Size box);

    // The area the lines use, from the box's top-left corner; x is not 0 when alignment moved
    // every line. Fractional; callers sizing views round up.
    Rect usedRect() const;
    Size size() const { return usedRect().size; }
    const std::vector<TextLine>& lines() const;
    std::size_t lineCount() const { return lines().size(); }
    // Some text was left out or replaced by an ellipsis.
    bool isTruncated() const;
    // Characters no installed font can draw (they would show as boxes).
    int unknownGlyphCount() const;
    std::size_t utf16Length() const;

    // The UTF-16 index of the character under the point, or nothing when the point is on no
    // line (above, below, between lines or beside them).
    std::optional<std::size_t> characterIndexAtPoint(Point p) const;
    // The UTF-16 index nearest to x on a line (the caret position, so it may be the line's end).
    std::size_t indexForPositionInLine(std::size_t line, double x) const;
    // The box of the character at the UTF-16 index (the whole pair for a surrogate pair); an
    // empty rectangle at the end of the text for the index equal to the length; nothing beyond.
    std::optional<Rect> rectForCharacter(std::size_t utf16Index) const;
    // The line holding the UTF-16 index.
    std::optional<std::size_t> lineForCharacter(std::size_t utf16Index) const;

    struct Impl;
    // For the renderer.
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The usedRect() of a layout of the request in the box.
Rect boundingRectForText(const TextRequest& request, Size box);
// The size of a plain text in one font within a width (0 = unbounded), wrapping at words.
Size measureText(const std::string& text, const Font& font, double maxWidth = 0);

}  // namespace platform
