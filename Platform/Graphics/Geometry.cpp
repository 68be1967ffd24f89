/*
 * Arithmetic for rectangles and 2-D affine transforms. A Rect may have a negative size; most
 * operations read it through minX, maxX and their vertical twins, which put the edges in order.
 * Transforms treat points as row vectors, so a.concat(b) applies a first, and translated, scaled
 * and rotated put their step before the existing transform.
 */
#include "Platform/Graphics/Geometry.h"

#include <algorithm>
#include <cmath>

namespace platform {

// With x 10 and width -4, minX is 6 and maxX is 10.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::midX() const { return origin.x + size.width / 2; }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
double Rect::midY() const { return origin.y + size.height / 2; }

// Only a zero side counts as empty; a negative one still covers an area.
bool Rect::isEmpty() const { return size.width == 0 || size.height == 0; }

Rect Rect::standardized() const { return {minX(), minY(), maxX() - minX(), maxY() - minY()}; }

bool Rect::contains(Point p) const {
    // The far edges are excluded, so of two rectangles side by side only one contains a point on
    // their shared edge.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    // Here shared edges are allowed, so a rectangle contains itself.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

bool Rect::intersects(const Rect& other) const { return intersection(other).has_value(); }

std::optional<Rect> Rect::intersection(const Rect& other) const {
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    // Touching is not intersecting: 0..10 and 10..20 give x0 = x1 = 10 and no result.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& other) const {
    // An empty rectangle adds nothing, not even its position; otherwise a default one would
    // stretch the union to the origin.
    if (isEmpty()) return other.standardized();
    if (other.isEmpty()) return standardized();
    double x0 = std::min(minX(), other.minX());
    double y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX());
    double y1 = std::max(maxY(), other.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(double dx, double dy) const {
    Rect s = standardized();
    // The size stops at zero: width 10 inset by 6 gives 0, not -2, though the origin still moves
    // by 6. Negative insets enlarge the rectangle.
    return {s.origin.x + dx, s.origin.y + dy, std::max(0.0, s.size.width - 2 * dx),
            std::max(0.0, s.size.height - 2 * dy)};
}

Rect Rect::insetBy(const EdgeInsets& insets) const {
    Rect s = standardized();
    return {s.origin.x + insets.left, s.origin.y + insets.top,
            std::max(0.0, s.size.width - insets.left - insets.right),
            std::max(0.0, s.size.height - insets.top - insets.bottom)};
}

Rect Rect::offsetBy(double dx, double dy) const {
    // Keeps the sign of the size, unlike the insets, which standardise first.
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

Rect Rect::integral() const {
    // Rounds outwards so the result covers the original: x 0.5 with width 1.2 spans 0.5..1.7 and
    // becomes 0..2.
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    double x1 = std::ceil(maxX());
    double y1 = std::ceil(maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

AffineTransform AffineTransform::scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

AffineTransform AffineTransform::rotation(double angle) {
    double c = std::cos(angle);
    double s = std::sin(angle);
    // The angle is in radians. A quarter turn takes (1, 0) to (0, 1), from the x axis towards the
    // y axis.
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    // Row-vector convention: p' = p · this · t.
    return {a * t.a + b * t.c,         a * t.b + b * t.d,         c * t.a + d * t.c,
            c * t.b + d * t.d,         tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::translated(double x, double y) const {
    // The new step acts on the point first: scaling(2, 2).translated(5, 0) takes x = 1 to (1 + 5)
    // * 2 = 12.
    return translation(x, y).concat(*this);
}

AffineTransform AffineTransform::scaled(double sx, double sy) const {
    return scaling(sx, sy).concat(*this);
}

AffineTransform AffineTransform::rotated(double angle) const {
    return rotation(angle).concat(*this);
}

std::optional<AffineTransform> AffineTransform::inverted() const {
    double det = a * d - b * c;
    // A zero determinant means that the plane is flattened to a line or a point and can't be
    // restored; infinite or NaN entries are turned away as well.
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    double ia = d / det;
    double ib = -b / det;
    double ic = -c / det;
    double id = a / det;
    // The offset is undone through the inverted linear part. For scale 2 and tx 10 the inverse has
    // scale 0.5 and tx -5, so 12 goes back to 1.
    return AffineTransform{ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Point AffineTransform::apply(Point p) const {
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Size AffineTransform::apply(Size s) const {
    // A size has no position, so the translation is left out. The result may be negative, for
    // example after a half turn.
    return {a * s.width + c * s.height, b * s.width + d * s.height};
}

Rect AffineTransform::apply(const Rect& r) const {
    Rect s = r.standardized();
    // Gives the upright box around the transformed shape. Any corner can end up outermost after a
    // rotation, so all four are needed: a 10 by 10 square turned by 45 degrees yields a box about
    // 14.1 wide.
    Point corners[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                        apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace platform
