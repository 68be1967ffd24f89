/*
 * Serves photos and films from a folder on disk, and runs the picker that lets a screen ask for
 * one of them or for a camera shot. The library rescans the folder on each listing, so nothing is
 * cached. The picker holds one request at a time: present stores it, then choosing, taking or
 * cancelling leads to finish, which clears the request and queues the completion on the main
 * queue. When editing is allowed, a cropper may stand between the choice and the answer. A session
 * number tells a late cropper answer from one that belongs to the current request.
 */
#include "Platform/Device/PhotoLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageCropper.h"
#include "Platform/UI/Window.h"

namespace platform {

const char* describe(PhotoError error) {
    switch (error) {
    case PhotoError::none: return "none";
    case PhotoError::denied: return "access denied";
    case PhotoError::cameraUnavailable: return "camera unavailable";
    case PhotoError::notFound: return "not found";
    case PhotoError::unreadable: return "unreadable";
    case PhotoError::writeFailed: return "write failed";
    }
    return "unknown";
}

namespace {

// "A.JPG" gives ".jpg" and a name without a dot gives an empty string. The lambda takes unsigned
// char because tolower is undefined for negative values.
std::string lowerExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}
bool isPicture(const std::string& ext) { return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif"; }
bool isFilm(const std::string& ext) { return ext == ".mp4" || ext == ".mov" || ext == ".m4v"; }

// The folder's entries in name order, hidden ones left out.
std::vector<std::string> visibleEntries(const std::string& folder) {
    // A folder that cannot be listed counts as empty.
    auto names = files::listFolder(folder).value_or(std::vector<std::string>{});
    std::erase_if(names, [](const std::string& n) { return n.empty() || n[0] == '.'; });
    // A fixed order matters because chooseAsset addresses assets by their index. It compares
    // bytes, so "B" sorts before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// Takes only the files directly in this folder; subfolders and other file types are skipped. Each
// asset carries the group's name as its album.
PhotoGroup readGroup(const std::string& path, const std::string& name) {
    PhotoGroup group{name, path, {}};
    for (auto& n : visibleEntries(path)) {
        std::string full = path + "/" + n;
        if (!files::isRegularFile(full)) continue;
        std::string ext = lowerExtension(n);
        if (isPicture(ext)) group.assets.push_back({full, name, false});
        else if (isFilm(ext)) group.assets.push_back({full, name, true});
    }
    return group;
}

constexpr const char* savedAlbum = "Saved";

}  // namespace

PhotoLibrary& PhotoLibrary::shared() {
    static PhotoLibrary library;
    return library;
}

// An explicitly set folder wins, then a non-empty environment variable, then the default under the
// app's home. This is worked out on every call, so a change takes effect at once.
std::string PhotoLibrary::folder() const {
    if (!folder_.empty()) return folder_;
    if (const char* env = std::getenv("APP_PHOTO_LIBRARY"); env && *env) return env;
    return AppFolders::home() + "/Media/Photos";
}

// The root's own files form the first group, followed by one group for each direct subfolder, even
// an empty one. A missing root is an empty library and not an error; only refused access sets one.
std::vector<PhotoGroup> PhotoLibrary::groups(PhotoError* error) const {
    if (error) *error = PhotoError::none;
    if (!isAccessible()) {
        if (error) *error = PhotoError::denied;
        return {};
    }
    std::string root = folder();
    std::vector<PhotoGroup> out;
    if (!files::isDirectory(root)) return out;
    out.push_back(readGroup(root, std::filesystem::path(root).filename().string()));
    for (auto& n : visibleEntries(root)) {
        std::string full = root + "/" + n;
        // Links are not followed: the library stays inside its folder.
        if (std::filesystem::is_symlink(full) || !files::isDirectory(full)) continue;
        out.push_back(readGroup(full, n));
    }
    return out;
}

std::vector<PhotoAsset> PhotoLibrary::assets(bool photosOnly, PhotoError* error) const {
    std::vector<PhotoAsset> out;
    for (auto& g : groups(error))
        for (auto& a : g.assets)
            if (!photosOnly || !a.isVideo) out.push_back(a);
    return out;
}

Image PhotoLibrary::image(const PhotoAsset& asset) const {
    if (asset.isVideo || !isAccessible()) return {};
    return Image::fromFile(asset.path);
}

Image PhotoLibrary::thumbnail(const PhotoAsset& asset, Size size) const {
    Image full = image(asset);
    return full ? full.resizedToFill(size) : Image();
}

// Each failure leaves through fail, so the error and the empty result stay in step. Only a picture
// that was really written is added to saved_.
std::optional<PhotoAsset> PhotoLibrary::saveImage(const Image& picture, PhotoError* error) {
    auto fail = [&](PhotoError e) -> std::optional<PhotoAsset> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (error) *error = PhotoError::none;
    if (!isAccessible()) return fail(PhotoError::denied);
    if (picture.isEmpty()) return fail(PhotoError::unreadable);
    std::string dir = folder() + "/" + savedAlbum;
    // A true result from this call or from the write below means failure.
    if (files::createDirectories(dir)) return fail(PhotoError::writeFailed);
    std::string path;
    // Takes the lowest free number: with 0001 and 0003 present, the picture becomes IMG_0002.jpg.
    // Gaps are refilled, so numbers do not show the order of saving.
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", n);
        path = dir + "/" + name;
        if (!files::exists(path)) break;
    }
    auto bytes = picture.jpegData(0.9);
    if (bytes.empty()) return fail(PhotoError::writeFailed);
    if (files::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return fail(PhotoError::writeFailed);
    saved_.push_back(path);
    return PhotoAsset{path, savedAlbum, false};
}

// Forgets the list of saved paths but leaves the files on disk.
void PhotoLibrary::reset() {
    folder_.clear();
    saved_.clear();
    authorization = PhotoAuthorization::authorized;
}

ImagePicker& ImagePicker::shared() {
    // Never destroyed: picker screens still up at exit are torn down with the window, after
    // statics, and tell the picker on their way out.
    static ImagePicker& picker = *new ImagePicker;
    return picker;
}

bool ImagePicker::isSourceTypeAvailable(SourceType type) const {
    return type == SourceType::camera ? cameraAvailable : true;
}

std::vector<std::string> ImagePicker::availableMediaTypes(SourceType type) const {
    if (!isSourceTypeAvailable(type)) return {};
    return {"public.image", "public.movie"};
}

bool ImagePicker::isCameraDeviceAvailable(CameraDevice device) const {
    return cameraAvailable && (device == CameraDevice::rear || frontCameraAvailable);
}

// A refusal comes before any state changes, so a request already up stays up.
bool ImagePicker::present(Request request, Completion completion) {
    if (!isSourceTypeAvailable(request.sourceType)) return false;
    if (request.sourceType == SourceType::camera && !isCameraDeviceAvailable(request.cameraDevice)) return false;
    // A request never answered (its screen gone, or none shown) is dropped, as a picker
    // controller let go of on the phone: it never blocks the next one.
    if (presented_) abandon();
    // A new number makes answers from an earlier request's cropper stale.
    ++session_;
    presented_ = request;
    completion_ = std::move(completion);
    history_.push_back(request);
    return true;
}

// Crops without showing a screen. With no preset rectangle it takes the centred square: 640 by 480
// gives a side of 480 starting at x 80, y 0.
ImagePicker::Result ImagePicker::edited(Image original) const {
    Result r;
    if (cropperCancels) {
        r.cancelled = true;
        return r;
    }
    r.originalImage = original;
    Size s = original.size();
    Rect crop = cropRect.value_or(Rect{0, 0, 0, 0});
    if (!cropRect) {
        double side = std::min(s.width, s.height);
        crop = Rect{(s.width - side) / 2, (s.height - side) / 2, side, side};
    }
    r.cropRect = crop;
    r.editedImage = original.cropped(crop);
    return r;
}

void ImagePicker::answerWithPicture(Image original, Result base) {
    base.originalImage = original;
    if (!presented_ || !presented_->allowsEditing || original.isEmpty()) return finish(std::move(base));
    // A preset rectangle or a preset cancel settles the outcome without a screen. If there is no
    // window to show the cropper on, the code falls through to the centred crop.
    if (!cropRect && !cropperCancels && presentCropper(original, base)) return;
    Result r = edited(std::move(original));
    // edited builds a fresh result, so the path has to be carried over from base.
    if (!r.cancelled) r.mediaPath = base.mediaPath;
    finish(std::move(r));
}

bool ImagePicker::presentCropper(const Image& original, const Result& base) {
    auto window = Application::shared().keyWindow();
    std::shared_ptr<ViewController> top = window ? window->rootViewController() : nullptr;
    // From here the cropper goes on top of the last controller in the presentation chain.
    if (!top) return false;
    while (auto above = top->presentedViewController()) top = above;
    std::uint64_t session = session_;
    auto cropper = std::make_shared<ImageCropperViewController>(
        original, [this, session, base](const ImageCropperViewController::Result& answer) {
            // A reset or a new request since then: that answer belongs to nobody.
            if (session != session_ || !cropping_) return;
            cropping_ = false;
            cropper_.reset();
            Result r;
            if (answer.cancelled) {
                r.cancelled = true;
            } else {
                r = base;
                r.editedImage = answer.image;
                r.cropRect = answer.cropRect;
            }
            finish(std::move(r));
        });
    // Set before presenting, since the callback ignores an answer while cropping_ is false.
    cropping_ = true;
    cropper_ = cropper;
    top->presentViewController(cropper, true);
    return true;
}

bool ImagePicker::chooseAsset(std::size_t index) {
    if (!presented_ || cropping_ || presented_->sourceType == SourceType::camera) return false;
    auto& library = PhotoLibrary::shared();
    PhotoError error;
    auto list = library.assets(!presented_->allowsVideos, &error);
    if (error != PhotoError::none) {
        Result r;
        r.error = error;
        finish(r);
        return true;
    }
    if (index >= list.size()) return false;
    const auto& asset = list[index];
    Result r;
    r.mediaPath = asset.path;
    if (asset.isVideo) {
        r.isVideo = true;  // a film gives no picture
        finish(r);
        return true;
    }
    Image picture = library.image(asset);
    if (picture.isEmpty()) {
        r.error = PhotoError::unreadable;
        finish(r);
        return true;
    }
    answerWithPicture(std::move(picture), std::move(r));
    return true;
}

bool ImagePicker::takePicture() {
    if (!presented_ || cropping_ || presented_->sourceType != SourceType::camera) return false;
    Result r;
    // present refuses a missing camera, so this covers one switched off while the request was up.
    if (!cameraAvailable) {
        r.error = PhotoError::cameraUnavailable;
        finish(r);
        return true;
    }
    answerWithPicture(cameraPicture(), {});
    return true;
}

// Tries the preset image, then the first readable photo in the library, then the bundled scene,
// and last a plain grey picture, so the camera works without any setup.
Image ImagePicker::cameraPicture() const {
    if (!cameraImage.isEmpty()) return cameraImage;
    auto& library = PhotoLibrary::shared();
    if (library.isAccessible())
        for (auto& a : library.assets(true))
            if (Image picture = library.image(a)) return picture;
    if (Image scene = Image::named(kCameraSceneImage)) return scene;
    return Image::filled({640, 480}, Color{0.5, 0.5, 0.5, 1});
}

bool ImagePicker::cancel() {
    if (!presented_) return false;
    if (cropping_) {
        // The cropper leaves and then answers the cancel itself.
        if (auto up = cropper_.lock(); up && !up->isAnswered()) {
            up->cancel();
            return true;
        }
        cropping_ = false;
        cropper_.reset();
    }
    Result r;
    r.cancelled = true;
    finish(r);
    return true;
}

// State is cleared before the completion is queued, so the completion can present a new request.
// It holds its own copies, and a later abandon does not stop it.
void ImagePicker::finish(Result result) {
    auto completion = std::move(completion_);
    completion_ = nullptr;
    presented_.reset();
    if (completion) DispatchQueue::main()->async([completion, result] { completion(result); });
}

// Drops the request without calling its completion. The session moves on first, so anything the
// cropper reports while being dismissed is ignored.
void ImagePicker::abandon() {
    ++session_;
    cropping_ = false;
    if (auto cropper = cropper_.lock(); cropper && cropper->presentingViewController())
        cropper->presentingViewController()->dismissViewController(false);
    cropper_.reset();
    presented_.reset();
    completion_ = nullptr;
}

std::uint64_t ImagePicker::presentedSession() const { return presented_ ? session_ : 0; }

// Lets a screen drop only its own request: if it holds session 4 and session 5 is now up, nothing
// happens.
void ImagePicker::abandon(std::uint64_t session) {
    if (presented_ && session == session_) abandon();
}

// session_ is not set back, so numbers handed out earlier stay stale.
void ImagePicker::reset() {
    abandon();
    history_.clear();
    cameraAvailable = true;
    frontCameraAvailable = true;
    cameraImage = {};
    cropRect.reset();
    cropperCancels = false;
}

}  // namespace platform
