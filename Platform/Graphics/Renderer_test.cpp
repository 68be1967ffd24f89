/*
 * Draws small node trees through the renderer and checks the result by reading single pixels or
 * counting those that match a colour. The helpers build a coloured box or a text label, and most
 * tests render to an image in one call. Node frames are in points while probes are in pixels, so
 * the two agree only at scale 1. Colour probes sit inside flat areas, away from blended edges;
 * text is judged by counts with wide margins, because glyph shapes depend on the fonts.
 */
#include "Platform/Graphics/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace platform {
namespace {

// The default tolerance is just under 8 steps of 255, enough for the rounding of 8-bit and
// premultiplied colours.
void expectColorNear(Color a, Color b, double tolerance = 0.03) {
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
    EXPECT_NEAR(a.a, b.a, tolerance);
}

// The frame is in the parent's bounds coordinates, or in surface points for a root.
RenderNode box(Rect frame, Color color) {
    RenderNode node;
    node.frame = frame;
    node.backgroundColor = color;
    return node;
}

// Pixels darker than mid-grey inside the rectangle (in pixels).
int darkPixels(const Image& image, Rect area) {
    // Takes pixels, not points, and leaves out the right and bottom edges. Only red is read, which
    // is enough for black text on white but would count blue as dark too.
    int count = 0;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y)
        for (int x = int(area.minX()); x < int(area.maxX()); ++x)
            if (image.pixelAt(x, y).r < 0.5) ++count;
    return count;
}

// The text box covers the node's whole bounds. There is no background, so the label shows whatever
// lies below it.
RenderNode label(const std::string& text, Rect frame, double size = 20) {
    RenderNode node;
    node.frame = frame;
    RenderText content;
    content.request.text = text;
    content.request.style.font = Font::systemFont(size);
    content.request.style.color = Color::black();
    content.rect = Rect{0, 0, frame.width(), frame.height()};
    node.text = content;
    return node;
}

// The box covers points 10 to 30, which is pixels 20 to 59 at scale 2. Probes on both sides of
// each edge catch an error of a single pixel.
TEST(RendererTest, SurfaceSizeFollowsTheScale) {
    Renderer renderer({320, 568}, 2);
    EXPECT_EQ(renderer.pixelWidth(), 640);
    EXPECT_EQ(renderer.pixelHeight(), 1136);
    renderer.render(box({10, 10, 20, 20}, Color::red()), Color::white());
    Image image = renderer.image();
    EXPECT_EQ(image.scale(), 2);
    EXPECT_EQ(image.size(), (Size{320, 568}));
    expectColorNear(image.pixelAt(20, 20), Color::red());   // point (10, 10)
    expectColorNear(image.pixelAt(19, 19), Color::white());
    expectColorNear(image.pixelAt(59, 59), Color::red());   // point (29.5, 29.5)
    expectColorNear(image.pixelAt(60, 60), Color::white());
    EXPECT_GE(renderer.argbStride(), 640 * 4);
    // The stride is in bytes and the pointer steps in 4-byte words, hence the division. The word
    // reads alpha, red, green, blue from the top byte down.
    EXPECT_EQ(renderer.argbPixels()[20 * renderer.argbStride() / 4 + 20], 0xFFFF0000u);
}

// Zero and negative sides end at one pixel, a huge side at the surface limit, and a scale that is
// not a number at 1.
TEST(RendererTest, NonsenseSurfaceSizesAreClamped) {
    Renderer tiny({0, -4}, 2);
    EXPECT_EQ(tiny.pixelWidth(), 1);
    EXPECT_EQ(tiny.pixelHeight(), 1);
    Renderer wide({1e12, 10}, std::nan(""));
    EXPECT_EQ(wide.scale(), 1);
    EXPECT_EQ(wide.pixelWidth(), 32767);
    // A frame far larger than the surface must still colour the one pixel there is.
    tiny.render(box({0, 0, 1e12, 1e12}, Color::red()));
    expectColorNear(tiny.image().pixelAt(0, 0), Color::red());
}

TEST(RendererTest, AlphaBlendsOverWhatIsBelow) {
    RenderNode root = box({0, 0, 40, 40}, Color::white());
    RenderNode child = box({0, 0, 20, 20}, Color::red());
    child.alpha = 0.5;
    root.children.push_back(child);
    // A half-transparent colour in a half-transparent node: a quarter.
    RenderNode faint = box({20, 20, 20, 20}, Color::blue().withAlpha(0.5));
    faint.alpha = 0.5;
    root.children.push_back(faint);
    Image image = renderToImage(root, {40, 40}, 1);
    // Half red over white keeps red at 1 and leaves half of the white's green and blue.
    expectColorNear(image.pixelAt(10, 10), Color{1, 0.5, 0.5, 1});
    // The two halves multiply to 0.25, so white loses a quarter of its red and green and keeps its
    // blue.
    expectColorNear(image.pixelAt(30, 30), Color{0.75, 0.75, 1, 1});
    // A group's alpha applies once to the whole group, not to each overlapping child.
    RenderNode group;
    // Both children are opaque black and overlap fully. Blended as one group they leave 0.5 of the
    // white; with the alpha applied to each child only 0.25 would be left.
    group.frame = {0, 0, 40, 40};
    group.alpha = 0.5;
    group.children = {box({0, 0, 40, 40}, Color::black()), box({0, 0, 40, 40}, Color::black())};
    expectColorNear(renderToImage(group, {40, 40}, 1).pixelAt(20, 20), Color::fromWhite(0.5));
}

// Three boxes stand side by side, 10 pixels wide each, and are probed in their middles. They cover
// the hidden flag, zero alpha and a clear background colour.
TEST(RendererTest, HiddenAndTransparentNodesDrawNothing) {
    RenderNode root = box({0, 0, 30, 10}, Color::white());
    RenderNode hidden = box({0, 0, 10, 10}, Color::red());
    hidden.hidden = true;
    RenderNode invisible = box({10, 0, 10, 10}, Color::red());
    invisible.alpha = 0;
    RenderNode clearNode = box({20, 0, 10, 10}, Color::clear());
    root.children = {hidden, invisible, clearNode};
    Image image = renderToImage(root, {30, 10}, 1);
    for (int x : {5, 15, 25}) expectColorNear(image.pixelAt(x, 5), Color::white());
}

TEST(RendererTest, CornerRadiusRoundsAndClips) {
    RenderNode rounded = box({0, 0, 60, 60}, Color::red());
    rounded.cornerRadius = 20;
    Image image = renderToImage(rounded, {60, 60}, 1);
    // The top left arc is centred on (20, 20) with radius 20. The middle of pixel (1, 1) is about
    // 26 away from it, so it lies outside the shape.
    expectColorNear(image.pixelAt(1, 1), Color::white());
    expectColorNear(image.pixelAt(58, 58), Color::white());
    // The top edge is straight from x 20 to 40, so the red reaches the bounds here.
    expectColorNear(image.pixelAt(30, 1), Color::red());
    expectColorNear(image.pixelAt(30, 30), Color::red());

    // The parent has no background, so any colour in the corner comes from the child. A corner
    // radius alone must not cut children; that takes clipsToBounds.
    RenderNode parent;
    parent.frame = {0, 0, 60, 60};
    parent.cornerRadius = 20;
    parent.children.push_back(box({0, 0, 60, 60}, Color::blue()));
    expectColorNear(renderToImage(parent, {60, 60}, 1).pixelAt(1, 1), Color::blue());  // no clipping
    parent.clipsToBounds = true;
    Image clipped = renderToImage(parent, {60, 60}, 1);
    expectColorNear(clipped.pixelAt(1, 1), Color::white());
    expectColorNear(clipped.pixelAt(30, 30), Color::blue());
    // Only the chosen corners are rounded.
    parent.roundedCorners = cornerTopLeft;
    Image one = renderToImage(parent, {60, 60}, 1);
    expectColorNear(one.pixelAt(1, 1), Color::white());
    // The top right corner is not in the mask, so the clip is square there and the child shows.
    expectColorNear(one.pixelAt(58, 1), Color::blue());
    // A child outside a clipping parent is cut away.
    RenderNode frameOnly;
    // The child spans 10 to 40 but the parent ends at 20, so 15 is kept and 25 is cut. With no
    // radius the clip is a plain rectangle.
    frameOnly.frame = {0, 0, 20, 20};
    frameOnly.clipsToBounds = true;
    frameOnly.children.push_back(box({10, 10, 30, 30}, Color::green()));
    Image cut = renderToImage(frameOnly, {60, 60}, 1);
    expectColorNear(cut.pixelAt(15, 15), Color::green());
    expectColorNear(cut.pixelAt(25, 25), Color::white());
}

// The frame spans 10 to 50, so a border of 4 covers pixels 10 to 13 and 46 to 49, and pixel 9
// stays free. The blue child fills the whole node; red at 11 shows that the border is drawn after
// it.
TEST(RendererTest, BorderLiesInsideTheBoundsAboveTheChildren) {
    RenderNode node = box({10, 10, 40, 40}, Color::white());
    node.borderWidth = 4;
    node.borderColor = Color::red();
    node.children.push_back(box({0, 0, 40, 40}, Color::blue()));
    Image image = renderToImage(node, {60, 60}, 1);
    expectColorNear(image.pixelAt(11, 30), Color::red());
    expectColorNear(image.pixelAt(48, 30), Color::red());
    expectColorNear(image.pixelAt(9, 30), Color::white());
    expectColorNear(image.pixelAt(30, 30), Color::blue());
}

TEST(RendererTest, TransformsApplyAroundTheCentreAndBoundsOriginScrolls) {
    RenderNode scaled = box({0, 0, 40, 40}, Color::red());
    // Halved around its centre (20, 20) the box covers 10 to 30. Scaled around its corner it would
    // cover 0 to 20 and turn the probe at (5, 5) red.
    scaled.transform = AffineTransform::scaling(0.5, 0.5);
    Image image = renderToImage(scaled, {40, 40}, 1);
    expectColorNear(image.pixelAt(5, 5), Color::white());
    expectColorNear(image.pixelAt(20, 20), Color::red());
    expectColorNear(image.pixelAt(11, 11), Color::red());

    RenderNode turned = box({0, 15, 40, 10}, Color::red());  // a flat bar turned upright
    // The bar's centre is (20, 20), so a quarter turn takes it from 40 × 10 to 10 × 40, covering x
    // 15 to 25 over the full height.
    turned.transform = AffineTransform::rotation(M_PI / 2);
    Image upright = renderToImage(turned, {40, 40}, 1);
    expectColorNear(upright.pixelAt(20, 2), Color::red());
    expectColorNear(upright.pixelAt(2, 20), Color::white());

    RenderNode scroller;
    scroller.frame = {0, 0, 40, 40};
    // An origin of 100 moves the green child from y 100 to the top and the red one to y -100, off
    // the surface.
    scroller.boundsOrigin = {0, 100};
    scroller.children = {box({0, 100, 40, 10}, Color::green()), box({0, 0, 40, 10}, Color::red())};
    Image scrolled = renderToImage(scroller, {40, 40}, 1);
    expectColorNear(scrolled.pixelAt(20, 5), Color::green());
}

TEST(RendererTest, ImageContentModes) {
    // 20 × 10: red left half, blue right half.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) rgba.insert(rgba.end(), {std::uint8_t(x < 10 ? 255 : 0), 0, std::uint8_t(x < 10 ? 0 : 255), 255});
    Image wide = Image::fromPixels(20, 10, std::move(rgba));
    struct Probe {
        int x, y;
        Color color;
    };
    // In the 40 × 40 node, fit gives 40 × 20 from y 10, and fill gives 80 × 40 from x -20 with the
    // colour change still at x 20. Centre keeps 20 × 10 and covers x 10 to 30, y 15 to 25. Top
    // left covers x 0 to 20, y 0 to 10, and bottom right x 20 to 40, y 30 to 40. The white probes
    // lie just outside these areas.
    struct Case {
        ContentMode mode;
        std::vector<Probe> probes;
    } cases[] = {
        {ContentMode::scaleToFill, {{5, 5, Color::red()}, {35, 35, Color::blue()}}},
        {ContentMode::scaleAspectFit, {{5, 5, Color::white()}, {5, 20, Color::red()}, {35, 20, Color::blue()}}},
        {ContentMode::scaleAspectFill, {{2, 2, Color::red()}, {38, 38, Color::blue()}}},
        {ContentMode::center, {{5, 5, Color::white()}, {12, 20, Color::red()}, {28, 20, Color::blue()}}},
        {ContentMode::topLeft, {{2, 2, Color::red()}, {15, 2, Color::blue()}, {2, 15, Color::white()}}},
        {ContentMode::bottomRight, {{38, 38, Color::blue()}, {22, 38, Color::red()}, {2, 2, Color::white()}}},
    };
    for (const auto& c : cases) {
        // Adds the mode's number to a failure, since all cases share the same checks.
        SCOPED_TRACE(static_cast<int>(c.mode));
        RenderNode node;
        node.frame = {0, 0, 40, 40};
        // Without a rect of its own the image is placed in the node's bounds.
        node.images.push_back(RenderImage{.image = wide, .contentMode = c.mode});
        Image out = renderToImage(node, {40, 40}, 1);
        for (const Probe& p : c.probes) expectColorNear(out.pixelAt(p.x, p.y), p.color, 0.05);
    }
}

// The picture is black throughout, opaque in the left five columns and transparent in the right
// five. The tint must replace the black but keep the alpha, so the right half shows the white
// background.
TEST(RendererTest, TintedImageKeepsItsShape) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) rgba.insert(rgba.end(), {0, 0, 0, std::uint8_t(x < 5 ? 255 : 0)});
    RenderNode node;
    node.frame = {0, 0, 10, 10};
    node.images.push_back(RenderImage{.image = Image::fromPixels(10, 10, std::move(rgba)), .tint = Color::green()});
    Image out = renderToImage(node, {10, 10}, 1);
    expectColorNear(out.pixelAt(2, 5), Color::green());
    expectColorNear(out.pixelAt(8, 5), Color::white());
}

TEST(RendererTest, ChineseTextShowsGlyphsNotBoxes) {
    const std::string chinese = "你好世界今天";
    RenderNode node = label(chinese, {10, 10, 200, 40});
    Image shot = renderToImage(node, {220, 60}, 2);
    // The label's points 10 to 210 by 10 to 50, doubled for scale 2.
    Rect textArea{20, 20, 400, 80};  // pixels
    int inked = darkPixels(shot, textArea);
    // A low floor for an area of 32000 pixels, as the amount of ink varies with the font.
    EXPECT_GT(inked, 300);
    // The label begins at row 20; stopping at 18 leaves two rows of slack.
    EXPECT_EQ(darkPixels(shot, Rect{0, 0, 440, 18}), 0);  // nothing above the label

    TextRequest request = node.text->request;
    EXPECT_EQ(TextLayout(request, {200, 40}).unknownGlyphCount(), 0);
    // Code points no font has draw as boxes; the Chinese rendering must not look like them.
    std::string unassigned;
    for (int i = 0; i < 6; ++i) unassigned += "\xF3\xB0\x80\x80";  // U+F0000, private use plane
    Image boxes = renderToImage(label(unassigned, {10, 10, 200, 40}), {220, 60}, 2);
    // Checks the premise first: if some font had this code point, the picture would hold no boxes
    // and the comparison below would prove nothing, so the test stops here.
    ASSERT_GT(TextLayout(label(unassigned, {10, 10, 200, 40}).text->request, {200, 40}).unknownGlyphCount(), 0);
    // Counts pixels that are dark in one picture and light in the other. Both labels have the same
    // frame, size and scale, so a real difference in shape is needed to pass.
    int differing = 0;
    for (int y = 20; y < 100; ++y)
        for (int x = 20; x < 420; ++x)
            if (std::abs(shot.pixelAt(x, y).r - boxes.pixelAt(x, y).r) > 0.5) ++differing;
    EXPECT_GT(differing, 200);
}

// Text drawn in the label's black, or an empty box in its place, has equal red and blue and would
// count nothing. Only a glyph with colours of its own passes.
TEST(RendererTest, EmojiDrawInColour) {
    Image shot = renderToImage(label("😀", {0, 0, 40, 40}, 30), {40, 40}, 1);
    int coloured = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            Color c = shot.pixelAt(x, y);
            if (c.r - c.b > 0.3) ++coloured;  // the face is yellow
        }
    EXPECT_GT(coloured, 50);
}

// The box is 100 high and the font 20, so centred text stays near row 50: rows 0 to 29 must be
// empty and rows 35 to 64 hold the ink. Without centring the ink moves into the top rows.
TEST(RendererTest, TextIsCentredVerticallyInLabels) {
    RenderNode node = label("Hello", {0, 0, 200, 100});
    Image centred = renderToImage(node, {200, 100}, 1);
    EXPECT_EQ(darkPixels(centred, Rect{0, 0, 200, 30}), 0);
    EXPECT_GT(darkPixels(centred, Rect{0, 35, 200, 30}), 20);
    node.text->centerVertically = false;
    Image top = renderToImage(node, {200, 100}, 1);
    EXPECT_GT(darkPixels(top, Rect{0, 0, 200, 30}), 20);
}

TEST(RendererTest, OutlinedTextHasItsOutlineAroundAndUnderTheGlyphs) {
    // Black glyphs on a blue ground: the outline is the only white there can be.
    RenderNode ground = box({0, 0, 200, 60}, Color{0, 0, 1, 1});
    ground.children.push_back(label("童言", {0, 0, 200, 60}, 30));
    auto count = [](const Image& image, auto matches) {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if (matches(image.pixelAt(x, y))) ++n;
        return n;
    };
    // The blue ground has full blue and no red. White is therefore told apart by its red and black
    // by its missing blue, and the ground matches neither.
    auto whitePixels = [&](const Image& image) { return count(image, [](Color c) { return c.r > 0.9 && c.b > 0.9; }); };
    auto blackPixels = [&](const Image& image) { return count(image, [](Color c) { return c.r < 0.2 && c.b < 0.2; }); };
    const Image plain = renderToImage(ground, {200, 60}, 1);
    // Only the outline changes between the two pictures, so any white comes from it.
    ground.children[0].text->outline = TextOutline{Color::white(), 2};
    const Image outlined = renderToImage(ground, {200, 60}, 1);
    EXPECT_EQ(whitePixels(plain), 0);
    EXPECT_GT(whitePixels(outlined), 100);
    // The glyphs are drawn over their outline, as dark as without it.
    EXPECT_GT(blackPixels(plain), 100);
    // An outline drawn over the glyphs would eat into their strokes and lower this count. Half
    // leaves room for changes along the edges.
    EXPECT_GT(blackPixels(outlined), blackPixels(plain) / 2);
}

TEST(RendererTest, ShadowFallsAtItsOffsetAndBlurs) {
    RenderNode root = box({0, 0, 60, 60}, Color::white());
    RenderNode card = box({10, 10, 30, 30}, Color::white());
    // The card covers 10 to 40, and its shadow, 6 lower, covers rows 16 to 45. Only rows 40 to 45
    // show below the card, which hides the rest.
    card.shadow = Shadow{.color = Color::black(), .offset = {0, 6}, .radius = 0, .opacity = 1};
    root.children.push_back(card);
    Image sharp = renderToImage(root, {60, 60}, 1);
    expectColorNear(sharp.pixelAt(25, 43), Color::black());
    expectColorNear(sharp.pixelAt(25, 25), Color::white());
    expectColorNear(sharp.pixelAt(25, 5), Color::white());

    // At scale 1 a radius of 6 gives three passes of radius 2, so the shadow's lower edge at 46
    // fades over about 6 pixels each way. Row 42 lies inside that edge and row 50 outside it, both
    // within the fade.
    root.children[0].shadow.radius = 6;
    Image soft = renderToImage(root, {60, 60}, 1);
    double inner = soft.pixelAt(25, 42).r;
    double outer = soft.pixelAt(25, 50).r;
    EXPECT_LT(inner, outer);  // darker close to the card, fading outwards
    EXPECT_GT(inner, 0.05);   // and no longer solid
    EXPECT_LT(outer, 0.999);

    // A clipping node draws no shadow, so the spot that was black shows the white root again.
    root.children[0].clipsToBounds = true;
    expectColorNear(renderToImage(root, {60, 60}, 1).pixelAt(25, 43), Color::white());
}

// The middle row and column are blue and the four 4 × 4 corners red. Caps of 4 leave one pixel in
// the middle to stretch.
TEST(RendererTest, StretchableImageFillsTheNodeAsNineSlices) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            bool middle = x == 4 || y == 4;
            rgba.insert(rgba.end(), {std::uint8_t(middle ? 0 : 255), 0, std::uint8_t(middle ? 255 : 0), 255});
        }
    RenderNode node;
    node.frame = {0, 0, 50, 30};
    // The centre mode must have no effect here: a plain image would sit as 9 × 9 in the middle and
    // leave the corners white.
    node.images.push_back(RenderImage{.image = Image::fromPixels(9, 9, std::move(rgba)).stretchable(4, 4),
                                      .contentMode = ContentMode::center});
    Image out = renderToImage(node, {50, 30}, 2);
    expectColorNear(out.pixelAt(2, 2), Color::red(), 0.05);       // corners keep their points: 4 pt = 8 px
    expectColorNear(out.pixelAt(97, 57), Color::red(), 0.05);
    // The surface is 100 × 60 pixels, so this is its centre. The next probe, in the top edge
    // between the corners, shows that the edge slices stretch as well.
    expectColorNear(out.pixelAt(50, 30), Color::blue(), 0.05);
    expectColorNear(out.pixelAt(50, 3), Color::blue(), 0.05);
}

TEST(RendererTest, WritesPng) {
    std::string path = ::testing::TempDir() + "/renderer_shot.png";
    Image image = renderToImage(box({0, 0, 10, 10}, Color::fromRGBHex(0x2DC80E)), {10, 10}, 1);
    // Stops the test on failure, since there would be no file to read back.
    ASSERT_TRUE(image.writePng(path));
    Image back = Image::fromFile(path);
    ASSERT_EQ(back.pixelWidth(), 10);
    // The tolerance is smaller than one step of 255, so the colour must survive the round trip to
    // the exact byte.
    expectColorNear(back.pixelAt(5, 5), Color::fromRGBHex(0x2DC80E), 0.002);
    // A folder that does not exist and an empty image both have to be reported as false.
    EXPECT_FALSE(image.writePng("/nonexistent-folder/x.png"));
    EXPECT_FALSE(Image().writePng(path));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace platform
