#pragma once

#include <memory>
#include <string>

#include "App/Backend/BackendRequest.h"
#include "App/Kit/AppScreen.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/Graphics/Image.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

// What the side menu does for the personal information screen.
class tuichuDelegate {
public:
    virtual ~tuichuDelegate() = default;
    // After the logout, once the login screen is up.
    virtual void tuichu() = 0;
    // After the profile's avatar was updated.
    virtual void gengxintouxiang() = 0;
};

// The personal information screen: the child's avatar, name and birthday, the account, the
// school and class; the avatar's replacement; the logout. Pushed by the side menu from its
// header, made afresh each time. Main thread only.
class gerenxinxiViewController : public AppScreen<gerenxinxiViewController> {
public:
    static constexpr const char* kClassName = "gerenxinxiViewController";
    static constexpr const char* kLogoutTitle = "退出登录";

    using AppScreen::AppScreen;

    // The side menu; held weakly (the menu lives for the process).
    std::weak_ptr<tuichuDelegate> delegate;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The avatar button: the sheet of "拍照", "相册" and "取消".
    void bianji();
    // The picker's answer once it has gone; the cropper's answer (cancelled: nothing changes).
    void didFinishPickingMedia(const platform::ImagePicker::Result& result);
    void imageCropperDidFinished(const platform::Image& cropped);
    // Sends `updateUserInfo` with the stored `student_logo`.
    void shangchuantouxiang();
    // The logout: the chat account off, a new login screen presented, then the delegate told.
    void tuichu();

    // Pictures of 640 points and wider are scaled down so that their shorter side is 640;
    // narrower ones, and ones whose shorter side is already below 640, stay as they are.
    static platform::Image imageByScalingToMaxSize(const platform::Image& source);
    // Scaled to cover the size with its aspect ratio kept, cut around the centre, at scale 1.
    static platform::Image imageByScalingAndCroppingForSourceImage(const platform::Image& source,
                                                                  platform::Size targetSize);

    static bool isCameraAvailable();
    static bool isFrontCameraAvailable();
    static bool isRearCameraAvailable();
    static bool isPhotoLibraryAvailable();
    static bool doesCameraSupportTakingPhotos();
    static bool canUserPickPhotosFromPhotoLibrary();
    static bool canUserPickVideosFromPhotoLibrary();
    static bool cameraSupportsMedia(const std::string& mediaType, platform::ImagePicker::SourceType source);

    // The outlets of the screen's layout.
    std::shared_ptr<platform::ImageView> backlogoIV;
    std::shared_ptr<platform::Button> logoIV;
    std::shared_ptr<platform::Label> namelbl;
    std::shared_ptr<platform::Label> shengriLbl;
    std::shared_ptr<platform::Label> zhanghaoLbl;
    std::shared_ptr<platform::Label> xuexiaolbl;
    std::shared_ptr<platform::Label> banjiLbl;
    std::shared_ptr<platform::Button> tuichuButton;

private:
    void layOut();
    void presentCropper(const platform::Image& picked);
    void didUpload(const std::optional<std::vector<std::string>>& fileUrls);
    void didUpdateProfile(const backend::BackendAnswer& answer);
};
