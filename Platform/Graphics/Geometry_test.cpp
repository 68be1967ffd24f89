/*
 * Checks rectangle, affine transform and colour arithmetic against results worked out by hand.
 * Several tests run small tables of cases through one loop, so a new case is one more row. Values
 * that come out exact in floating point are compared with EXPECT_EQ, while results that pass
 * through sines, cosines or square roots are allowed a small tolerance.
 */
#include "Platform/Graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Graphics/Color.h"

namespace platform {
namespace {

// The tolerance is needed because M_PI is itself rounded: the cosine of M_PI / 2 is about 6e-17,
// not 0, so an exact comparison of a quarter turn would fail.
void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(RectTest, EdgesOfNegativeSizesAreStandardized) {
    // From (10, 20) a size of (-4, -6) reaches left and up, covering x 6 to 10 and y 14 to 20,
    // which puts the centre at (8, 17).
    Rect r{10, 20, -4, -6};
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.standardized(), (Rect{6, 14, 4, 6}));
    EXPECT_EQ(r.center(), (Point{8, 17}));
}

TEST(RectTest, ContainsPointsWithMinEdgeInsideAndMaxEdgeOutside) {
    Rect r{0, 0, 10, 10};
    struct Case {
        Point p;
        bool inside;
    } cases[] = {{{0, 0}, true}, {{9.99, 9.99}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.01, 5}, false}};
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    // A rectangle holds itself even though its own corner (10, 10) is not an inside point, so this
    // overload must compare edges rather than test corners as points. The next case fails because
    // 5 + 6 = 11 passes the edge at 10.
    EXPECT_TRUE(r.contains(Rect{0, 0, 10, 10}));
    EXPECT_FALSE(r.contains(Rect{5, 5, 6, 1}));
}

TEST(RectTest, IntersectionAndUnion) {
    struct Case {
        Rect a, b;
        std::optional<Rect> common;
        Rect joined;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, Rect{5, 5, 5, 5}, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, std::nullopt, {0, 0, 15, 10}},  // touching only
        {{0, 0, 10, 10}, {2, 2, 2, 2}, Rect{2, 2, 2, 2}, {0, 0, 10, 10}},
        {{0, 0, 0, 0}, {3, 4, 5, 6}, std::nullopt, {3, 4, 5, 6}},  // an empty one takes no part
    };
    // intersects() must agree with intersection() having a value, and the union must not depend on
    // which operand comes first, the empty one included.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.intersection(c.b), c.common);
        EXPECT_EQ(c.a.intersects(c.b), c.common.has_value());
        EXPECT_EQ(c.a.unionWith(c.b), c.joined);
        EXPECT_EQ(c.b.unionWith(c.a), c.joined);
    }
}

TEST(RectTest, InsetOffsetIntegral) {
    Rect r{10, 10, 100, 50};
    EXPECT_EQ(r.insetBy(5, 10), (Rect{15, 20, 90, 30}));
    // Taking 60 from both sides of 100 would leave -20, which would be read as a rectangle
    // reaching left, so the width stops at 0.
    EXPECT_EQ(r.insetBy(60, 0).size.width, 0);  // never negative
    EXPECT_EQ(r.insetBy(-5, -5), (Rect{5, 5, 110, 60}));
    // The insets are in the order top, left, bottom, right: x 10 + 2, y 10 + 1, width 100 - 2 - 4,
    // height 50 - 1 - 3.
    EXPECT_EQ(r.insetBy(EdgeInsets{1, 2, 3, 4}), (Rect{12, 11, 94, 46}));
    EXPECT_EQ(r.offsetBy(-10, 5), (Rect{0, 15, 100, 50}));
    // Edges move outwards, not to the nearest whole number: x 0.5 to 10.6 becomes 0 to 11, and y
    // 1.2 to 4.5 becomes 1 to 5. Below zero the min edge still goes down, from -1.5 to -2.
    EXPECT_EQ((Rect{0.5, 1.2, 10.1, 3.3}).integral(), (Rect{0, 1, 11, 4}));
    EXPECT_EQ((Rect{-0.5, -1.5, 1, 1}).integral(), (Rect{-1, -2, 2, 2}));
}

TEST(AffineTransformTest, AppliesToPoints) {
    struct Case {
        const char* name;
        AffineTransform t;
        Point in, out;
    } cases[] = {
        {"identity", AffineTransform::identity(), {3, 4}, {3, 4}},
        {"translation", AffineTransform::translation(10, -2), {3, 4}, {13, 2}},
        {"scaling", AffineTransform::scaling(2, 3), {3, 4}, {6, 12}},
        {"quarter turn", AffineTransform::rotation(M_PI / 2), {1, 0}, {0, 1}},
        // Scale first, then translate.
        {"scale then translate", AffineTransform::scaling(2, 2).concat(AffineTransform::translation(1, 1)), {1, 1},
         {3, 3}},
        // translated(): the translation applies before the receiver.
        {"translated", AffineTransform::scaling(2, 2).translated(1, 1), {1, 1}, {4, 4}},
        {"scaled", AffineTransform::translation(1, 1).scaled(2, 2), {1, 1}, {3, 3}},
        {"rotated", AffineTransform::translation(5, 0).rotated(M_PI), {1, 0}, {4, 0}},
    };
    // The trace names the failing row, since a failure inside expectNear() reports only the
    // helper's own lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.t.apply(c.in), c.out);
    }
}

TEST(AffineTransformTest, InverseUndoesAndSingularHasNone) {
    // Rotation, unequal scaling and translation are mixed so that all six coefficients take part
    // in the round trip.
    AffineTransform t = AffineTransform::rotation(0.3).concat(AffineTransform::scaling(2, 0.5)).translated(7, -3);
    auto inverse = t.inverted();
    ASSERT_TRUE(inverse);
    for (Point p : {Point{0, 0}, Point{12.5, -3}, Point{-100, 44}}) expectNear(inverse->apply(t.apply(p)), p);
    // Scaling x by 0 puts all points on one line; the determinant is 0 and there is no way back.
    EXPECT_FALSE(AffineTransform::scaling(0, 1).inverted());
    EXPECT_TRUE(AffineTransform::identity().isIdentity());
    EXPECT_FALSE(AffineTransform::translation(1, 0).isIdentity());
}

TEST(AffineTransformTest, RectIsTheBoundingBoxOfTheCorners) {
    // Turned by 45 degrees, the corners land at (0, 0), (7.07, 7.07), (0, 14.14) and (-7.07,
    // 7.07), so the box is 14.14 wide and starts at x = -7.07.
    Rect r = AffineTransform::rotation(M_PI / 4).apply(Rect{0, 0, 10, 10});
    EXPECT_NEAR(r.width(), 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.minX(), -10 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.minY(), 0, 1e-9);
    // Mirroring swaps the edges: x 1 to 3 becomes -3 to -1, and the result must still have a
    // positive width.
    EXPECT_EQ(AffineTransform::scaling(-1, 1).apply(Rect{1, 1, 2, 2}), (Rect{-3, 1, 2, 2}));
}

TEST(ColorTest, HexAndNamedColours) {
    // The highest byte is red and the lowest blue; alpha is a separate argument that defaults to
    // 1.
    Color c = Color::fromRGBHex(0xF99E67);
    EXPECT_DOUBLE_EQ(c.r, 0xF9 / 255.0);
    EXPECT_DOUBLE_EQ(c.g, 0x9E / 255.0);
    EXPECT_DOUBLE_EQ(c.b, 0x67 / 255.0);
    EXPECT_EQ(c.a, 1);
    EXPECT_EQ(Color::fromRGBHex(0x2DC80E, 0.5).a, 0.5);
    EXPECT_EQ(Color::fromRGB255(255, 0, 0), Color::red());
    EXPECT_EQ(Color::white().withAlpha(0.25), (Color{1, 1, 1, 0.25}));
    EXPECT_TRUE(Color::clear().isClear());
    EXPECT_FALSE(Color::black().isClear());
    EXPECT_DOUBLE_EQ(Color::gray().r, 0.5);
    EXPECT_LT(Color::darkGray().r, Color::gray().r);
    EXPECT_GT(Color::lightGray().r, Color::gray().r);
}

}  // namespace
}  // namespace platform
