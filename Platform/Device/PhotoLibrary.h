#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

namespace platform {

class ImageCropperViewController;

enum class PhotoAuthorization { notDetermined, restricted, denied, authorized };
enum class PhotoError { none, denied, cameraUnavailable, notFound, unreadable, writeFailed };
const char* describe(PhotoError error);

// A picture or film of the library: a file in the library folder.
struct PhotoAsset {
    std::string path;
    std::string group;  // the album: the name of the folder holding it
    bool isVideo = false;
};

struct PhotoGroup {
    std::string name;
    std::string path;
    std::vector<PhotoAsset> assets;  // by file name
};

// The photo library stand-in: pictures come from a folder (each subfolder is one more album;
// the folder's own files are the first). The folder is `APP_PHOTO_LIBRARY` when set, else
// Media/Photos under the app's home; tests point it at a fixture. Access can be denied. Saved
// pictures go into its "Saved" album. Main thread.
class PhotoLibrary {
public:
    static PhotoLibrary& shared();

    std::string folder() const;
    void setFolder(std::string folder) { folder_ = std::move(folder); }
    PhotoAuthorization authorization = PhotoAuthorization::authorized;
    bool isAccessible() const { return authorization == PhotoAuthorization::authorized; }

    // Albums in name order, the folder's own first; empty (and the reason) without access.
    std::vector<PhotoGroup> groups(PhotoError* error = nullptr) const;
    // Every asset of every album; only pictures when `photosOnly`.
    std::vector<PhotoAsset> assets(bool photosOnly = false, PhotoError* error = nullptr) const;

    // The picture of an asset (films have none: the empty image).
    Image image(const PhotoAsset& asset) const;
    // Filled into the size and cut around the centre.
    Image thumbnail(const PhotoAsset& asset, Size size) const;

    // Saves into the "Saved" album as JPEG; the new asset, or empty with the reason.
    std::optional<PhotoAsset> saveImage(const Image& image, PhotoError* error = nullptr);
    // Pictures saved since the last reset, in order (tests).
    const std::vector<std::string>& savedPaths() const { return saved_; }

    void reset();

private:
    std::string folder_;
    std::vector<std::string> saved_;
};

// The image picker stand-in and its presentation record. The app presents a request; the
// picker screen, a test or a script then answers it by choosing a library asset, taking a
// picture, or cancelling, and the completion runs once on the main queue. With editing allowed
// the picture goes through the cropper screen, presented from the top-most controller of the key
// window; the request stays presented until it answers. Tests may inject the cropper's answer
// (`cropRect` / `cropperCancels`) to skip the screen; with no key window (headless) the
// centred square is cut.
class ImagePicker {
public:
    enum class SourceType { photoLibrary, camera, savedPhotosAlbum };
    enum class CameraDevice { rear, front };

    struct Request {
        SourceType sourceType = SourceType::photoLibrary;
        bool allowsEditing = false;
        bool allowsVideos = false;
        CameraDevice cameraDevice = CameraDevice::rear;
    };
    struct Result {
        bool cancelled = false;
        PhotoError error = PhotoError::none;
        Image originalImage;
        Image editedImage;  // with editing only
        Rect cropRect;      // in the original's points, with editing only
        bool isVideo = false;
        std::string mediaPath;  // the chosen file
    };
    using Completion = std::function<void(const Result& result)>;

    static ImagePicker& shared();

    bool cameraAvailable = true;
    bool frontCameraAvailable = true;
    bool isSourceTypeAvailable(SourceType type) const;
    // The media types a source can deliver ("public.image", "public.movie"); none when it is
    // unavailable.
    std::vector<std::string> availableMediaTypes(SourceType type) const;
    bool isCameraDeviceAvailable(CameraDevice device) const;

    // What the camera "takes": this picture when set, else the library's first picture, else
    // the resources' camera scene (a plain grey 640 × 480 frame without one).
    Image cameraImage;
    static constexpr const char* kCameraSceneImage = "camera_scene.jpg";
    Image cameraPicture() const;
    // The cropper's answer, skipping its screen: a rectangle (points of the original), or a cancel.
    std::optional<Rect> cropRect;
    bool cropperCancels = false;

    // False (and no presentation) when the source is unavailable: the caller shows its own
    // message, as on the phone. A denied library still presents; choosing then fails "denied".
    // A request still presented is dropped unanswered (its completion never runs).
    bool present(Request request, Completion completion);
    bool isPresented() const { return presented_.has_value(); }
    std::optional<Request> presentedRequest() const { return presented_; }
    // Every request presented, in order.
    const std::vector<Request>& presentations() const { return history_; }

    // Answers to the presented request; false when none is presented, the index is out of range
    // or the cropper is already up for it. Cancelling while the cropper is up cancels the cropper.
    bool chooseAsset(std::size_t index);
    bool takePicture();
    bool cancel();
    // The cropper screen up for the presented request, if any.
    std::shared_ptr<ImageCropperViewController> cropper() const { return cropper_.lock(); }
    // The presented request's session (0 when none): its screen drops it, unanswered, when it
    // goes, and a later request drops it too.
    std::uint64_t presentedSession() const;
    void abandon(std::uint64_t session);

    void reset();

private:
    void abandon();
    void finish(Result result);
    // Finishes with the picture, through the cropper when the request allows editing.
    void answerWithPicture(Image original, Result base);
    Result edited(Image original) const;
    bool presentCropper(const Image& original, const Result& base);
    std::optional<Request> presented_;
    std::weak_ptr<ImageCropperViewController> cropper_;
    bool cropping_ = false;
    std::uint64_t session_ = 0;  // a cropper's answer counts only for the session that showed it
    Completion completion_;
    std::vector<Request> history_;
};

}  // namespace platform
