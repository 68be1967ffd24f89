#pragma once

#include <optional>

namespace platform {

// Points are device-independent; a screen of scale 2 has two pixels per point. The y axis
// points down, the origin is the top-left corner.

struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double xValue, double yValue) : x(xValue), y(yValue) {}
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// A rectangle of an origin and a size. A negative width or height is read as the rectangle
// reaching left or up from the origin: the min/max accessors and every operation below work on
// the standardized rectangle.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    Point center() const { return {midX(), midY()}; }

    // No area (a width or height of zero).
    bool isEmpty() const;
    Rect standardized() const;

    // The min edges are inside, the max edges are not.
    bool contains(Point p) const;
    bool contains(const Rect& other) const;
    // Sharing some area; rectangles that only touch do not intersect.
    bool intersects(const Rect& other) const;
    // The common area; empty when there is none.
    std::optional<Rect> intersection(const Rect& other) const;
    // The smallest rectangle holding both; an empty rectangle takes no part.
    Rect unionWith(const Rect& other) const;

    // Shrinks by dx on the left and right and dy at the top and bottom (negative grows).
    Rect insetBy(double dx, double dy) const;
    Rect insetBy(const EdgeInsets& insets) const;
    Rect offsetBy(double dx, double dy) const;
    // The smallest rectangle of whole numbers that holds this one.
    Rect integral() const;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty);
    static AffineTransform scaling(double sx, double sy);
    // Radians; positive turns from the x axis towards the y axis (clockwise on screen).
    static AffineTransform rotation(double angle);

    bool isIdentity() const { return *this == identity(); }

    // `this` applied first, then `then`.
    AffineTransform concat(const AffineTransform& then) const;
    // The named step applied first, then `this` (so a view's transform can be built up the
    // way layers compose it).
    AffineTransform translated(double tx, double ty) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double angle) const;
    // Empty when the transform cannot be inverted (determinant zero).
    std::optional<AffineTransform> inverted() const;

    Point apply(Point p) const;
    // Applies to the size only (no translation).
    Size apply(Size s) const;
    // The bounding box of the transformed corners.
    Rect apply(const Rect& r) const;
};

}  // namespace platform
