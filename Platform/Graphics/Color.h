/*
 * A constexpr colour value with factories for hex, 0..255 and grey input and a set of named
 * colours. The factories convert to doubles without clamping, so callers keep their input in
 * range.
 */
#pragma once

#include <cstdint>

namespace platform {

// A colour of straight (not premultiplied) red, green, blue and alpha, each 0..1.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    // A default Color is transparent and equals clear(), while the constructor taking components
    // is opaque unless told otherwise.
    double a = 0;

    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1)
        : r(red), g(green), b(blue), a(alpha) {}
    // Compares the doubles exactly: fromRGB255(128, 128, 128) is about 0.502 and so differs from
    // gray().
    friend constexpr bool operator==(const Color&, const Color&) = default;

    // 0xRRGGBB.
    static constexpr Color fromRGBHex(std::uint32_t rgb, double alpha = 1) {
        // 0xFF8000 gives red 1, green 128 / 255 and blue 0. Bits above the low 24 are masked off,
        // so alpha can only come from the second argument.
        return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
    }
    // 0..255 components.
    static constexpr Color fromRGB255(int red255, int green255, int blue255, double alpha = 1) {
        return {red255 / 255.0, green255 / 255.0, blue255 / 255.0, alpha};
    }
    static constexpr Color fromWhite(double white, double alpha = 1) { return {white, white, white, alpha}; }

    constexpr Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    constexpr bool isClear() const { return a <= 0; }

    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color darkGray() { return fromWhite(1.0 / 3.0); }
    static constexpr Color gray() { return fromWhite(0.5); }
    static constexpr Color lightGray() { return fromWhite(2.0 / 3.0); }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color yellow() { return {1, 1, 0, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color orange() { return {1, 0.5, 0, 1}; }
    static constexpr Color purple() { return {0.5, 0, 0.5, 1}; }
    static constexpr Color brown() { return {0.6, 0.4, 0.2, 1}; }
};

}  // namespace platform
