/*
 * Checks the personal information screen from its picture scaling up to whole runs through the
 * picker, the cropper and a simulated backend. The fixtures build on each other: one signs in and
 * shows the screen with a recording menu as its delegate, the next adds a photo library with one
 * picture and helpers that reach the cropper. The picker and the library are shared objects, so
 * they are reset around each avatar test. Time moves by explicit waits, which lets a test look at
 * the state before and after a presentation ends.
 */
#include "App/Profile/gerenxinxiViewController.h"

#include <gtest/gtest.h>

#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ImageCropper.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Testing/AppScreens/AppScreenTest.h"

using namespace platform;

namespace {

// The side menu's part, with what had happened when the logout reached it.
struct RecordingMenu : tuichuDelegate {
    // Runs inside the delegate call, so a test can record the state at that very moment and not
    // some time later.
    std::function<void()> onTuichu;
    int tuichus = 0;
    int avatarReloads = 0;
    void tuichu() override {
        ++tuichus;
        if (onTuichu) onTuichu();
    }
    void gengxintouxiang() override { ++avatarReloads; }
};

class ProfileTest : public apptest::AppScreenTest {
protected:
    void SetUp() override {
        signIn("13900000001", "123456");
        // The details must be stored before the screen is shown, because it reads them once, while
        // loading.
        auto d = UserDefaults::standard();
        d->setString("小明", "student_name");
        d->setString("2020-05-01", "student_birthday");
        d->setString("阳光幼儿园", "school_name");
        d->setString("大一班", "class_name");
        // The login screen, counted.
        NibRegistry::shared().registerScene("BB_LoginViewController", "BB_LoginViewController", [this] {
            ++loginsMade;
            auto login = std::make_shared<ViewController>();
            login->setTitle("login");
            return login;
        });
        profile = std::make_shared<gerenxinxiViewController>(services);
        // The screen holds its delegate weakly; the fixture's own pointer is what keeps the menu
        // alive.
        profile->delegate = menu;
        nav = showInNavigation(profile);
        driver().settle();
    }

    int loginsMade = 0;
    std::shared_ptr<RecordingMenu> menu = std::make_shared<RecordingMenu>();
    std::shared_ptr<gerenxinxiViewController> profile;
    std::shared_ptr<NavigationController> nav;
};

TEST(ProfileImageScaling, ShorterSideDownTo640AndNeverUp) {
    struct Case {
        Size picked, scaled;
    };
    // Covers both branches of the scaling and its early return, with 640 x 640 as the exact
    // boundary.
    const Case cases[] = {
        {{480, 900}, {480, 900}},    // narrower than 640: as it is
        {{1000, 800}, {800, 640}},   // wider than high
        {{800, 1000}, {640, 800}},   // higher than wide
        {{640, 640}, {640, 640}},
        {{1280, 1280}, {640, 640}},
        {{700, 300}, {700, 300}},    // its shorter side is below 640 already: not blown up
    };
    for (const auto& c : cases) {
        auto scaled = gerenxinxiViewController::imageByScalingToMaxSize(Image::filled(c.picked, Color{1, 0, 0, 1}));
        EXPECT_EQ(scaled.size(), c.scaled) << c.picked.width << " x " << c.picked.height;
    }
    // Filling a size cuts the middle: a picture half red, half blue, filled into a square
    // of its height keeps the seam in the middle.
    std::vector<std::uint8_t> px(400 * 200 * 4);
    // Four bytes a pixel, in the order red, green, blue, alpha. The left 200 columns set byte 0
    // and the others byte 2: pixel 250 lies in the right half, so its blue byte is 250 * 4 + 2 =
    // 1002.
    for (int i = 0; i < 400 * 200; ++i) {
        px[i * 4 + ((i % 400) < 200 ? 0 : 2)] = 255;
        px[i * 4 + 3] = 255;
    }
    // To cover 100 x 100 the picture is halved to 200 x 100 and loses 50 columns on either side,
    // which moves the seam from 100 to 50.
    auto square = gerenxinxiViewController::imageByScalingAndCroppingForSourceImage(
        Image::fromPixels(400, 200, std::move(px), 1), {100, 100});
    ASSERT_EQ(square.size(), Size(100, 100));
    // Column 10 comes from about column (10 + 50) * 2 = 120 of the source, which is red, and
    // column 90 from about 280, which is blue.
    EXPECT_GT(square.pixelAt(10, 50).r, 0.9);
    EXPECT_GT(square.pixelAt(90, 50).b, 0.9);
}

TEST_F(ProfileTest, ShowsTheSignedInAccountAndKeepsTheHomeScreenFromReloading) {
    EXPECT_EQ(profile->title(), "个人信息");
    EXPECT_EQ(profile->namelbl->text(), "小明");
    EXPECT_EQ(profile->zhanghaoLbl->text(), "13900000001");
    EXPECT_EQ(profile->shengriLbl->text(), "2020-05-01");
    EXPECT_EQ(profile->xuexiaolbl->text(), "阳光幼儿园");
    EXPECT_EQ(profile->banjiLbl->text(), "大一班");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // The flag is set by loading the screen alone; nothing has been tapped yet.
    EXPECT_TRUE(UserDefaults::standard()->boolForKey("relode"));
    EXPECT_TRUE(driver().isTextShown("退出登录"));
}

TEST_F(ProfileTest, LogoutLogsTheChatOffThenPresentsTheLoginScreenThenTellsTheMenu) {
    // The second pass shows that a failed chat logoff changes nothing in the order of the logout.
    for (bool logoffSucceeds : {true, false}) {
        SCOPED_TRACE(logoffSucceeds ? "logoff succeeds" : "logoff fails (offline)");
        // The chat and the menu live through both passes, so their counts start again from zero.
        chat->logoffs = 0;
        chat->logoffSucceeds = logoffSucceeds;
        menu->tuichus = 0;
        // Stays at -1 if the menu is never called, which cannot be mistaken for a call that came
        // before the logoff.
        int logoffsAtTuichu = -1;
        std::shared_ptr<ViewController> presentedAtTuichu;
        // Captures locals of this pass by reference, so it must not run after the pass has ended;
        // the next pass replaces it before it taps.
        menu->onTuichu = [&] {
            logoffsAtTuichu = chat->logoffs;
            presentedAtTuichu = nav->presentedViewController();
        };
        ASSERT_TRUE(driver().tapText("退出登录"));
        // The login screen comes up first; the menu hears of it once it is there.
        EXPECT_EQ(chat->logoffs, 1);
        EXPECT_EQ(menu->tuichus, 0);
        driver().wait(1);
        EXPECT_EQ(menu->tuichus, 1);
        EXPECT_EQ(logoffsAtTuichu, 1);
        auto presented = std::dynamic_pointer_cast<NavigationController>(presentedAtTuichu);
        // The login screen comes wrapped in a navigation controller of its own, so the cast also
        // proves the wrapping.
        ASSERT_NE(presented, nullptr);
        EXPECT_EQ(presented->viewControllers().front()->title(), "login");
        // Nothing of the account is forgotten.
        EXPECT_EQ(UserDefaults::standard()->stringForKey("user_id"), "13900000001");
        // Takes the login screen away, so that the next pass can reach the logout button again.
        nav->dismissViewController(false);
        driver().settle();
    }
    // One for each pass: the login screen is made anew and not kept.
    EXPECT_EQ(loginsMade, 2);
}

// The avatar: a library with one picture, the sheet's choices, the cropper's answers.
class AvatarTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        const std::string folder = root.path() + "/photos";
        // The call gives back an error, so false means the folder was made.
        ASSERT_FALSE(files::createDirectories(folder));
        // Larger than 640 on both sides, so the picture has to be scaled before it reaches the
        // cropper.
        ASSERT_TRUE(Image::filled({1000, 800}, Color{0, 0, 1, 1}).writePng(folder + "/a.png"));
        PhotoLibrary::shared().reset();
        PhotoLibrary::shared().setFolder(folder);
        ImagePicker::shared().reset();
    }
    void TearDown() override {
        ImagePicker::shared().reset();
        PhotoLibrary::shared().reset();
    }
    // Taps the avatar and picks the sheet's button.
    void choose(int sheetButton) {
        // Goes through the real button and checks the whole sheet each time, so the indexes passed
        // in keep their meaning: 0 camera, 1 album, 2 cancel.
        ASSERT_TRUE(driver().tap(profile->logoIV));
        auto sheet = UIRecorder::shared().visibleActionSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title, "");
        ASSERT_EQ(sheet->numberOfButtons(), 3u);
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "拍照");
        EXPECT_EQ(sheet->buttonTitleAtIndex(1), "相册");
        EXPECT_EQ(sheet->buttonTitleAtIndex(2), "取消");
        EXPECT_EQ(sheet->cancelButtonIndex(), 2);
        sheet->clickButton(sheetButton);
        driver().wait(0.5);
    }
    // The album's picture, through the cropper as it first shows.
    std::shared_ptr<ImageCropperViewController> pickFromAlbum() {
        choose(1);
        EXPECT_TRUE(ImagePicker::shared().chooseAsset(0));
        driver().wait(1);
        // Null when something other than the cropper is up, or nothing at all, so callers check it
        // before use.
        return std::dynamic_pointer_cast<ImageCropperViewController>(nav->presentedViewController());
    }
    std::string avatarFile() const { return root.path() + "/Documents/userpiclogo.png"; }
};

TEST_F(AvatarTest, ACroppedPictureIsStoredUploadedAndBecomesTheProfileAvatar) {
    auto cropper = pickFromAlbum();
    ASSERT_NE(cropper, nullptr);
    EXPECT_EQ(ImagePicker::shared().presentations().back().sourceType, ImagePicker::SourceType::photoLibrary);
    EXPECT_FALSE(ImagePicker::shared().presentations().back().allowsVideos);
    // The picture came scaled to 800 x 640; the square frame lies below the bar.
    EXPECT_EQ(cropper->image().size(), Size(800, 640));
    // The square's side is the view's width, 320 points here.
    EXPECT_EQ(cropper->cropFrame(), Rect(0, 100, 320, 320));
    cropper->choose();
    // The update goes out only after the upload has answered with an address, so waiting for it
    // covers the upload as well.
    waitForRequests("updateUserInfo");

    EXPECT_TRUE(files::exists(avatarFile()));
    EXPECT_EQ(UserDefaults::standard()->stringForKey("userpiclogo"), "userpiclogo.png");
    const auto upload = sim.requests("uploadFile");
    ASSERT_EQ(upload.size(), 1u);
    // The screen itself hands over one part, the picture; the account's id comes before it.
    ASSERT_EQ(upload[0].parts.size(), 2u);
    EXPECT_EQ(upload[0].parts[0].data, "13900000001");
    EXPECT_EQ(upload[0].parts[1].name, "uploadimg");
    EXPECT_EQ(upload[0].parts[1].fileName, "asdf.jpg");
    EXPECT_EQ(upload[0].parts[1].contentType, "image/jpg");
    // Decoding the bytes proves that a whole picture was sent, not merely some data.
    EXPECT_FALSE(Image::decode({reinterpret_cast<const std::uint8_t*>(upload[0].parts[1].data.data()),
                                upload[0].parts[1].data.size()})
                     .isEmpty());
    const auto logo = UserDefaults::standard()->stringForKey("student_logo");
    ASSERT_TRUE(logo.has_value());
    // A search pinned to position 0 tests for a prefix: the new address must be one of the
    // simulated server's files.
    EXPECT_EQ(logo->rfind(sim.baseUrl() + "/files/", 0), 0u);
    EXPECT_EQ(sentParameter("updateUserInfo", 0, "hfb"), "[{\"logo\":\"" + *logo + "\"}]");
    EXPECT_TRUE(toastShown("头像修改成功"));
    EXPECT_EQ(menu->avatarReloads, 1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(AvatarTest, CancellingThePickerOrTheCropperChangesNothing) {
    choose(1);
    EXPECT_TRUE(ImagePicker::shared().cancel());
    driver().wait(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    auto cropper = pickFromAlbum();
    ASSERT_NE(cropper, nullptr);
    cropper->cancel();
    driver().wait(1);
    // Gives a wrongly started upload time to arrive, so that the empty list below means something.
    settle();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(sim.requests("uploadFile").empty());
    EXPECT_FALSE(files::exists(avatarFile()));
    // Nothing stored an avatar address beforehand, so any value here would come from a cancelled
    // choice.
    EXPECT_FALSE(UserDefaults::standard()->stringForKey("student_logo").has_value());
}

TEST_F(AvatarTest, AFailedUploadOrARefusedUpdateKeepsTheStoredAvatar) {
    UserDefaults::standard()->setString("http://old.invalid/a.jpg", "student_logo");
    sim.scriptFault("uploadFile", {backendsim::Fault::Kind::status500});
    auto cropper = pickFromAlbum();
    ASSERT_NE(cropper, nullptr);
    // Kept for comparison: the button must show another picture even though the upload fails.
    const Image before = profile->logoIV->backgroundImageForState(ControlState::normal);
    cropper->choose();
    waitForRequests("uploadFile");
    settle();
    // The new picture shows on this screen only.
    EXPECT_NE(profile->logoIV->backgroundImageForState(ControlState::normal).identity(), before.identity());
    EXPECT_EQ(UserDefaults::standard()->stringForKey("student_logo"), "http://old.invalid/a.jpg");
    // Without an address from the upload the flow stops before the profile update.
    EXPECT_TRUE(sim.requests("updateUserInfo").empty());

    // This time the upload goes through and the update itself is answered with a message other
    // than "Success".
    sim.scriptFault("updateUserInfo", {backendsim::Fault::Kind::message, "Failure"});
    cropper = pickFromAlbum();
    ASSERT_NE(cropper, nullptr);
    cropper->choose();
    waitForRequests("updateUserInfo");
    EXPECT_FALSE(toastShown("头像修改成功"));
    EXPECT_EQ(menu->avatarReloads, 0);
}

TEST_F(AvatarTest, TheCameraIsUsedOnlyWhenThereIsOneAndItsFrontOneWhenThereIsThat) {
    auto& picker = ImagePicker::shared();
    picker.cameraAvailable = false;
    // The sheet still offers the camera button, but choosing it opens no picker.
    choose(0);
    EXPECT_TRUE(picker.presentations().empty());
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    struct Case {
        bool front;
        ImagePicker::CameraDevice device;
    };
    // The two cases differ only in the front camera; the rear one is the fallback.
    for (const Case c : {Case{true, ImagePicker::CameraDevice::front}, Case{false, ImagePicker::CameraDevice::rear}}) {
        picker.cameraAvailable = true;
        picker.frontCameraAvailable = c.front;
        choose(0);
        ASSERT_FALSE(picker.presentations().empty());
        EXPECT_EQ(picker.presentations().back().sourceType, ImagePicker::SourceType::camera);
        EXPECT_EQ(picker.presentations().back().cameraDevice, c.device);
        // Closes the picker, so that the next pass can tap the avatar again.
        picker.cancel();
        driver().wait(1);
    }
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

}  // namespace
