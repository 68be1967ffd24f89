/*
 * Turns a text request into lines placed in a box with Pango, then answers measuring, hit-testing
 * and drawing from that one result. The constructor does the whole layout: it repairs the text,
 * maps between Pango's byte offsets and the callers' UTF-16 indices, sets attributes and limits,
 * and copies out the kept lines with their alignment shifts. The queries and both drawing
 * functions read this stored state, using an index into the kept lines as Pango's own line index.
 * A per-thread cache hands a finished layout out again for an equal request.
 */
#include "Platform/Graphics/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "Platform/Core/Text.h"
#include "Platform/Graphics/TextShaper.h"

namespace platform {

namespace {

constexpr double kUnit = PANGO_SCALE;

// Layout units are ints of 1/1024 point; anything beyond a million points is unbounded anyway.
constexpr double kLargest = 1e6;

// Points to Pango units: 12.5 becomes 12800. The clamp keeps the result at 1,024,000,000 or less,
// which fits an int; infinities and NaN give 0.
int toUnits(double points) {
    if (!std::isfinite(points)) return 0;
    return static_cast<int>(std::lround(std::clamp(points, -kLargest, kLargest) * kUnit));
}

// NaN fails the isfinite test, so it counts as unbounded, as do 0 and negative extents.
bool isBounded(double extent) { return std::isfinite(extent) && extent > 0 && extent < kLargest; }

// Maps 0..1 onto 0..65535 and clamps what lies outside: 0.5 gives 32768, 1.2 gives 65535.
guint16 colorChannel(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

PangoUnderline pangoUnderline(UnderlineStyle style) {
    switch (style) {
        case UnderlineStyle::none: return PANGO_UNDERLINE_NONE;
        case UnderlineStyle::single: return PANGO_UNDERLINE_SINGLE;
        case UnderlineStyle::double_: return PANGO_UNDERLINE_DOUBLE;
    }
    return PANGO_UNDERLINE_NONE;
}

bool isTruncating(LineBreakMode mode) {
    return mode == LineBreakMode::truncateHead || mode == LineBreakMode::truncateTail ||
           mode == LineBreakMode::truncateMiddle;
}

// The range is in bytes with the end excluded. The list takes ownership of the attribute, so
// callers must not free it.
void addAttribute(PangoAttrList* list, PangoAttribute* attribute, guint start, guint end) {
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
}

// Pango keeps color and opacity as separate attributes, so one color becomes two entries over the
// same range.
void addColor(PangoAttrList* list, const Color& color, guint start, guint end, bool background) {
    PangoAttribute* rgb = background
                              ? pango_attr_background_new(colorChannel(color.r), colorChannel(color.g), colorChannel(color.b))
                              : pango_attr_foreground_new(colorChannel(color.r), colorChannel(color.g), colorChannel(color.b));
    addAttribute(list, rgb, start, end);
    guint16 alpha = std::max<guint16>(1, colorChannel(color.a));  // 0 means "unset" to the shaper
    PangoAttribute* a = background ? pango_attr_background_alpha_new(alpha) : pango_attr_foreground_alpha_new(alpha);
    addAttribute(list, a, start, end);
}

}  // namespace

// Pango counts in UTF-8 bytes while callers count in UTF-16 units; the two maps translate between
// them. lines and lineShift run in parallel, one entry per kept line, and both are indexed by
// Pango's line number.
struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    std::string text;
    std::vector<std::uint32_t> utf16AtByte;  // per byte offset (and the end): the UTF-16 index
    std::vector<std::uint32_t> byteAtUtf16;  // per UTF-16 index (and the end): the byte offset
    std::vector<TextLine> lines;
    std::vector<double> lineShift;  // alignment offset of each kept line, points
    Rect used;
    bool truncated = false;
    int unknownGlyphs = 0;
    // The style's color is not a Pango attribute; drawTextLayout sets it as the cairo source, and
    // a run's color overrides it.
    Color color;

    ~Impl() {
        if (layout) g_object_unref(layout);
    }

    // Fills both maps in one pass over the text. For an emoji of 4 bytes followed by "ab",
    // utf16AtByte is 0 0 0 0 2 3 4 and byteAtUtf16 is 0 0 4 5 6: both halves of the surrogate pair
    // lead to the first byte, and the last entry stands for the end of the text.
    void buildIndexMaps() {
        utf16AtByte.assign(text.size() + 1, 0);
        byteAtUtf16.clear();
        std::uint32_t unit = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            auto lead = static_cast<unsigned char>(text[i]);
            std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // Keeps the writes below inside the map should a sequence be cut off by the end of the
            // text.
            length = std::min(length, text.size() - i);
            int units = length == 4 ? 2 : 1;
            for (std::size_t k = 0; k < length; ++k) utf16AtByte[i + k] = unit;
            for (int k = 0; k < units; ++k) byteAtUtf16.push_back(static_cast<std::uint32_t>(i));
            unit += static_cast<std::uint32_t>(units);
            i += length;
        }
        utf16AtByte[text.size()] = unit;
        byteAtUtf16.push_back(static_cast<std::uint32_t>(text.size()));
    }

    // An index past the end gives the text's byte length. Needs buildIndexMaps first, since an
    // empty map has no last entry to clamp to.
    std::size_t byteFor(std::size_t utf16) const {
        return byteAtUtf16[std::min(utf16, byteAtUtf16.size() - 1)];
    }
    std::size_t utf16For(std::size_t byte) const { return utf16AtByte[std::min(byte, utf16AtByte.size() - 1)]; }
};

// Order matters here: the maps are built from the repaired text, the runs are translated through
// the maps, and the Pango settings are complete before the first query makes Pango lay the text
// out.
TextLayout::TextLayout(const TextRequest& request, Size box) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    const TextStyle& style = request.style;
    // Repaired before anything else, so that the index maps and Pango see the same bytes.
    d.text = repairUtf8(request.text);
    d.color = style.color;
    d.buildIndexMaps();
    d.layout = pango_layout_new(detail::threadPangoContext());
    pango_layout_set_text(d.layout, d.text.data(), static_cast<int>(d.text.size()));

    // Pango copies the description, so it is freed here straight after use.
    PangoFontDescription* description = detail::newFontDescription(style.font);
    pango_layout_set_font_description(d.layout, description);
    pango_font_description_free(description);

    PangoAttrList* attributes = pango_attr_list_new();
    auto whole = static_cast<guint>(d.text.size());
    // Breaking inside a word never adds a hyphen.
    addAttribute(attributes, pango_attr_insert_hyphens_new(FALSE), 0, whole);
    // Inserted before the runs' attributes, so that a run's own underline, including none,
    // overrides it within the run.
    if (style.underline != UnderlineStyle::none)
        addAttribute(attributes, pango_attr_underline_new(pangoUnderline(style.underline)), 0, whole);
    for (const TextRun& run : request.runs) {
        if (run.length == 0) continue;
        // The addition saturates instead of wrapping: location 1 with the largest possible length
        // ends at the largest size_t, which byteFor then clamps to the end of the text.
        std::size_t end16 = run.location + std::min(run.length, std::numeric_limits<std::size_t>::max() - run.location);
        auto start = static_cast<guint>(d.byteFor(run.location));
        auto end = static_cast<guint>(d.byteFor(end16));
        // A run that starts at or beyond the end of the text has both ends clamped to the same
        // byte and is dropped here.
        if (start >= end) continue;
        if (run.font) {
            PangoFontDescription* runFont = detail::newFontDescription(*run.font);
            addAttribute(attributes, pango_attr_font_desc_new(runFont), start, end);
            pango_font_description_free(runFont);
        }
        if (run.color) addColor(attributes, *run.color, start, end, false);
        if (run.backgroundColor) addColor(attributes, *run.backgroundColor, start, end, true);
        if (run.underline) addAttribute(attributes, pango_attr_underline_new(pangoUnderline(*run.underline)), start, end);
    }
    pango_layout_set_attributes(d.layout, attributes);
    // The layout holds its own reference to the list; this drops ours.
    pango_attr_list_unref(attributes);

    pango_layout_set_spacing(d.layout, toUnits(std::max(0.0, style.lineSpacing)));
    // Center and right are not given to Pango: they are worked out below as lineShift, which also
    // works without a box width. Hit-testing and drawing must therefore apply that shift
    // themselves.
    pango_layout_set_alignment(d.layout, PANGO_ALIGN_LEFT);
    pango_layout_set_justify(d.layout, style.alignment == TextAlignment::justified);

    // Callers pass huge or infinite extents to mean "no limit".
    bool boundedWidth = isBounded(box.width);
    bool boundedHeight = isBounded(box.height);
    LineBreakMode mode = style.lineBreakMode;
    // Without a width Pango breaks just at paragraph ends, which is what clip needs. For wrapping,
    // WORD_CHAR falls back to breaking inside a word that is wider than the box.
    if (boundedWidth && mode != LineBreakMode::clip) {
        pango_layout_set_width(d.layout, toUnits(box.width));
        pango_layout_set_wrap(d.layout, mode == LineBreakMode::charWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    // A negative height is a number of lines per paragraph, a positive one a height for the whole
    // text. So -3 lets a paragraph wrap to three lines before the ellipsis, and -1 holds it to
    // one. As the count is per paragraph, the loop below still applies numberOfLines to the text
    // as a whole.
    if (boundedWidth && isTruncating(mode)) {
        pango_layout_set_ellipsize(d.layout, mode == LineBreakMode::truncateHead     ? PANGO_ELLIPSIZE_START
                                             : mode == LineBreakMode::truncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                     : PANGO_ELLIPSIZE_END);
        if (style.numberOfLines > 1)
            pango_layout_set_height(d.layout, -style.numberOfLines);
        else if (style.numberOfLines == 0 && boundedHeight)
            pango_layout_set_height(d.layout, toUnits(box.height));
        else
            pango_layout_set_height(d.layout, -1);
    }

    // These two calls make Pango lay the text out, so the settings above must come first.
    d.unknownGlyphs = pango_layout_get_unknown_glyphs_count(d.layout);
    d.truncated = pango_layout_is_ellipsized(d.layout);
    // Pango reports one empty line for an empty text; returning here leaves lines empty and the
    // used area at its default.
    if (d.text.empty()) return;

    // Collect the lines, keeping those within the line limit and the box height.
    PangoLayoutIter* iter = pango_layout_get_iter(d.layout);
    std::size_t totalLines = 0;
    // The iterator already stands on the first line, so the body runs before the first advance.
    do {
        ++totalLines;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        double baseline = pango_layout_iter_get_baseline(iter) / kUnit;
        TextLine out;
        out.x = logical.x / kUnit;
        out.width = logical.width / kUnit;
        // Both distances are positive: a line box from 0 to 17 points with its baseline at 13 has
        // ascent 13 and descent 4.
        out.ascent = baseline - logical.y / kUnit;
        out.descent = (logical.y + logical.height) / kUnit - baseline;
        out.baseline = baseline;
        std::size_t startByte = static_cast<std::size_t>(line->start_index);
        // A line's length leaves out the paragraph separator. In "a\nb" the lines cover indices 0
        // and 2, and index 1 belongs to neither; lineForCharacter handles that gap.
        std::size_t endByte = std::min(d.text.size(), startByte + static_cast<std::size_t>(line->length));
        out.location = d.utf16For(startByte);
        out.length = d.utf16For(endByte) - out.location;
        bool withinCount = style.numberOfLines <= 0 || d.lines.size() < static_cast<std::size_t>(style.numberOfLines);
        // Half a point of slack for rounding; the first line is always kept.
        bool withinHeight = !boundedHeight || d.lines.empty() || baseline + out.descent <= box.height + 0.5;
        // The kept lines must be the layout's first ones without a gap, because other methods pass
        // an index into lines to Pango as its line number.
        if (withinCount && withinHeight) d.lines.push_back(out);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // Lines dropped by the count or the height count as truncation too, even where Pango placed no
    // ellipsis.
    if (d.lines.size() < totalLines) d.truncated = true;

    double widest = 0;
    for (const TextLine& line : d.lines) widest = std::max(widest, line.x + line.width);
    // Without a box width the lines align against the widest one: centred next to a 100-point
    // line, a 60-point line moves 20 points.
    double alignWidth = boundedWidth ? box.width : widest;
    double factor = 0;
    if (style.alignment == TextAlignment::center) factor = 0.5;
    if (style.alignment == TextAlignment::right) factor = 1;
    d.lineShift.clear();
    bool first = true;
    for (TextLine& line : d.lines) {
        // In a 300-point box a 60-point line starting at x 0 moves 120 points when centred and 240
        // when right-aligned. Subtracting line.x removes an offset Pango has already given the
        // line.
        double shift = factor * (alignWidth - line.width) - (factor > 0 ? line.x : 0);
        // A clipped line wider than the box stays at the left edge: 150 points centred in 100
        // would give -25, which becomes 0. Left, natural and justified text is not shifted.
        if (mode == LineBreakMode::clip || factor == 0) shift = factor > 0 ? std::max(0.0, shift) : 0;
        d.lineShift.push_back(shift);
        line.x += shift;
        Rect r = line.rect();
        // The first rectangle replaces the default one instead of being joined with it, so the
        // default's origin does not widen the area.
        d.used = first ? r : d.used.unionWith(r);
        first = false;
    }
    // The used area starts at the top of the box even when the first line's leading is empty.
    d.used = Rect{d.used.x(), 0, d.used.width(), d.used.maxY()};
}

// These are defined here because destroying or moving the unique_ptr needs the complete Impl.
TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Rect TextLayout::usedRect() const { return impl_->used; }
const std::vector<TextLine>& TextLayout::lines() const { return impl_->lines; }
bool TextLayout::isTruncated() const { return impl_->truncated; }
int TextLayout::unknownGlyphCount() const { return impl_->unknownGlyphs; }
// The map has one entry more than the text has units, for the end.
std::size_t TextLayout::utf16Length() const { return impl_->byteAtUtf16.size() - 1; }

// The first line whose vertical band holds the point decides, so a shared edge belongs to the
// upper line. The horizontal test comes before the conversion to Pango units, which turns away
// far-off x values early.
std::optional<std::size_t> TextLayout::characterIndexAtPoint(Point p) const {
    const Impl& d = *impl_;
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        const TextLine& line = d.lines[i];
        if (p.y < line.baseline - line.ascent || p.y > line.baseline + line.descent) continue;
        if (p.x < line.x || p.x > line.x + line.width || line.length == 0) return std::nullopt;
        PangoLayoutLine* pl = pango_layout_get_line_readonly(d.layout, static_cast<int>(i));
        int index = 0, trailing = 0;
        // The shaper measures from the line's own left edge.
        double xInLine = p.x - d.lineShift[i];
        // trailing is left unused: the answer is the character under the point, not the nearest
        // gap between characters as in indexForPositionInLine.
        pango_layout_line_x_to_index(pl, toUnits(xInLine), &index, &trailing);
        std::size_t utf16 = d.utf16For(static_cast<std::size_t>(std::max(0, index)));
        if (utf16 >= line.location + line.length) return std::nullopt;
        return utf16;
    }
    return std::nullopt;
}

// A line index past the last kept line gives the end of the text.
std::size_t TextLayout::indexForPositionInLine(std::size_t lineIndex, double x) const {
    const Impl& d = *impl_;
    if (lineIndex >= d.lines.size()) return utf16Length();
    const TextLine& line = d.lines[lineIndex];
    PangoLayoutLine* pl = pango_layout_get_line_readonly(d.layout, static_cast<int>(lineIndex));
    int index = 0, trailing = 0;
    pango_layout_line_x_to_index(pl, toUnits(x - d.lineShift[lineIndex]), &index,
                                 &trailing);
    const char* at = d.text.data() + std::max(0, index);
    // trailing is 0 in the leading half of a character and otherwise the number of characters to
    // step over. In the right half of a leading 4-byte emoji the position moves from byte 0 to
    // byte 4, UTF-16 index 2.
    const char* moved = g_utf8_offset_to_pointer(at, trailing);
    std::size_t byte = std::min(d.text.size(), static_cast<std::size_t>(moved - d.text.data()));
    // Holds the caret within this line, even if the step above left it.
    return std::clamp(d.utf16For(byte), line.location, line.location + line.length);
}

// The end of the text belongs to the last line when that line reaches it. An index past the last
// kept line's end, or any index when no lines were kept, gives nothing.
std::optional<std::size_t> TextLayout::lineForCharacter(std::size_t utf16Index) const {
    const Impl& d = *impl_;
    if (utf16Index > utf16Length()) return std::nullopt;
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        const TextLine& line = d.lines[i];
        bool lastLine = i + 1 == d.lines.size();
        if (utf16Index < line.location + line.length || (lastLine && utf16Index == line.location + line.length))
            return i;
        if (i + 1 < d.lines.size() && utf16Index < d.lines[i + 1].location) return i;  // a break between lines
    }
    return std::nullopt;
}

std::optional<Rect> TextLayout::rectForCharacter(std::size_t utf16Index) const {
    const Impl& d = *impl_;
    auto lineIndex = lineForCharacter(utf16Index);
    if (!lineIndex) return std::nullopt;
    PangoRectangle pos;
    // Both halves of a surrogate pair map to the same byte, so they get the same rectangle.
    pango_layout_index_to_pos(d.layout, static_cast<int>(d.byteFor(utf16Index)), &pos);
    // Mirror the alignment shift applied to the kept lines.
    double shift = d.lineShift[*lineIndex];
    Rect r{pos.x / kUnit + shift, pos.y / kUnit, pos.width / kUnit, pos.height / kUnit};
    if (utf16Index == utf16Length()) r.size.width = 0;
    // Pango gives a negative width for right-to-left characters, hence the standardizing.
    return r.standardized();
}

namespace {

// Keeps the full request and box beside the layout, because equal hashes do not prove equal
// requests.
struct CachedLayout {
    TextRequest request;
    Size box;
    std::shared_ptr<const TextLayout> layout;
};

// Covers just part of the request: colors, alignment and the runs' contents are left out. Such
// requests share a hash and are told apart by the comparison in shared(). A field added here must
// take part in the request's equality, or equal requests would miss each other.
std::size_t hashOf(const TextRequest& request, Size box) {
    std::size_t h = std::hash<std::string>{}(request.text);
    auto mix = [&h](double v) { h ^= std::hash<double>{}(v) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
    mix(box.width);
    mix(box.height);
    mix(request.style.font.pointSize());
    mix(static_cast<double>(request.style.lineBreakMode));
    mix(static_cast<double>(request.style.numberOfLines));
    mix(static_cast<double>(request.runs.size()));
    return h;
}

}  // namespace

std::shared_ptr<const TextLayout> TextLayout::shared(const TextRequest& request, Size box) {
    // Per thread, as layouts are; cleared whole when full, which a steady screen never reaches.
    constexpr std::size_t kCapacity = 512;
    thread_local std::unordered_multimap<std::size_t, CachedLayout> cache;
    std::size_t key = hashOf(request, box);
    auto [first, last] = cache.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second.box == box && it->second.request == request) return it->second.layout;
    // Cleared before the insertion, so the cache holds at most 512 entries. Callers keep their
    // layouts alive through their own shared pointers.
    if (cache.size() >= kCapacity) cache.clear();
    auto layout = std::make_shared<const TextLayout>(request, box);
    cache.emplace(key, CachedLayout{request, box, layout});
    return layout;
}

Rect boundingRectForText(const TextRequest& request, Size box) {
    return TextLayout::shared(request, box)->usedRect();
}

// Height 0 leaves the box unbounded downwards, and the default style wraps at words.
Size measureText(const std::string& text, const Font& font, double maxWidth) {
    TextRequest request;
    request.text = text;
    request.style.font = font;
    return TextLayout::shared(request, Size{maxWidth, 0})->size();
}

// Pango draws a line from its baseline, so the current point is set to the baseline and not to the
// line's top. Lines left out of the layout are not drawn.
void detail::drawTextLayout(cairo_t* cr, const TextLayout& layout, const Point& origin) {
    const TextLayout::Impl& d = layout.impl();
    cairo_save(cr);
    cairo_set_source_rgba(cr, d.color.r, d.color.g, d.color.b, d.color.a);
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(d.layout, static_cast<int>(i));
        cairo_move_to(cr, origin.x + d.lineShift[i], origin.y + d.lines[i].baseline);
        pango_cairo_show_layout_line(cr, line);
    }
    cairo_restore(cr);
}

void detail::strokeTextLayout(cairo_t* cr, const TextLayout& layout, const Point& origin, const Color& color,
                              double width) {
    const TextLayout::Impl& d = layout.impl();
    cairo_save(cr);
    // cairo_save does not cover the path, so one left by the caller would otherwise be stroked
    // along with the text.
    cairo_new_path(cr);
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(d.layout, static_cast<int>(i));
        cairo_move_to(cr, origin.x + d.lineShift[i], origin.y + d.lines[i].baseline);
        pango_cairo_layout_line_path(cr, line);
    }
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outlines of the kept lines are stroked as one path, so a translucent color does not
    // darken where strokes overlap. The given color replaces those of the style and the runs.
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace platform
