#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/TextLayout.h"

namespace platform {

// How an image fills its node.
enum class ContentMode {
    scaleToFill,
    scaleAspectFit,
    scaleAspectFill,
    redraw,  // drawn as scaleToFill
    center,
    top,
    bottom,
    left,
    right,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
};

// Which corners a corner radius rounds.
enum RectCorner : std::uint8_t {
    cornerTopLeft = 1,
    cornerTopRight = 2,
    cornerBottomLeft = 4,
    cornerBottomRight = 8,
    allCorners = 15,
};

struct Shadow {
    Color color = Color::black();
    Size offset{0, -3};
    double radius = 3;
    double opacity = 0;  // 0 draws no shadow
};

// An outline drawn around the glyphs, under them: the stroke of their paths with round joins.
struct TextOutline {
    Color color = Color::white();
    double width = 2;
};

struct RenderText {
    TextRequest request;
    std::optional<TextOutline> outline;
    // In the node's bounds coordinates; the text is laid out in this box.
    Rect rect;
    // Labels centre their lines vertically in the box; text views start at its top.
    bool centerVertically = true;
};

struct RenderImage {
    Image image;
    ContentMode contentMode = ContentMode::scaleToFill;
    // In the node's bounds coordinates; empty means the node's bounds.
    std::optional<Rect> rect;
    // Template rendering: the picture drawn in this colour, keeping its alpha.
    std::optional<Color> tint;
};

// A plain description of what a view draws. `frame` is the untransformed frame in the parent's
// content coordinates (a view's centre and bounds size); `transform` applies around the frame's
// centre. Children are placed in this node's bounds coordinates: frame origins are offset by
// minus `boundsOrigin` (a scroll offset). Drawing order: shadow, background, image, text,
// children (first is lowest), border on top.
struct RenderNode {
    Rect frame;
    Point boundsOrigin;
    AffineTransform transform;
    double alpha = 1;
    bool hidden = false;

    std::optional<Color> backgroundColor;
    double borderWidth = 0;
    Color borderColor = Color::black();
    double cornerRadius = 0;
    std::uint8_t roundedCorners = allCorners;
    bool clipsToBounds = false;
    Shadow shadow;  // not drawn when the node clips to its bounds

    std::vector<RenderImage> images;
    std::optional<RenderText> text;
    std::vector<RenderNode> children;
};

}  // namespace platform
