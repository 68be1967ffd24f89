/*
 * Builds the content objects of messages through static factories and describes each as compact
 * JSON. A file object gets its file by takeOverFile or writeData; on success both end in the
 * virtual setLocalPath, where the file length and, for pictures, the dimensions are derived.
 * Factories finish constructing the object before these steps run, so the virtual call reaches the
 * override of the concrete class. Failed file operations are logged, not thrown, and the caller
 * still receives an object. The stored path stays as it was set; readers outside get the re-rooted
 * one from localPath().
 */
#include "ChatService/Messages/QKChatObjects.h"
#include "Utility/utils/DirectoryUtils.h"
#include "Utility/Category/QKImageCategory.h"

#include <fmt/core.h>

#include "ChatService/Messages/QKMessageFiles.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Graphics/Image.h"
#include "Utility/utils/QKLog.h"

using platform::Json;

// ---- Text ----

std::shared_ptr<QKChatText> QKChatText::init() { return std::make_shared<QKChatText>(); }

std::shared_ptr<QKChatText> QKChatText::initWithText(std::optional<std::string> text) {
    auto object = init();
    object->text_ = std::move(text);
    return object;
}

std::string QKChatText::description() const {
    Json d = Json::object();
    d["type"] = "QKChatTextInternal";
    // Without a text the key is left out, while an empty text is written as "".
    if (text_) d["text"] = *text_;
    return platform::json::serialize(d);
}

// ---- Location ----

std::shared_ptr<QKChatLocation> QKChatLocation::init() { return std::make_shared<QKChatLocation>(); }

std::shared_ptr<QKChatLocation> QKChatLocation::initWithLatitude(double latitude, double longitude,
                                                                 std::optional<std::string> address) {
    auto object = init();
    object->location_ = QKLocation{latitude, longitude};
    object->address_ = std::move(address);
    // The constructor step fills only location_; update() copies the coordinate into the doubles
    // that the getters and the description use.
    object->update();
    return object;
}

std::shared_ptr<QKChatLocation> QKChatLocation::initWithCLLocation(std::optional<QKLocation> location) {
    auto object = init();
    object->setLocation(location);
    return object;
}

void QKChatLocation::setLocation(std::optional<QKLocation> location) {
    // With nullopt the location object goes away but update() returns early, so latitude and
    // longitude keep their previous values.
    location_ = location;
    update();
}

bool QKChatLocation::update() {
    if (!location_) return false;
    latitude_ = location_->latitude;
    longitude_ = location_->longitude;
    return true;
}

std::string QKChatLocation::description() const {
    Json d = Json::object();
    d["type"] = "QKChatLocationInternal";
    // The doubles are written, not location_: after setLatitude(5) the description shows 5 even if
    // the location object still holds another coordinate.
    d["longitude"] = longitude_;
    d["latitude"] = latitude_;
    if (address_) d["address"] = *address_;
    return platform::json::serialize(d);
}

// ---- Command ----

QKChatCommand::QKChatCommand() : params_(std::make_unique<Json>(nullptr)) {}
// Defined here because the header only forward-declares Json, and unique_ptr needs the complete
// type to delete it.
QKChatCommand::~QKChatCommand() = default;

std::shared_ptr<QKChatCommand> QKChatCommand::init() { return std::make_shared<QKChatCommand>(); }

// Not const, since reading may store the default. It also affects description(), which omits
// "command" until a command has been set or cmd() has been called.
std::string QKChatCommand::cmd() {
    if (!command_) command_ = kDefaultCommand;
    return *command_;
}

const Json& QKChatCommand::params() const { return *params_; }
// Assigns into the existing Json instead of replacing the pointer, so a reference obtained from
// params() stays valid and shows the new value.
void QKChatCommand::setParams(const Json& params) { *params_ = params; }

std::string QKChatCommand::description() const {
    Json d = Json::object();
    d["type"] = "QKChatCommandInternal";
    if (command_) d["command"] = *command_;
    return platform::json::serialize(d);
}

// ---- Files ----

// Computed on every read and never written back: readers on several queues (the screens, the
// download queue) share a message, and a getter that stored its answer freed the text another
// reader was copying.
std::optional<std::string> IQKChatFile::localPath() const {
    if (!localPath_) return std::nullopt;
    return QKMessageFiles::rerootedPath(*localPath_);
}

void IQKChatFile::setLocalPath(std::optional<std::string> path) {
    localPath_ = std::move(path);
    // Reset first, so a path that is absent or names no regular file ends with length 0 and not
    // with the length of the previous file.
    fileLength_ = 0;
    // The file is checked at the path exactly as given, not at the re-rooted path that localPath()
    // returns.
    if (localPath_ && platform::files::isRegularFile(*localPath_)) {
        if (auto size = platform::files::itemSize(*localPath_)) fileLength_ = static_cast<std::int64_t>(*size);
    }
}

// The display name is stored before the checks, so it is kept even when no file is taken over.
void IQKChatFile::takeOverFile(const std::string& path, std::optional<std::string> displayName) {
    displayName_ = std::move(displayName);
    // Stored and received bodies pass a placeholder path: no folder work or new name for them.
    if (path.empty() || !platform::files::isRegularFile(path)) return;
    std::string buffer = DirectoryUtils::chatBufferDir();
    std::string name = QKMessageFiles::newChatFileName();
    std::string extension = QKMessageFiles::pathExtension(path);
    // The new name keeps only the extension of the source: "/docs/photo.jpg" becomes
    // "<buffer>/<new name>.jpg", and a source without an extension gets no trailing dot.
    std::string target = buffer + "/" + name + (extension.empty() ? "" : "." + extension);
    // A textual comparison of the parent folder with the buffer. A file already in the buffer is
    // moved, so no duplicate stays behind; a file from elsewhere is copied and the caller's
    // original remains.
    bool inBuffer = QKMessageFiles::deletingLastPathComponent(path) == buffer;
    std::error_code failed = inBuffer ? platform::files::moveItem(path, target)
                                      : platform::files::copyItem(path, target);
    // On failure no path is set, so an object fresh from a factory has a display name but no file.
    if (failed) {
        QKLOG_ERROR(className(), "initWithFile:displayName:", fmt::format("file not found:{}", path));
        return;
    }
    // Virtual call: for QKChatImage it also measures the picture at its new place.
    setLocalPath(target);
}

void IQKChatFile::writeData(platform::ByteView data, std::optional<std::string> displayName) {
    displayName_ = std::move(displayName);
    std::string target = DirectoryUtils::chatBufferDir() + "/" + QKMessageFiles::newChatFileName();
    // The call yields an error, so a true condition means that the write failed.
    if (platform::files::writeFileAtomically(target, platform::bytesToString(data))) {
        QKLOG_ERROR(className(), "initWithData:displayName:", "can't write the data");
        return;
    }
    setLocalPath(target);
}

void IQKChatFile::renameWithExtension(const std::string& extension, const char* kind) {
    // A missing path also ends here, which covers a writeData that failed just before: there is
    // nothing to rename.
    if (extension.empty() || !localPath_) return;  // an empty extension keeps the name
    std::string from = *localPath_;
    // The extension is appended, not exchanged: "<buffer>/abc" with "amr" becomes
    // "<buffer>/abc.amr".
    std::string to = from + "." + extension;
    // If the move fails, localPath_ still names the old file, so the object remains usable without
    // the extension.
    if (auto failed = platform::files::moveItem(from, to)) {
        QKLOG_ERROR(className(), "initWithData:displayName:",
                    fmt::format("can't move {} file from {} to {}, error:{}.", kind, from, to, failed.message()));
        return;
    }
    // Needed so that the stored path follows the file; it also reads the length again.
    setLocalPath(to);
}

Json IQKChatFile::baseDescription() const {
    Json d = Json::object();
    d["type"] = className();
    if (displayName_) d["filename"] = *displayName_;
    // Shows the re-rooted path, which may differ from the stored one after the Library folder has
    // moved.
    if (auto path = localPath()) d["local"] = *path;
    d["file_length"] = fileLength_;
    return d;
}

std::string IQKChatFile::description() const { return platform::json::serialize(baseDescription()); }

std::shared_ptr<QKChatFile> QKChatFile::init() { return std::make_shared<QKChatFile>(); }

std::shared_ptr<QKChatFile> QKChatFile::initWithFile(const std::string& path, std::optional<std::string> displayName) {
    auto object = init();
    object->takeOverFile(path, std::move(displayName));
    return object;
}

std::shared_ptr<QKChatFile> QKChatFile::initWithData(platform::ByteView data, std::optional<std::string> displayName) {
    auto object = init();
    object->writeData(data, std::move(displayName));
    return object;
}

// ---- Image ----

std::shared_ptr<QKChatImage> QKChatImage::init() { return std::make_shared<QKChatImage>(); }

std::shared_ptr<QKChatImage> QKChatImage::initWithFile(const std::string& path, std::optional<std::string> displayName) {
    auto object = init();
    object->takeOverFile(path, std::move(displayName));
    return object;
}

// The given bytes aren't stored as they are: they are decoded and saved anew as JPEG, so file
// content and length can differ from the input.
std::shared_ptr<QKChatImage> QKChatImage::initWithData(platform::ByteView data, std::optional<std::string> displayName) {
    return initWithUIImage(platform::Image::decode(data), std::move(displayName));
}

std::shared_ptr<QKChatImage> QKChatImage::initWithUIImage(const platform::Image& image,
                                                          std::optional<std::string> displayName) {
    // A unique name per call: pictures may be made on several threads at once.
    std::string temporary = platform::AppFolders::temporary() + "/" + QKMessageFiles::newChatFileName() + ".jpg";
    saveImage(image, temporary, 1.0);
    // Must come before the removal below: takeOverFile copies a file lying outside the chat
    // buffer, which leaves the temporary one to be deleted here.
    auto object = initWithFile(temporary, std::move(displayName));
    platform::files::removeItem(temporary);
    return object;
}

void QKChatImage::setLocalPath(std::optional<std::string> path) {
    // The base class stores the path and length first. The path is passed as a copy because it is
    // needed again for measuring.
    IQKChatFile::setLocalPath(path);
    if (path && platform::files::isRegularFile(*path)) {
        platform::Image picture = platform::Image::fromFile(*path);
        // A picture that can't be loaded leaves size_ as it was, so a size set earlier, for
        // instance with setSize, survives.
        if (!picture.isEmpty()) size_ = picture.size();
    }
}

void QKChatImage::saveOptimizedImageToDisk() {
    auto path = localPath();
    if (!path) return;
    platform::Image picture = platform::Image::fromFile(*path);
    if (picture.isEmpty()) return;
    double quality = imageOptions_ ? imageOptions_->compressionQuality() : 1.0;
    // Overwrites the file in place and doesn't go through setLocalPath, so nothing derived from
    // the file is refreshed. Each call encodes the already saved picture again.
    saveImage(picture, *path, quality);
}

std::string QKChatImage::description() const {
    Json d = baseDescription();
    d["image_size_width"] = size_.width;
    d["image_size_height"] = size_.height;
    return platform::json::serialize(d);
}

// ---- Voice ----

std::shared_ptr<QKChatVoice> QKChatVoice::init() { return std::make_shared<QKChatVoice>(); }

std::shared_ptr<QKChatVoice> QKChatVoice::initWithFile(const std::string& path, std::optional<std::string> displayName) {
    auto object = init();
    object->takeOverFile(path, std::move(displayName));
    return object;
}

std::shared_ptr<QKChatVoice> QKChatVoice::initWithData(platform::ByteView data, std::optional<std::string> displayName) {
    auto object = init();
    object->writeData(data, std::move(displayName));
    // writeData creates the file without an extension, so this has to follow it. The second
    // setLocalPath inside replaces the path stored by the first.
    object->renameWithExtension("amr", "audio");
    return object;
}

// ---- Video ----

std::shared_ptr<QKChatVideo> QKChatVideo::init() { return std::make_shared<QKChatVideo>(); }

std::shared_ptr<QKChatVideo> QKChatVideo::initWithFile(const std::string& path, std::optional<std::string> displayName) {
    auto object = init();
    object->takeOverFile(path, std::move(displayName));
    // Set whether or not the file could be taken over. Videos made from bytes keep the default,
    // false.
    object->shouldGenerateThumbnail_ = true;
    return object;
}

std::shared_ptr<QKChatVideo> QKChatVideo::initWithData(platform::ByteView data, std::optional<std::string> displayName) {
    auto object = init();
    object->writeData(data, std::move(displayName));
    // The rename step runs with an empty extension: the file keeps its name.
    object->renameWithExtension("", "video");
    return object;
}

// Adds dimensions and duration to the common file fields; the thumbnail path and the thumbnail
// request aren't part of the text.
std::string QKChatVideo::description() const {
    Json d = baseDescription();
    d["video_size_width"] = size_.width;
    d["video_size_height"] = size_.height;
    d["duration"] = duration_;
    return platform::json::serialize(d);
}
