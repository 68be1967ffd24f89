#include "Platform/Device/ImagePickerController.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/UI/UIDriver.h"

namespace platform {
namespace {

class ImagePickerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string folder = root.path() + "/photos";
        ASSERT_FALSE(files::createDirectories(folder));
        ASSERT_TRUE(Image::filled({40, 20}, Color{1, 0, 0, 1}).writePng(folder + "/a.png"));
        ASSERT_TRUE(Image::filled({30, 30}, Color{0, 0, 1, 1}).writePng(folder + "/b.png"));
        PhotoLibrary::shared().reset();
        PhotoLibrary::shared().setFolder(folder);
        ImagePicker::shared().reset();
        host = std::make_shared<ViewController>();
        env.show(host);
    }
    void TearDown() override {
        env.driver().settle();
        PhotoLibrary::shared().reset();
        ImagePicker::shared().reset();
    }
    // Presents the picker screen from the host; the completion dismisses it, as apps do.
    std::shared_ptr<ImagePickerController> present(ImagePicker::Request request) {
        auto picker = ImagePickerController::make(request, [this](const ImagePicker::Result& r) {
            result = r;
            host->dismissViewController(false);
        });
        if (picker) host->presentViewController(picker, false);
        env.driver().settle();
        return picker;
    }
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
    PhotoLibrary::shared().authorization = PhotoAuthorization::denied;
    ASSERT_TRUE(present({}));
    EXPECT_TRUE(env.driver().isTextShown(ImagePickerController::deniedText));
    EXPECT_FALSE(env.driver().findByAccessibilityLabel("photo 1"));
    ASSERT_TRUE(env.driver().tapText("Cancel"));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->cancelled);
}

TEST_F(ImagePickerScreenTest, NoScreenWithoutACamera) {
    ImagePicker::shared().cameraAvailable = false;
    ImagePicker::Request camera;
    camera.sourceType = ImagePicker::SourceType::camera;
    EXPECT_FALSE(present(camera));
    EXPECT_FALSE(host->presentedViewController());
}

}  // namespace
}  // namespace platform
