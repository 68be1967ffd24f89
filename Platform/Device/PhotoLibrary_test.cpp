#include "Platform/Device/PhotoLibrary.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"

namespace platform {
namespace {

// A library folder: two pictures and a film at the top, one picture in the album "Class".
class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = root.path() + "/photos";
        ASSERT_FALSE(files::createDirectories(folder + "/Class"));
        ASSERT_TRUE(Image::filled({40, 20}, Color{1, 0, 0, 1}).writePng(folder + "/a.png"));
        ASSERT_TRUE(Image::filled({30, 30}, Color{0, 0, 1, 1}).writeJpeg(folder + "/b.JPG", 0.9));
        ASSERT_FALSE(files::writeFileAtomically(folder + "/c.mp4", "film"));
        ASSERT_FALSE(files::writeFileAtomically(folder + "/notes.txt", "text"));
        ASSERT_TRUE(Image::filled({10, 10}, Color{0, 1, 0, 1}).writePng(folder + "/Class/d.png"));
        PhotoLibrary::shared().reset();
        PhotoLibrary::shared().setFolder(folder);
        ImagePicker::shared().reset();
    }
    void TearDown() override {
        RunLoop::main().drain();
        PhotoLibrary::shared().reset();
        ImagePicker::shared().reset();
    }
    // Presents, answers with `answer`, and returns what the completion got.
    ImagePicker::Result pick(ImagePicker::Request request, const std::function<bool(ImagePicker&)>& answer) {
        auto& picker = ImagePicker::shared();
        std::optional<ImagePicker::Result> got;
        EXPECT_TRUE(picker.present(request, [&](const ImagePicker::Result& r) { got = r; }));
        EXPECT_TRUE(answer(picker));
        EXPECT_FALSE(got.has_value()) << "the completion runs on the main queue, not inside the answer";
        RunLoop::main().drain();
        EXPECT_TRUE(got.has_value());
        return got.value_or(ImagePicker::Result{});
    }
    ScopedAppRoot root;
    std::string folder;
};

TEST_F(PhotoLibraryTest, AlbumsComeFromTheFolderAndItsSubfolders) {
    PhotoError error;
    auto groups = PhotoLibrary::shared().groups(&error);
    EXPECT_EQ(error, PhotoError::none);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "photos");
    ASSERT_EQ(groups[0].assets.size(), 3u);  // the text file is not an asset
    EXPECT_TRUE(groups[0].assets[2].isVideo);
    EXPECT_EQ(groups[1].name, "Class");
    EXPECT_EQ(PhotoLibrary::shared().assets(true).size(), 3u);
    EXPECT_EQ(PhotoLibrary::shared().assets(false).size(), 4u);

    auto thumb = PhotoLibrary::shared().thumbnail(groups[0].assets[0], {10, 10});
    EXPECT_EQ(thumb.size().width, 10);
    EXPECT_EQ(thumb.size().height, 10);
    EXPECT_TRUE(PhotoLibrary::shared().image(groups[0].assets[2]).isEmpty());
}

TEST_F(PhotoLibraryTest, DeniedAccessGivesNothingAndSaysWhy) {
    PhotoLibrary::shared().authorization = PhotoAuthorization::denied;
    PhotoError error;
    EXPECT_TRUE(PhotoLibrary::shared().groups(&error).empty());
    EXPECT_EQ(error, PhotoError::denied);
    EXPECT_FALSE(PhotoLibrary::shared().saveImage(Image::filled({4, 4}, Color{1, 1, 1, 1}), &error));
    EXPECT_EQ(error, PhotoError::denied);

    // The picker still opens; choosing fails with the reason and no picture.
    auto r = pick({}, [](ImagePicker& p) { return p.chooseAsset(0); });
    EXPECT_EQ(r.error, PhotoError::denied);
    EXPECT_TRUE(r.originalImage.isEmpty());
}

TEST_F(PhotoLibraryTest, SavingAddsNumberedPicturesToTheSavedAlbum) {
    auto& library = PhotoLibrary::shared();
    auto first = library.saveImage(Image::filled({8, 8}, Color{1, 1, 1, 1}));
    auto second = library.saveImage(Image::filled({8, 8}, Color{0, 0, 0, 1}));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(library.savedPaths().size(), 2u);
    EXPECT_EQ(Image::fromFile(second->path).pixelWidth(), 8);
    EXPECT_EQ(library.groups().back().name, "Saved");
    PhotoError error;
    EXPECT_FALSE(library.saveImage(Image(), &error));
    EXPECT_EQ(error, PhotoError::unreadable);
}

TEST_F(PhotoLibraryTest, PickerAnswersWithPictureCropFilmOrCancel) {
    // Photos only: index 2 is the picture of the album "Class", the film is skipped.
    auto r = pick({}, [](ImagePicker& p) { return p.chooseAsset(2); });
    EXPECT_EQ(r.originalImage.pixelWidth(), 10);
    EXPECT_TRUE(r.editedImage.isEmpty());

    // Editing with no window to show the cropper on: the centred square of a 40 × 20 picture.
    ImagePicker::Request editing;
    editing.allowsEditing = true;
    r = pick(editing, [](ImagePicker& p) { return p.chooseAsset(0); });
    EXPECT_EQ(r.cropRect, (Rect{10, 0, 20, 20}));
    EXPECT_EQ(r.editedImage.pixelWidth(), 20);
    EXPECT_EQ(r.originalImage.pixelWidth(), 40);

    // An injected crop, and a cropper that cancels.
    ImagePicker::shared().cropRect = Rect{0, 0, 5, 5};
    r = pick(editing, [](ImagePicker& p) { return p.chooseAsset(0); });
    EXPECT_EQ(r.editedImage.pixelWidth(), 5);
    ImagePicker::shared().cropperCancels = true;
    r = pick(editing, [](ImagePicker& p) { return p.chooseAsset(0); });
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.editedImage.isEmpty());
    ImagePicker::shared().cropperCancels = false;

    // With films: the film gives no picture.
    ImagePicker::Request films;
    films.allowsVideos = true;
    r = pick(films, [](ImagePicker& p) { return p.chooseAsset(2); });
    EXPECT_TRUE(r.isVideo);
    EXPECT_TRUE(r.originalImage.isEmpty());
    EXPECT_EQ(r.mediaPath, folder + "/c.mp4");

    r = pick({}, [](ImagePicker& p) { return p.cancel(); });
    EXPECT_TRUE(r.cancelled);

    // Out of range leaves the picker presented.
    auto& picker = ImagePicker::shared();
    ASSERT_TRUE(picker.present({}, {}));
    EXPECT_FALSE(picker.chooseAsset(9));
    EXPECT_TRUE(picker.isPresented());
    EXPECT_TRUE(picker.cancel());
    EXPECT_EQ(picker.presentations().size(), 7u);
}

// A request never answered (the camera's, when its screen was never shown) never blocks the
// next picker: the new request takes its place and the old completion never runs.
TEST_F(PhotoLibraryTest, AnUnansweredRequestNeverBlocksTheNext) {
    auto& picker = ImagePicker::shared();
    ImagePicker::Request camera;
    camera.sourceType = ImagePicker::SourceType::camera;
    int stale = 0;
    ASSERT_TRUE(picker.present(camera, [&](const ImagePicker::Result&) { ++stale; }));
    const auto first = picker.presentedSession();
    auto r = pick({}, [](ImagePicker& p) { return p.chooseAsset(0); });
    EXPECT_EQ(r.originalImage.pixelWidth(), 40) << "the library answers the later request";
    EXPECT_EQ(stale, 0);
    EXPECT_FALSE(picker.isPresented());

    // A screen that went unanswered drops only its own request.
    ASSERT_TRUE(picker.present({}, {}));
    picker.abandon(first);
    EXPECT_TRUE(picker.isPresented()) << "an older session leaves the newer request alone";
    picker.abandon(picker.presentedSession());
    EXPECT_FALSE(picker.isPresented());
}

TEST_F(PhotoLibraryTest, CameraUnavailableIsNotPresented) {
    auto& picker = ImagePicker::shared();
    ImagePicker::Request camera;
    camera.sourceType = ImagePicker::SourceType::camera;

    picker.cameraAvailable = false;
    EXPECT_FALSE(picker.isSourceTypeAvailable(ImagePicker::SourceType::camera));
    EXPECT_TRUE(picker.isSourceTypeAvailable(ImagePicker::SourceType::photoLibrary));
    EXPECT_TRUE(picker.availableMediaTypes(ImagePicker::SourceType::camera).empty());
    EXPECT_EQ(picker.availableMediaTypes(ImagePicker::SourceType::photoLibrary),
              (std::vector<std::string>{"public.image", "public.movie"}));
    EXPECT_FALSE(picker.present(camera, [](const ImagePicker::Result&) { FAIL() << "no answer without a camera"; }));
    EXPECT_FALSE(picker.isPresented());

    picker.cameraAvailable = true;
    picker.frontCameraAvailable = false;
    camera.cameraDevice = ImagePicker::CameraDevice::front;
    EXPECT_FALSE(picker.present(camera, {}));

    // The camera "takes" the library's first picture when none is injected.
    camera.cameraDevice = ImagePicker::CameraDevice::rear;
    auto r = pick(camera, [](ImagePicker& p) { return p.takePicture(); });
    EXPECT_EQ(r.originalImage.pixelWidth(), 40);
    EXPECT_FALSE(picker.present({}, {}) && picker.takePicture()) << "a library picker takes no picture";
    picker.cancel();
    RunLoop::main().drain();
}

}  // namespace
}  // namespace platform
