#include "Platform/UI/ImageCropper.h"

#include <gtest/gtest.h>

#include "Platform/UI/Controls.h"
#include "Platform/UI/PlatformTexts.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"

namespace platform {
namespace {

// 400 × 300 points: red on the left half, blue on the right.
Image halves() {
    std::vector<std::uint8_t> px(400 * 300 * 4);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* p = &px[(y * 400 + x) * 4];
            p[0] = x < 200 ? 255 : 0;
            p[2] = x < 200 ? 0 : 255;
            p[3] = 255;
        }
    return Image::fromPixels(400, 300, std::move(px), 1);
}

class CropperFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::make_shared<ViewController>();
        env.show(root);
        cropper = std::make_shared<ImageCropperViewController>(halves(), [this](const ImageCropperViewController::Result& r) {
            results.push_back(r);
        });
        root->presentViewController(cropper, false);
        env.driver().settle();
    }
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<ImageCropperViewController> cropper;
    std::vector<ImageCropperViewController::Result> results;
};

// The picture first fills the square frame, centred; "Choose" answers that square cut out of
// it, once, after the cropper has gone.
TEST_F(CropperFixture, ChooseAnswersTheCentredSquareAfterDismissal) {
    EXPECT_EQ(cropper->cropFrame(), Rect(0, 94, 320, 320));
    EXPECT_TRUE(env.driver().isTextShown(platformText("Cancel")));
    EXPECT_TRUE(env.driver().tapText(platformText("Choose")));
    env.driver().wait(0.5);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].cancelled);
    EXPECT_NEAR(results[0].cropRect.x(), 50, 0.01);
    EXPECT_NEAR(results[0].cropRect.y(), 0, 0.01);
    EXPECT_NEAR(results[0].cropRect.width(), 300, 0.01);
    EXPECT_NEAR(results[0].cropRect.height(), 300, 0.01);
    EXPECT_EQ(results[0].image.size(), Size(300, 300));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    cropper->choose();
    cropper->cancel();
    EXPECT_EQ(results.size(), 1u);
}

// Panning moves the picture under the frame but never off it; pinching zooms in about the
// fingers, and the answer is the smaller part under the frame.
TEST_F(CropperFixture, PanAndPinchChangeTheCropWithinThePicture) {
    env.driver().scroll(cropper->scrollView(), {500, 500});  // far past the bottom-right
    Rect r = cropper->currentCropRect();
    EXPECT_NEAR(r.x(), 100, 0.01);
    EXPECT_NEAR(r.y(), 0, 0.01);
    EXPECT_NEAR(r.width(), 300, 0.01);

    env.driver().pinch(cropper->scrollView(), 2.0);
    EXPECT_DOUBLE_EQ(cropper->scrollView()->zoomScale(), 2.0);
    r = cropper->currentCropRect();
    EXPECT_NEAR(r.width(), 150, 0.01);
    EXPECT_NEAR(r.height(), 150, 0.01);
    // The picture point under the fingers stayed under them (within their wobble).
    EXPECT_NEAR(r.x(), 175, 3);
    EXPECT_NEAR(r.y(), 89, 3);

    env.driver().tapText(platformText("Choose"));
    env.driver().wait(0.5);
    ASSERT_EQ(results.size(), 1u);
    const Image& cut = results[0].image;
    ASSERT_EQ(cut.pixelWidth(), 150);
    // Red left of the picture's middle, blue right of it.
    EXPECT_EQ(cut.pixelAt(0, 75), Color::red());
    EXPECT_EQ(cut.pixelAt(149, 75), Color::blue());
}

TEST_F(CropperFixture, CancelAnswersCancelledOnce) {
    EXPECT_TRUE(env.driver().tapText(platformText("Cancel")));
    env.driver().wait(0.5);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].cancelled);
    EXPECT_TRUE(results[0].image.isEmpty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A given shape puts the frame where it says and stops the zoom at its limit; the answer is
// still the part under that frame.
TEST(CropperShape, TheGivenFrameAndZoomLimitHold) {
    ScopedUITestEnvironment env;
    auto root = std::make_shared<ViewController>();
    env.show(root);
    std::vector<ImageCropperViewController::Result> results;
    auto cropper = std::make_shared<ImageCropperViewController>(
        halves(), [&](const ImageCropperViewController::Result& r) { results.push_back(r); },
        ImageCropperViewController::Shape{.cropFrame = Rect{0, 100, 320, 320}, .maximumZoom = 3});
    root->presentViewController(cropper, false);
    env.driver().settle();
    EXPECT_EQ(cropper->cropFrame(), Rect(0, 100, 320, 320));
    env.driver().pinch(cropper->scrollView(), 5.0);
    EXPECT_DOUBLE_EQ(cropper->scrollView()->zoomScale(), 3.0);
    EXPECT_NEAR(cropper->currentCropRect().width(), 100, 0.01);
    EXPECT_TRUE(env.driver().tapText(platformText("Choose")));
    env.driver().wait(0.5);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].image.size(), Size(100, 100));
}

}  // namespace
}  // namespace platform
