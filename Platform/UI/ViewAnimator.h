#pragma once

// Internal to the layer: the animation recorder that View's setters report to.
#include <array>
#include <optional>

#include "Platform/UI/View.h"

namespace platform {

struct ViewAnimator {
    enum class Property { center, bounds, alpha, transform, backgroundColor };
    using Values = std::array<double, 6>;

    // Whether setters should report changes now (inside an animation block, animations on).
    static bool recording();
    static void record(View& view, Property property, const Values& from, const Values& to);
    static std::optional<Values> presentation(const View& view, Property property);
    static bool hasRunning(const View& view);
    // Whether an animation runs on a view inside a visible window.
    static bool animatesOnScreen();

    static Values of(Point p) { return {p.x, p.y, 0, 0, 0, 0}; }
    static Values of(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height, 0, 0}; }
    static Values of(double v) { return {v, 0, 0, 0, 0, 0}; }
    static Values of(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
    static Values of(const Color& c) { return {c.r, c.g, c.b, c.a, 0, 0}; }
};

}  // namespace platform
