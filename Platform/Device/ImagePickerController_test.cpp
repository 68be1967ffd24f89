/*
 * Drives the picker's screen by taps and checks the answer that reaches the completion. The
 * fixture fills a photo folder, resets the shared library and picker, and shows an empty host
 * controller; present puts the picker over it and stores the answer in result. The tests cover
 * choosing, denial, cancelling, the cropper with its injected answers, the camera, and a screen
 * left open at program exit. PhotoLibrary and ImagePicker are shared by the whole program, so each
 * fixture test starts and ends by resetting them.
 */
#include "Platform/Device/ImagePickerController.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ImageCropper.h"
#include "Platform/UI/PlatformTexts.h"
#include "Platform/UI/UIDriver.h"

namespace platform {
namespace {

class ImagePickerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string folder = root.path() + "/photos";
        // A true value here means an error, hence the inverted check.
        ASSERT_FALSE(files::createDirectories(folder));
        // Different widths, 40 and 30 pixels, let a test tell from the answer which picture was
        // chosen: a.png is "photo 1" and b.png is "photo 2".
        ASSERT_TRUE(Image::filled({40, 20}, Color{1, 0, 0, 1}).writePng(folder + "/a.png"));
        ASSERT_TRUE(Image::filled({30, 30}, Color{0, 0, 1, 1}).writePng(folder + "/b.png"));
        PhotoLibrary::shared().reset();
        PhotoLibrary::shared().setFolder(folder);
        ImagePicker::shared().reset();
        host = std::make_shared<ViewController>();
        env.show(host);
    }
    void TearDown() override {
        // Lets pending UI work finish before the shared objects it may use are reset.
        env.driver().settle();
        PhotoLibrary::shared().reset();
        ImagePicker::shared().reset();
    }
    // Presents the picker screen from the host; the completion dismisses it, as apps do.
    std::shared_ptr<ImagePickerController> present(ImagePicker::Request request) {
        // The answer is stored before the dismissal. The lambda holds the fixture by pointer, so
        // it must not be called after the test ends.
        auto picker = ImagePickerController::make(request, [this](const ImagePicker::Result& r) {
            result = r;
            host->dismissViewController(false);
        });
        // make gives no controller when the source is unavailable; the empty pointer then goes
        // back to the caller as the sign of it.
        if (picker) host->presentViewController(picker, false);
        env.driver().settle();
        return picker;
    }
    // Members are destroyed in reverse order: the result and the host go first, then the UI
    // environment, and the app root last.
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    std::shared_ptr<ViewController> host;
    std::optional<ImagePicker::Result> result;
};

TEST_F(ImagePickerScreenTest, TappingAThumbnailAnswersWithItsPicture) {
    ASSERT_TRUE(present({}));
    ASSERT_TRUE(env.driver().tap(env.driver().findByAccessibilityLabel("photo 2")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->originalImage.pixelWidth(), 30);
    EXPECT_FALSE(host->presentedViewController()) << "dismissed from the completion";
    EXPECT_FALSE(ImagePicker::shared().isPresented());
}

TEST_F(ImagePickerScreenTest, DeniedShowsANoticeAndCancelStillAnswers) {
    // Must come before present, since the choice between grid and notice is made when the view is
    // loaded.
    PhotoLibrary::shared().authorization = PhotoAuthorization::denied;
    ASSERT_TRUE(present({}));
    EXPECT_TRUE(env.driver().isTextShown(platformText(ImagePickerController::deniedText)));
    EXPECT_FALSE(env.driver().findByAccessibilityLabel("photo 1"));
    ASSERT_TRUE(env.driver().tapText(platformText("Cancel")));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->cancelled);
}

// The refusal comes from the shared picker before a controller exists, so there is nothing to put
// over the host.
TEST_F(ImagePickerScreenTest, NoScreenWithoutACamera) {
    ImagePicker::shared().cameraAvailable = false;
    ImagePicker::Request camera;
    camera.sourceType = ImagePicker::SourceType::camera;
    EXPECT_FALSE(present(camera));
    EXPECT_FALSE(host->presentedViewController());
}

// Editing: tapping a thumbnail puts the cropper over the picker and keeps the request open;
// "Choose" answers with the cut the cropper made.
TEST_F(ImagePickerScreenTest, EditingShowsTheCropperAndChooseAnswersItsCut) {
    ImagePicker::Request editing;
    editing.allowsEditing = true;
    auto picker = present(editing);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(env.driver().tap(env.driver().findByAccessibilityLabel("photo 1")));
    env.driver().wait(0.5);
    auto cropper = ImagePicker::shared().cropper();
    ASSERT_TRUE(cropper);
    EXPECT_EQ(picker->presentedViewController(), cropper) << "presented from the top-most controller";
    EXPECT_TRUE(env.driver().isTextShown(platformText("Choose")));
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(ImagePicker::shared().isPresented());
    EXPECT_FALSE(ImagePicker::shared().chooseAsset(1)) << "one answer while the cropper is up";

    ASSERT_TRUE(env.driver().tapText(platformText("Choose")));
    env.driver().wait(0.5);  // the cropper's own dismissal
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->cancelled);
    EXPECT_EQ(result->originalImage.pixelWidth(), 40);
    // The untouched cropper cuts the largest centred square: side 20 from the 40 by 20 picture, at
    // x = (40 - 20) / 2 = 10.
    EXPECT_EQ(result->cropRect, (Rect{10, 0, 20, 20}));
    EXPECT_EQ(result->editedImage.size(), Size(20, 20));
    EXPECT_EQ(result->mediaPath, root.path() + "/photos/a.png");
    EXPECT_FALSE(ImagePicker::shared().isPresented());
    EXPECT_FALSE(ImagePicker::shared().cropper());
    EXPECT_FALSE(host->presentedViewController()) << "cropper and picker both gone";
}

// The cropper's "Cancel", and the picker's cancel while the cropper is up, both cancel the pick.
TEST_F(ImagePickerScreenTest, CancellingTheCropperCancelsThePick) {
    ImagePicker::Request editing;
    editing.allowsEditing = true;
    for (bool fromScript : {false, true}) {
        SCOPED_TRACE(fromScript ? "picker cancel" : "cropper Cancel");
        // The first round leaves its answer here; without the reset the second round could pass on
        // it.
        result.reset();
        ASSERT_TRUE(present(editing));
        ASSERT_TRUE(env.driver().tap(env.driver().findByAccessibilityLabel("photo 2")));
        env.driver().wait(0.5);
        // This reference keeps the cropper alive past its dismissal, for the late answer at the
        // end of the round.
        auto cropper = ImagePicker::shared().cropper();
        ASSERT_TRUE(cropper);
        if (fromScript) ASSERT_TRUE(ImagePicker::shared().cancel());
        else ASSERT_TRUE(env.driver().tapText(platformText("Cancel"))) << "the cropper's, in front of the picker's";
        env.driver().wait(0.5);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->cancelled);
        EXPECT_TRUE(result->originalImage.isEmpty());
        EXPECT_TRUE(result->editedImage.isEmpty());
        EXPECT_FALSE(ImagePicker::shared().isPresented());
        EXPECT_FALSE(host->presentedViewController());
        cropper->choose();  // a late answer changes nothing
        env.driver().wait(0.5);
        EXPECT_TRUE(result->cancelled);
    }
}

// The camera has no screen: its cropper goes over whatever is on top.
TEST_F(ImagePickerScreenTest, TakingAPictureWithEditingShowsTheCropper) {
    auto& picker = ImagePicker::shared();
    picker.cameraImage = Image::filled({60, 90}, Color{0, 1, 0, 1});
    ImagePicker::Request camera;
    camera.sourceType = ImagePicker::SourceType::camera;
    camera.allowsEditing = true;
    // Presents on the shared picker directly, without a picker screen, so the completion has
    // nothing to dismiss and the cropper goes over the host.
    ASSERT_TRUE(picker.present(camera, [this](const ImagePicker::Result& r) { result = r; }));
    ASSERT_TRUE(picker.takePicture());
    env.driver().wait(0.5);
    ASSERT_TRUE(picker.cropper());
    EXPECT_EQ(host->presentedViewController(), picker.cropper());
    EXPECT_FALSE(picker.takePicture());
    ASSERT_TRUE(env.driver().tapText(platformText("Choose")));
    env.driver().wait(0.5);  // the cropper's own dismissal
    ASSERT_TRUE(result.has_value());
    // The 60 by 90 picture gives a square of side 60 at y = (90 - 60) / 2 = 15.
    EXPECT_EQ(result->cropRect, (Rect{0, 15, 60, 60}));
    EXPECT_EQ(result->editedImage.size(), Size(60, 60));
}

// The camera's screen shows the picture it takes and a shutter that takes it; a camera screen
// dismissed unanswered lets the next picker present.
TEST_F(ImagePickerScreenTest, TheCameraScreenTakesThePictureItShows) {
    auto& picker = ImagePicker::shared();
    picker.cameraImage = Image::filled({60, 90}, Color{0, 1, 0, 1});
    ImagePicker::Request camera;
    camera.sourceType = ImagePicker::SourceType::camera;
    auto screen = present(camera);
    ASSERT_TRUE(screen);
    env.driver().wait(0.5);
    auto finder = std::dynamic_pointer_cast<ImageView>(
        env.driver().find([](const View& v) { return dynamic_cast<const ImageView*>(&v) != nullptr; }));
    ASSERT_TRUE(finder);
    EXPECT_EQ(finder->image().size(), Size(60, 90));
    EXPECT_TRUE(env.driver().isTextShown(platformText("Take Photo")));
    ASSERT_TRUE(env.driver().tap(env.driver().findByAccessibilityLabel("shutter")));
    env.driver().wait(0.5);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->originalImage.size(), Size(60, 90));
    EXPECT_FALSE(host->presentedViewController());

    result.reset();
    screen = present(camera);
    host->dismissViewController(false);
    // Drops the test's own reference, so that the controller can be destroyed and its destructor
    // can abandon the request.
    screen.reset();
    env.driver().wait(0.5);
    EXPECT_FALSE(picker.isPresented()) << "the screen that went took its request along";
    ASSERT_TRUE(present({}));
    ASSERT_TRUE(env.driver().tap(env.driver().findByAccessibilityLabel("photo 1")));
    EXPECT_TRUE(result.has_value());
}

// Without editing, or with the cropper's answer injected, no cropper appears and the answer
// comes from the tap itself.
TEST_F(ImagePickerScreenTest, NoCropperWithoutEditingOrWithAnInjectedAnswer) {
    // cropRect and cropperCancels are the answers injected into the shared picker in place of a
    // cropper; cancelled and editedWidth are what the completion must then report.
    struct Case {
        const char* name;
        bool allowsEditing;
        std::optional<Rect> cropRect;
        bool cropperCancels;
        bool cancelled;
        int editedWidth;  // 0: no edited picture
    };
    const Case cases[] = {
        {"no editing", false, std::nullopt, false, false, 0},
        {"injected crop", true, Rect{0, 0, 5, 4}, false, false, 5},
        {"injected cancel", true, std::nullopt, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        result.reset();
        // Written for every row, even with an empty value, so that no injected answer of the
        // previous row carries over.
        ImagePicker::shared().cropRect = c.cropRect;
        ImagePicker::shared().cropperCancels = c.cropperCancels;
        ImagePicker::Request request;
        request.allowsEditing = c.allowsEditing;
        ASSERT_TRUE(present(request));
        ASSERT_TRUE(env.driver().tap(env.driver().findByAccessibilityLabel("photo 1")));
        EXPECT_FALSE(ImagePicker::shared().cropper());
        EXPECT_FALSE(env.driver().isTextShown(platformText("Choose")));
        env.driver().settle();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->cancelled, c.cancelled);
        EXPECT_EQ(result->editedImage.pixelWidth(), c.editedWidth);
        if (c.cropRect) {
            EXPECT_EQ(result->cropRect, *c.cropRect);
        }
        // A cancelled pick carries no original picture, while an answered one must have it.
        EXPECT_EQ(result->originalImage.isEmpty(), c.cancelled);
        EXPECT_FALSE(host->presentedViewController());
    }
}

// A picker screen still up when the program ends is torn down with the window, after statics
// made later than it: the shared picker it tells must still be there.
TEST(ImagePickerAtExit, AScreenStillUpWhenTheProgramEndsFindsThePickerAlive) {
    // This style starts the program afresh for the child, so no earlier test has already made the
    // shared picker there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Statics are destroyed in reverse order of construction, so the screen's destructor runs
    // after those of later statics and calls the shared picker then. Exit code 0 means that call
    // went through; 3 means that no screen was made. The captured 100-character string makes the
    // completion own heap memory, so a real allocation is involved in the teardown.
    EXPECT_EXIT(
        {
            static std::shared_ptr<ImagePickerController> stillUp;  // made before the shared picker
            stillUp = ImagePickerController::make({}, [held = std::string(100, 'x')](const ImagePicker::Result&) {});
            if (!stillUp) std::exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
