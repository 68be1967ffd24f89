/*
 * Drives the sheet and the picker as a user would and checks what reaches the callback. `choose`
 * opens the sheet, clicks a button and waits; a test then lets the shared `ImagePicker` cancel or
 * take a picture and waits again, because the answer comes after the picker's animated dismissal.
 * The callback gathers what it gets in `answers`, together with whether the picker had gone by
 * then.
 */
#include "App/Kit/PictureChoice.h"

#include <gtest/gtest.h>

#include "Platform/Device/ImagePickerController.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/ViewController.h"

using namespace platform;

namespace {

using Source = ImagePicker::SourceType;

class PictureChoiceTest : public ::testing::Test {
protected:
    struct Answer {
        ImagePicker::Result result;
        bool fromCamera;
        bool pickerGone;  // whether the picker had been dismissed when the answer came
    };

    // `ImagePicker::shared()` outlives a single test, so it is reset before and after; the screen
    // is shown first because the pickers are presented over it.
    void SetUp() override {
        ImagePicker::shared().reset();
        ImagePicker::shared().cameraImage = Image::filled({40, 30}, Color::green());
        ImagePicker::shared().cropRect = Rect{0, 0, 30, 30};
        env.show(screen);
    }
    void TearDown() override { ImagePicker::shared().reset(); }

    // Opens the sheet, checks its buttons and clicks one.
    void choose(int button, appkit::PictureSources sources = {}) {
        auto sheet = appkit::choosePicture(*screen, std::move(sources),
                                           [this](const ImagePicker::Result& result, bool fromCamera) {
                                               // `pickerGone` is read inside the callback, since
                                               // looking after the wait could not tell whether the
                                               // dismissal came first.
                                               answers.push_back({result, fromCamera, !screen->presentedViewController()});
                                           });
        // A failed ASSERT leaves `choose` but not the test that called it.
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title, "");
        ASSERT_EQ(sheet->numberOfButtons(), 3u);
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "拍照");
        EXPECT_EQ(sheet->buttonTitleAtIndex(1), "相册");
        EXPECT_EQ(sheet->buttonTitleAtIndex(2), "取消");
        sheet->clickButton(button);
        env.driver().wait(0.5);
    }

    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> screen = std::make_shared<ViewController>();
    std::vector<Answer> answers;
};

TEST_F(PictureChoiceTest, EachButtonPresentsItsSourcesPickerAndTheAnswerComesOnceItHasGone) {
    struct Case {
        int button;
        Source source;
        bool editing, videos;
    };
    for (const auto& c : {Case{0, Source::camera, true, false}, Case{1, Source::photoLibrary, false, true}}) {
        SCOPED_TRACE(c.button);
        // Both cases share one fixture, so the camera's answer is dropped before the library's
        // turn.
        answers.clear();
        choose(c.button);
        ASSERT_TRUE(std::dynamic_pointer_cast<ImagePickerController>(screen->presentedViewController()));
        const auto request = ImagePicker::shared().presentedRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->sourceType, c.source);
        // The defaults of `PictureSources` arrive here: editing for the camera, videos for the
        // library.
        EXPECT_EQ(request->allowsEditing, c.editing);
        EXPECT_EQ(request->allowsVideos, c.videos);
        ASSERT_TRUE(ImagePicker::shared().cancel());
        env.driver().wait(1);
        ASSERT_EQ(answers.size(), 1u) << "a cancellation is handed on too";
        EXPECT_TRUE(answers[0].result.cancelled);
        EXPECT_EQ(answers[0].fromCamera, c.source == Source::camera);
        EXPECT_TRUE(answers[0].pickerGone);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

TEST_F(PictureChoiceTest, TheCamerasPictureArrivesWithItsSource) {
    choose(0);
    ASSERT_TRUE(ImagePicker::shared().takePicture());
    env.driver().wait(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].result.cancelled);
    EXPECT_FALSE(answers[0].result.originalImage.isEmpty());
    EXPECT_TRUE(answers[0].fromCamera);
    EXPECT_TRUE(answers[0].pickerGone);
}

TEST_F(PictureChoiceTest, CancelAMissingCameraOrALeftOutSourcePresentNothing) {
    choose(2);
    // The click reaches `presentPicker`, which finds the source unavailable and returns. The
    // camera is switched on again so that the last step depends on the left-out request alone.
    ImagePicker::shared().cameraAvailable = false;
    choose(0);
    ImagePicker::shared().cameraAvailable = true;
    choose(1, {.library = std::nullopt});
    EXPECT_TRUE(ImagePicker::shared().presentations().empty());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Cancelling the sheet differs from cancelling the picker: no cancelled result is handed on.
    EXPECT_TRUE(answers.empty());
}

}  // namespace
