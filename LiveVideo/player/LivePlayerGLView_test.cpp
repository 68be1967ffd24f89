/*
 * Checks the view and its renderers by drawing plain-coloured frames and reading pixels back. The
 * fixture probes for a GL context, skips where there is none, and fixes the screen scale at 2, so
 * backing sizes are twice the view's points. Most cases use a view without a decoder, which takes
 * RGB; the YUV path needs a decoder opened on a media fixture, or a renderer driven directly in a
 * current context.
 */
#include "LiveVideo/player/LivePlayerGLView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "LiveVideo/player/LivePlayerDecoder.h"
#include "Platform/Media/GLContext.h"
#include "Testing/LivePeers/MediaFixtures.h"
#include "Platform/UI/Screen.h"

namespace {

using platform::Color;

// Fills each plane with one value and sizes chroma by halving each side first, the rule the YUV
// renderer checks against.
std::shared_ptr<LiveVideoFrameYUV> yuvFrame(std::uint64_t width, std::uint64_t height, std::uint8_t y,
                                            std::uint8_t u, std::uint8_t v) {
    auto frame = std::make_shared<LiveVideoFrameYUV>();
    frame->width = width;
    frame->height = height;
    frame->luma.assign(width * height, y);
    frame->chromaB.assign((width / 2) * (height / 2), u);
    frame->chromaR.assign((width / 2) * (height / 2), v);
    return frame;
}

std::shared_ptr<LiveVideoFrameRGB> rgbFrame(std::uint64_t width, std::uint64_t height, std::uint8_t r,
                                            std::uint8_t g, std::uint8_t b) {
    auto frame = std::make_shared<LiveVideoFrameRGB>();
    frame->width = width;
    frame->height = height;
    // Rows have no padding, so the pixel data comes to exactly width * height * 3 bytes.
    frame->linesize = width * 3;
    for (std::uint64_t i = 0; i < width * height; ++i) frame->rgb.insert(frame->rgb.end(), {r, g, b});
    return frame;
}

// Channels of a read-back pixel, 0..255.
struct Rgb {
    int r, g, b;
};
// Colour channels come back as fractions of 1; rounding instead of truncating keeps a value like
// 254.9999 from turning into 254.
Rgb pixel(const platform::Image& image, int x, int y) {
    const Color c = image.pixelAt(x, y);
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
}

class LivePlayerGLViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        // The context made here is only a probe and is dropped at once; each view creates its own.
        if (!platform::media::GLContext::create(&reason))
            GTEST_SKIP() << "no OpenGL ES 2 through EGL on this machine: " << reason;
        platform::Screen::main().configure({320, 568}, 2);
    }
    // The screen is shared by the whole process, so its configuration is undone for the tests that
    // follow.
    void TearDown() override { platform::Screen::main().reset(); }

    // Without a decoder the view takes RGB frames; the YUV renderer needs a decoder that can
    // deliver YUV, so these tests drive the renderers through views of both kinds.
    std::shared_ptr<LivePlayerGLView> rgbView(platform::Rect frame) {
        auto view = LivePlayerGLView::initWithFrame(frame, nullptr);
        // A fatal assertion can't be used in a function that returns a value, so this only records
        // the failure and each test asserts the view again before using it.
        EXPECT_TRUE(view);
        return view;
    }
};

TEST_F(LivePlayerGLViewTest, FirstRenderBeforeAnyFrameIsOpaqueBlack) {
    auto view = rgbView({0, 0, 16, 8});
    ASSERT_TRUE(view);
    view->render(nullptr);
    const auto image = view->readPixels();
    ASSERT_EQ(image.pixelWidth(), 32);
    ASSERT_EQ(image.pixelHeight(), 16);
    const Color c = image.pixelAt(5, 5);
    EXPECT_EQ(c.a, 1.0);
    EXPECT_EQ(pixel(image, 5, 5).r + pixel(image, 5, 5).g + pixel(image, 5, 5).b, 0);
}

TEST_F(LivePlayerGLViewTest, QuadKeepsTheAspectOfTheFrameBeingDrawn) {
    // x and y are the expected upper-right corner; the lower-left one must be its mirror image.
    struct Case {
        platform::ContentMode mode;
        float x, y;
    };
    // A 640 x 360 frame in a 640 x 480 backing.
    for (const Case& c : {Case{platform::ContentMode::scaleAspectFit, 1.0f, 0.75f},
                          Case{platform::ContentMode::scaleAspectFill, 640.0f / 480.0f, 1.0f}}) {
        auto view = rgbView({0, 0, 320, 240});
        ASSERT_TRUE(view);
        view->setContentMode(c.mode);
        EXPECT_EQ(view->backingWidth(), 640);
        EXPECT_EQ(view->backingHeight(), 480);
        view->render(rgbFrame(640, 360, 255, 0, 0));
        // Corners are stored as pairs, so v[0] and v[1] are the lower left, v[6] and v[7] the
        // upper right.
        const auto& v = view->vertices();
        EXPECT_FLOAT_EQ(v[6], c.x);
        EXPECT_FLOAT_EQ(v[7], c.y);
        EXPECT_FLOAT_EQ(v[0], -c.x);
        EXPECT_FLOAT_EQ(v[1], -c.y);
        if (c.mode == platform::ContentMode::scaleAspectFit) {
            const auto image = view->readPixels();
            // At y = 0.75 the picture covers 360 of 480 rows, from 60 to 420, so row 20 lies in
            // the bar and row 240 in the middle of the picture.
            const Rgb bar = pixel(image, 320, 20), picture = pixel(image, 320, 240);
            EXPECT_EQ(bar.r, 0) << "letterbox above the picture";
            EXPECT_EQ(picture.r, 255);
            EXPECT_EQ(picture.g, 0);
            EXPECT_EQ(view->image().pixelWidth(), 640) << "what was drawn is the view's picture";
        }
    }
}

TEST_F(LivePlayerGLViewTest, AViewMadeBeforeTheVideoSizeIsKnownStillDraws) {
    // The controller makes the view with the decoder's size, which is 0 x 0 until the first
    // picture: the view must still have a framebuffer and no division by a zero size.
    auto view = rgbView({0, 0, 0, 0});
    ASSERT_TRUE(view);
    // The backing is 1 x 1 here and neither a frame nor a decoder gives a size, so the quad falls
    // back to the full area.
    view->render(nullptr);
    for (const float corner : view->vertices()) EXPECT_TRUE(std::isfinite(corner));
    view->setFrame({0, 0, 100, 50});
    view->layoutSubviews();
    EXPECT_EQ(view->backingWidth(), 200) << "the renderbuffer follows the view";
    EXPECT_EQ(view->backingHeight(), 100);
    // A 4 x 2 frame has the same 2:1 shape as the 200 x 100 backing, so it fills it in either
    // content mode and the centre must be blue.
    view->render(rgbFrame(4, 2, 0, 0, 255));
    EXPECT_EQ(pixel(view->readPixels(), 100, 50).b, 255);
}

TEST_F(LivePlayerGLViewTest, FramesThatBreakTheirSizeAreNotDrawn) {
    auto view = rgbView({0, 0, 8, 8});
    ASSERT_TRUE(view);
    // A good green frame goes first, so a rejected red one can be told apart from a view that
    // never drew anything.
    view->render(rgbFrame(4, 4, 0, 255, 0));
    auto broken = rgbFrame(4, 4, 255, 0, 0);
    // That leaves 36 bytes where 4 x 4 pixels need 48.
    broken->rgb.resize(4 * 3 * 3);  // three rows for a height of four
    view->render(broken);
    const Rgb shown = pixel(view->readPixels(), 8, 8);
    EXPECT_EQ(shown.g, 255) << "the last good frame stays";
    EXPECT_EQ(shown.r, 0);
    view->render(yuvFrame(4, 4, 255, 128, 128));  // the wrong kind for this renderer
    EXPECT_EQ(pixel(view->readPixels(), 8, 8).g, 255);
}

TEST_F(LivePlayerGLViewTest, YuvFramesAreConvertedInTheShader) {
    if (!livepeers::ffmpegAvailable()) GTEST_SKIP() << "/usr/bin/ffmpeg is missing (package ffmpeg)";
    auto decoder = std::make_shared<LivePlayerDecoder>();
    // The file serves only to get a decoder that accepts format 1; the frames drawn below are made
    // by hand.
    ASSERT_TRUE(decoder->openFile(livepeers::mediaFixturePath(livepeers::MediaFixture::mp4), nullptr));
    auto view = LivePlayerGLView::initWithFrame({0, 0, 8, 8}, decoder);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->usesYUV()) << "a 4:2:0 decoder delivers YUV frames";
    struct Case {
        std::uint8_t y, u, v;
        int r, g, b;
    };
    // Full-range BT.601 without luma expansion: (1, .5, .5) is white, (0, .5, .5) black,
    // and a strong red from v alone.
    for (const Case& c : {Case{255, 128, 128, 255, 255, 255}, Case{0, 128, 128, 0, 0, 0},
                          Case{76, 85, 255, 255, 0, 1}}) {
        view->render(yuvFrame(4, 4, c.y, c.u, c.v));
        const Rgb shown = pixel(view->readPixels(), 8, 8);
        // The tolerance covers 128 / 255 being slightly more than 0.5, which shifts neutral chroma
        // by up to about one step.
        EXPECT_NEAR(shown.r, c.r, 2) << int(c.y);
        EXPECT_NEAR(shown.g, c.g, 2) << int(c.y);
        EXPECT_NEAR(shown.b, c.b, 2) << int(c.y);
    }
}

TEST(LivePlayerGLRendererYUV, ShaderAndPlaneSizes) {
    std::string reason;
    auto context = platform::media::GLContext::create(&reason);
    if (!context) GTEST_SKIP() << "no OpenGL ES 2 through EGL on this machine: " << reason;
    // The renderer is used without a view here, so the test itself has to make a context current
    // before any GL call.
    ASSERT_TRUE(context->makeCurrent());
    LivePlayerGLRenderer_YUV renderer;
    EXPECT_FALSE(renderer.isValid());
    EXPECT_FALSE(renderer.prepareRender());
    EXPECT_NE(std::string(renderer.fragmentShader()).find("1.402"), std::string::npos);
    // Odd sizes: chroma is (w / 2) x (h / 2), here 320 x 60 for 641 x 121.
    EXPECT_TRUE(renderer.setFrame(*yuvFrame(641, 121, 16, 128, 128)));
    EXPECT_TRUE(renderer.isValid());
    auto quarter = yuvFrame(641, 121, 16, 128, 128);
    // A quarter of the total is 77561 / 4 = 19390 bytes, more than the 19200 the halved sides
    // give, so the frame must be refused.
    quarter->chromaB.resize(641 * 121 / 4);
    quarter->chromaR.resize(641 * 121 / 4);
    EXPECT_FALSE(renderer.setFrame(*quarter));
    EXPECT_FALSE(renderer.setFrame(*rgbFrame(4, 4, 1, 2, 3)));
    platform::media::GLContext::clearCurrent();
}

}  // namespace
