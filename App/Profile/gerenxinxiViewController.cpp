/*
 * Shows the signed-in child's details from the user defaults and runs two flows from them:
 * replacing the avatar and logging out. A new avatar passes from the picker through scaling and
 * the cropper to a local file and an upload; the address the upload returns is stored and then
 * sent to the backend as a profile update. The user defaults carry that address from one step to
 * the next, so it must be stored before the update is sent. The menu is told through a weak
 * delegate at the end of either flow.
 */
#include "App/Profile/gerenxinxiViewController.h"

#include <algorithm>

#include "App/Backend/FileUpload.h"
#include "App/Backend/Hfb.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/PictureChoice.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ImageCropper.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"

using namespace platform;

namespace {

constexpr const char* kLoginScreen = "BB_LoginViewController";
constexpr const char* kLogoutColor = "#f99e67";
constexpr double kRowHeight = 44;
// The bound is on a picture's shorter side; the longer one may stay above it, as in 800 x 640.
constexpr double kLargestSide = 640;
// Serves both as the file's name in the documents folder and as the value stored under
// "userpiclogo".
constexpr const char* kAvatarFile = "userpiclogo.png";
constexpr const char* kImageType = "public.image";
constexpr const char* kFilmType = "public.movie";

using Source = ImagePicker::SourceType;

// A key that was never set reads as an empty string, so its label stays blank.
std::string stored(std::string_view key) { return UserDefaults::standard()->stringForKey(key).value_or(""); }

}  // namespace

void gerenxinxiViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->interactivePopGestureEnabled = true;
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    styleThemeTitleBar(*this);
    automaticallyAdjustsScrollViewInsets = false;
    setTitle("个人信息");
    // Creates the outlets, which are null until then, so it has to come before the lines that
    // style and fill them.
    layOut();

    // Half of the view's 70 points, which makes it a circle. The button on top is 60 points wide
    // and takes 30 for the same reason; both are centred at a height of 114, so an even ring shows
    // around the avatar.
    backlogoIV->layer().cornerRadius = 35;
    backlogoIV->layer().borderWidth = 1;
    backlogoIV->layer().borderColor = Color::white();
    logoIV->setClipsToBounds(true);
    logoIV->layer().cornerRadius = 30;
    logoIV->layer().borderWidth = 2;
    logoIV->layer().borderColor = Color::white();
    logoIV->setBackgroundImageURL(stored(userDefault::student_logo), ControlState::normal, Image::named("morentouxiang"));

    namelbl->setText(stored(userDefault::student_name));
    zhanghaoLbl->setText(stored(userDefault::user_id));
    shengriLbl->setText(stored(userDefault::student_birthday));
    xuexiaolbl->setText(stored(userDefault::school_name));
    banjiLbl->setText(stored(userDefault::class_name));

    tuichuButton->setClipsToBounds(true);
    tuichuButton->layer().cornerRadius = 8;
    tuichuButton->setBackgroundColor(CustomUI::hexStringToColor(kLogoutColor));
    onTap(*tuichuButton, &gerenxinxiViewController::tuichu);
    onTap(*logoIV, &gerenxinxiViewController::bianji);

    UserDefaults::standard()->setBool(true, userDefault::relode);
}

// The screen's layout: the avatar on a green band with the child's name below it, then one row
// each for the birthday, the account, the school and the class, then the logout button.
void gerenxinxiViewController::layOut() {
    auto root = view();
    // Positions follow from the screen's width: at 320 the ring starts at 160 - 35 = 125 and the
    // avatar at 130.
    const double w = Screen::main().bounds().size.width;
    auto band = std::make_shared<View>(Rect{0, 64, w, 150});
    band->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    root->addSubview(band);
    backlogoIV = addImage(*root, {.frame = {w / 2 - 35, 79, 70, 70}});
    logoIV = addButton(*root, {.frame = {w / 2 - 30, 84, 60, 60}});
    namelbl = addLabel(*root, {.frame = {0, 164, w, 30}, .fontSize = 18, .color = "#ffffff",
                               .alignment = TextAlignment::center});

    const char* const captions[] = {"生日", "账号", "学校", "班级"};
    // Runs parallel to the captions, so both lists must keep the same order and length. It holds
    // the addresses of the outlet members, through which the loop assigns the new labels.
    std::shared_ptr<Label>* const values[] = {&shengriLbl, &zhanghaoLbl, &xuexiaolbl, &banjiLbl};
    // The band ends at 64 + 150 = 214, which leaves a gap of 10. The rows then start at 224, 268,
    // 312 and 356, and y ends at 400, which puts the logout button at 430.
    double y = 224;
    for (std::size_t i = 0; i < std::size(captions); ++i, y += kRowHeight) {
        auto row = std::make_shared<View>(Rect{0, y, w, kRowHeight});
        row->setBackgroundColor(Color::white());
        root->addSubview(row);
        addLabel(*row, {.frame = {15, 0, 60, kRowHeight}, .text = captions[i], .fontSize = 15, .color = "#333333"});
        *values[i] = addLabel(*row, {.frame = {80, 0, w - 95, kRowHeight}, .fontSize = 15, .color = kThemeGreen,
                                     .alignment = TextAlignment::right});
        // Separates a row from the next, so the last row gets none.
        if (i + 1 < std::size(captions)) addLine(*row, {.frame = {15, kRowHeight - 1, w - 15, 1}, .color = "#e6e6e6"});
    }
    tuichuButton = addButton(*root, {.frame = {20, y + 30, w - 40, 44}, .title = kLogoutTitle, .titleColor = "#ffffff",
                                     .fontSize = 17});
}

void gerenxinxiViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void gerenxinxiViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (auto leftover = view()->viewWithTag(100)) leftover->removeFromSuperview();
}

// The chat's answer is only logged: a logoff that fails, or a missing chat service, does not hold
// up the logout.
void gerenxinxiViewController::tuichu() {
    if (auto& chat = services()->chat; chat && chat->logoff()) log::logger("profile")->info("退出成功");
    // Captures the weak delegate and not the screen, so the call needs neither this screen nor the
    // menu to be still alive.
    auto tellDelegate = [delegate = delegate] {
        if (auto menu = delegate.lock()) menu->tuichu();
    };
    auto login = NibRegistry::shared().instantiateViewController(kLoginScreen, kLoginScreen);
    // Without a login screen there is nothing to wait for, and the menu is told at once.
    if (!login) return tellDelegate();
    // The menu is told from the presentation's completion, so it finds the login screen already
    // up.
    presentViewController(NavigationController::withRoot(login), true, std::move(tellDelegate));
}

void gerenxinxiViewController::bianji() {
    // Pictures only, never edited; the front camera where there is one.
    appkit::PictureSources sources{.camera = std::nullopt, .library = std::nullopt};
    // The device must have a camera and that camera must take still pictures. Otherwise the source
    // stays unset, and the sheet's camera button opens no picker.
    if (isCameraAvailable() && doesCameraSupportTakingPhotos())
        sources.camera = ImagePicker::Request{.sourceType = Source::camera,
                                              .cameraDevice = isFrontCameraAvailable() ? ImagePicker::CameraDevice::front
                                                                                       : ImagePicker::CameraDevice::rear};
    if (isPhotoLibraryAvailable()) sources.library = ImagePicker::Request{.sourceType = Source::photoLibrary};
    // The user may take long to choose, so the callback holds the screen weakly and does nothing
    // once it is gone.
    appkit::choosePicture(*this, std::move(sources), [weak = weakSelf()](const ImagePicker::Result& result, bool) {
        if (auto me = weak.lock()) me->didFinishPickingMedia(result);
    });
}

void gerenxinxiViewController::didFinishPickingMedia(const ImagePicker::Result& result) {
    // An empty picture is treated like a cancelled choice, so the cropper is not opened for it.
    if (result.cancelled || result.originalImage.isEmpty()) return;
    // The picture as it came from the source, never an edited one.
    presentCropper(imageByScalingToMaxSize(result.originalImage));
}

void gerenxinxiViewController::presentCropper(const Image& picked) {
    // The crop frame is a square as wide as the view: 320 points give a frame from 100 to 420 in
    // height.
    const double side = view()->bounds().size.width;
    auto cropper = std::make_shared<ImageCropperViewController>(
        picked,
        [weak = weakSelf()](const ImageCropperViewController::Result& answer) {
            auto me = weak.lock();
            if (!me || answer.cancelled || answer.image.isEmpty()) return;
            me->imageCropperDidFinished(answer.image);
        },
        ImageCropperViewController::Shape{.cropFrame = Rect{0, 100, side, side}, .maximumZoom = 3});
    presentViewController(cropper, true);
}

void gerenxinxiViewController::imageCropperDidFinished(const Image& cropped) {
    // Inside this method the name hides the stored() helper above. The local copy keeps a higher
    // quality, 0.8, than the 0.5 of the one that is uploaded.
    const auto stored = cropped.jpegData(0.8);
    const std::string path = AppFolders::documents() + "/" + kAvatarFile;
    // The name is recorded only when the encoding gave bytes and the write reported no error, so
    // the key does not come to name a file that was not written.
    if (!stored.empty() && !files::writeFileAtomically(path, {reinterpret_cast<const char*>(stored.data()), stored.size()}))
        UserDefaults::standard()->setString(kAvatarFile, "userpiclogo");
    // Shown before the upload has answered; a failed upload does not put the old picture back on
    // this screen.
    logoIV->setBackgroundImage(cropped, ControlState::normal);
    const auto sent = cropped.jpegData(0.5);
    backend::uploadFiles({MultipartPart::fileBytes("uploadimg", "asdf.jpg", "image/jpg", {sent.begin(), sent.end()})},
                         bind(&gerenxinxiViewController::didUpload), services()->backendClient);
}

void gerenxinxiViewController::didUpload(const std::optional<std::vector<std::string>>& fileUrls) {
    // Only a stored address becomes the avatar: a record without one changes nothing.
    if (!fileUrls || fileUrls->empty() || fileUrls->front().empty()) return;
    auto defaults = UserDefaults::standard();
    // The update request reads the address back from the defaults and takes no argument, so this
    // must come before the call below.
    defaults->setString(fileUrls->front(), userDefault::student_logo);
    defaults->synchronize();
    shangchuantouxiang();
}

// Sends whatever address is stored at the time of the call, wrapped as a list with one record:
// [{"logo":"..."}].
void gerenxinxiViewController::shangchuantouxiang() {
    request({.action = "updateUserInfo",
             .parameters = {{"hfb", backend::makeHfb({{"logo", stored(userDefault::student_logo)}})}},
             .showHud = false},
            &gerenxinxiViewController::didUpdateProfile);
}

void gerenxinxiViewController::didUpdateProfile(const backend::BackendAnswer& answer) {
    // Any other message ends the flow quietly: no toast, and the menu keeps the avatar it shows.
    if (answer.msg != "Success") return;
    showLogoToastBar("头像修改成功");
    if (auto menu = delegate.lock()) menu->gengxintouxiang();
}

Image gerenxinxiViewController::imageByScalingToMaxSize(const Image& source) {
    const Size size = source.size();
    // Scaling up would only blur the picture; the cropper zooms it where it must.
    if (size.width < kLargestSide || std::min(size.width, size.height) <= kLargestSide) return source;
    // The shorter side becomes 640 and the other follows in proportion: 1000 x 800 gives 1000 *
    // 640 / 800 = 800, so 800 x 640, and 800 x 1000 gives 640 x 800. A square takes the second
    // branch, where both sides come out at 640.
    const Size target = size.width > size.height ? Size{size.width * kLargestSide / size.height, kLargestSide}
                                                 : Size{kLargestSide, size.height * kLargestSide / size.width};
    return imageByScalingAndCroppingForSourceImage(source, target);
}

Image gerenxinxiViewController::imageByScalingAndCroppingForSourceImage(const Image& source, Size targetSize) {
    // A picture that already has the target size is not resampled here.
    Image scaled = source.size() == targetSize ? source : source.resizedToFill(targetSize);
    // The result must be at scale 1, where a point is a pixel. Changing the scale can change the
    // size in points, so the picture is resized to the target once more.
    if (!scaled.isEmpty() && scaled.scale() != 1) scaled = scaled.withScale(1).resized(targetSize);
    // A failure is logged and the empty picture still returned, so a caller has to expect one.
    if (scaled.isEmpty()) log::logger("profile")->warn("could not scale image");
    return scaled;
}

bool gerenxinxiViewController::isCameraAvailable() { return ImagePicker::shared().isSourceTypeAvailable(Source::camera); }

bool gerenxinxiViewController::isFrontCameraAvailable() {
    return ImagePicker::shared().isCameraDeviceAvailable(ImagePicker::CameraDevice::front);
}

bool gerenxinxiViewController::isRearCameraAvailable() {
    return ImagePicker::shared().isCameraDeviceAvailable(ImagePicker::CameraDevice::rear);
}

bool gerenxinxiViewController::isPhotoLibraryAvailable() {
    return ImagePicker::shared().isSourceTypeAvailable(Source::photoLibrary);
}

bool gerenxinxiViewController::doesCameraSupportTakingPhotos() { return cameraSupportsMedia(kImageType, Source::camera); }

bool gerenxinxiViewController::canUserPickPhotosFromPhotoLibrary() {
    return cameraSupportsMedia(kImageType, Source::photoLibrary);
}

bool gerenxinxiViewController::canUserPickVideosFromPhotoLibrary() {
    return cameraSupportsMedia(kFilmType, Source::photoLibrary);
}

// Works for whichever source is passed, the photo library included. The type must match one of the
// source's types exactly, and an empty type is refused without asking the picker.
bool gerenxinxiViewController::cameraSupportsMedia(const std::string& mediaType, Source source) {
    if (mediaType.empty()) return false;
    const auto types = ImagePicker::shared().availableMediaTypes(source);
    return std::find(types.begin(), types.end(), mediaType) != types.end();
}
