/*
 * Gives each kind of message content a typed view of the chat object it wraps. Accessors cast the
 * shared base pointer to the concrete type and forward to it, so a body without a chat object
 * reads as empty and drops writes to that content. Remote paths and secret keys stay in the body
 * itself. The image and video factories also read from disk and prepare a small preview before
 * they return the body. Descriptions are built in layers: the base adds the type, file bodies add
 * the file fields, a kind may add its own keys, and serialization comes last.
 */
#include "ChatService/Messages/QKMessageBodies.h"
#include "Utility/Category/QKImageCategory.h"

#include <cmath>

#include <fmt/core.h>

#include "ChatService/Messages/QKMessageFiles.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Media/VideoProbe.h"
#include "Utility/utils/QKLog.h"

using platform::Json;

namespace {

// Serves the "size" entry of pictures and videos; the thumbnail's entry uses longer key names and
// is built separately in the image description.
Json sizeObject(QKSize size) { return Json{{"width", size.width}, {"height", size.height}}; }

}  // namespace

// ---- The base ----

IQKMessageBody::IQKMessageBody(std::shared_ptr<IQKChatObject> chatObject) : chatObject_(std::move(chatObject)) {
    // The chat object takes this body's back-reference, which is not set while it is built.
    if (chatObject_) chatObject_->clearMessageBody();
}

// The parameter is a plain integer, so the compiler cannot report a kind that is missing here. A
// new kind without its own case would describe itself with an empty "type".
std::string IQKMessageBody::messageBodyTypeToString(std::int64_t type) {
    switch (type) {
        case QKMessageBodyTypeText: return "txt";
        case QKMessageBodyTypeImage: return "img";
        case QKMessageBodyTypeVideo: return "video";
        case QKMessageBodyTypeLocation: return "loc";
        case QKMessageBodyTypeVoice: return "audio";
        case QKMessageBodyTypeFile: return "file";
        case QKMessageBodyTypeCommand: return "cmd";
        default: return "";
    }
}

// Returns an object and not text, so that the overriding description() methods can add their keys
// before serializing. The virtual messageBodyType() supplies the concrete kind.
Json IQKMessageBody::baseDescription() const {
    Json d = Json::object();
    d["type"] = messageBodyTypeToString(messageBodyType());
    return d;
}

std::string IQKMessageBody::description() const { return platform::json::serialize(baseDescription()); }

// ---- Text ----

std::shared_ptr<QKTextMessageBody> QKTextMessageBody::init() { return std::make_shared<QKTextMessageBody>(); }

std::shared_ptr<QKTextMessageBody> QKTextMessageBody::initWithChatObject(std::shared_ptr<QKChatText> text) {
    // Plain new and not make_shared: the inherited constructor that takes a chat object stays
    // protected, so make_shared could not call it. The same holds for the other factories that
    // take a chat object.
    return std::shared_ptr<QKTextMessageBody>(new QKTextMessageBody(std::move(text)));
}

// The cast is unchecked and relies on the factory having taken a QKChatText. A null chat object
// casts to null, which is what the callers test for.
QKChatText* QKTextMessageBody::chatText() const { return static_cast<QKChatText*>(chatObject().get()); }

std::optional<std::string> QKTextMessageBody::text() const {
    return chatText() ? chatText()->text() : std::nullopt;
}

void QKTextMessageBody::setText(std::optional<std::string> text) {
    if (chatText()) chatText()->setText(std::move(text));
}

std::string QKTextMessageBody::description() const {
    Json d = baseDescription();
    // Tests whether a text is set, not whether it has characters: an empty string still writes an
    // empty "msg", while an unset text leaves the key out.
    if (auto t = text()) d["msg"] = *t;
    return platform::json::serialize(d);
}

// ---- Location ----

std::shared_ptr<QKLocationMessageBody> QKLocationMessageBody::init() {
    return std::make_shared<QKLocationMessageBody>();
}

std::shared_ptr<QKLocationMessageBody> QKLocationMessageBody::initWithChatObject(
    std::shared_ptr<QKChatLocation> location) {
    return std::shared_ptr<QKLocationMessageBody>(new QKLocationMessageBody(std::move(location)));
}

QKChatLocation* QKLocationMessageBody::chatLocation() const {
    return static_cast<QKChatLocation*>(chatObject().get());
}

double QKLocationMessageBody::latitude() const { return chatLocation() ? chatLocation()->latitude() : 0; }
void QKLocationMessageBody::setLatitude(double latitude) {
    if (chatLocation()) chatLocation()->setLatitude(latitude);
}
double QKLocationMessageBody::longitude() const { return chatLocation() ? chatLocation()->longitude() : 0; }
void QKLocationMessageBody::setLongitude(double longitude) {
    if (chatLocation()) chatLocation()->setLongitude(longitude);
}
std::optional<std::string> QKLocationMessageBody::address() const {
    return chatLocation() ? chatLocation()->address() : std::nullopt;
}
void QKLocationMessageBody::setAddress(std::optional<std::string> address) {
    if (chatLocation()) chatLocation()->setAddress(std::move(address));
}

// "lat" and "lng" are written even without a chat object, as 0; "addr" appears only when an
// address is set.
std::string QKLocationMessageBody::description() const {
    Json d = baseDescription();
    d["lat"] = latitude();
    d["lng"] = longitude();
    if (auto a = address()) d["addr"] = *a;
    return platform::json::serialize(d);
}

// ---- Command ----

std::shared_ptr<QKCommandMessageBody> QKCommandMessageBody::init() {
    return std::make_shared<QKCommandMessageBody>();
}

std::shared_ptr<QKCommandMessageBody> QKCommandMessageBody::initWithChatObject(std::shared_ptr<QKChatCommand> command) {
    return std::shared_ptr<QKCommandMessageBody>(new QKCommandMessageBody(std::move(command)));
}

std::optional<std::string> QKCommandMessageBody::action() const {
    auto* command = static_cast<QKChatCommand*>(chatObject().get());
    if (command == nullptr) return std::nullopt;
    return command->cmd();
}

void QKCommandMessageBody::setAction(std::optional<std::string> action) {
    if (auto* command = static_cast<QKChatCommand*>(chatObject().get())) command->setCmd(std::move(action));
}

// The result is a reference, so the null value must outlive the call. The local static is built on
// first use and shared by all command bodies.
const Json& QKCommandMessageBody::params() const {
    static const Json kNone = nullptr;
    return kNone;
}

// Unlike "msg" in a text body, "action" is written in every case: a body without a chat object
// gives an empty string.
std::string QKCommandMessageBody::description() const {
    Json d = baseDescription();
    d["action"] = action().value_or("");
    return platform::json::serialize(d);
}

// ---- File-based bodies ----

IQKChatFile* IQKFileMessageBody::chatFile() const { return static_cast<IQKChatFile*>(chatObject().get()); }

// The first id found sticks: once uuid_ is filled, a later setRemotePath() no longer changes the
// result. A call made before any path is known returns an empty string and stores nothing, so the
// id can still be derived afterwards. Although const, the method may write uuid_, so it needs the
// same hold on the message as a setter.
std::string IQKFileMessageBody::uuid() const {
    if (uuid_.empty() && remotePath_) uuid_ = QKMessageFiles::lastPathComponent(*remotePath_);
    return uuid_;
}

std::optional<std::string> IQKFileMessageBody::displayName() const {
    return chatFile() ? chatFile()->displayName() : std::nullopt;
}
void IQKFileMessageBody::setDisplayName(std::optional<std::string> name) {
    if (chatFile()) chatFile()->setDisplayName(std::move(name));
}
std::optional<std::string> IQKFileMessageBody::localPath() const {
    return chatFile() ? chatFile()->localPath() : std::nullopt;
}
void IQKFileMessageBody::setLocalPath(std::optional<std::string> path) {
    if (chatFile()) chatFile()->setLocalPath(std::move(path));
}
std::int64_t IQKFileMessageBody::fileLength() const { return chatFile() ? chatFile()->fileLength() : 0; }
void IQKFileMessageBody::setFileLength(std::int64_t length) {
    if (chatFile()) chatFile()->setFileLength(length);
}

// Name, local path and length come from the chat object, the url and secret from the body. Unset
// optional values leave their key out, but "file_length" is always present and is 0 without a chat
// object.
Json IQKFileMessageBody::fileDescription() const {
    Json d = baseDescription();
    if (auto n = displayName()) d["filename"] = *n;
    if (auto p = localPath()) d["local"] = *p;
    if (remotePath_) d["url"] = *remotePath_;
    if (secretKey_) d["secret"] = *secretKey_;
    d["file_length"] = fileLength();
    return d;
}

std::string IQKFileMessageBody::description() const { return platform::json::serialize(fileDescription()); }

std::shared_ptr<QKFileMessageBody> QKFileMessageBody::init() { return std::make_shared<QKFileMessageBody>(); }

std::shared_ptr<QKFileMessageBody> QKFileMessageBody::initWithChatObject(std::shared_ptr<QKChatFile> file) {
    return std::shared_ptr<QKFileMessageBody>(new QKFileMessageBody(std::move(file)));
}

// ---- Voice ----

std::shared_ptr<QKVoiceMessageBody> QKVoiceMessageBody::init() { return std::make_shared<QKVoiceMessageBody>(); }

std::shared_ptr<QKVoiceMessageBody> QKVoiceMessageBody::initWithChatObject(std::shared_ptr<QKChatVoice> voice) {
    return std::shared_ptr<QKVoiceMessageBody>(new QKVoiceMessageBody(std::move(voice)));
}

std::int64_t QKVoiceMessageBody::duration() const {
    auto* voice = static_cast<QKChatVoice*>(chatObject().get());
    return voice ? voice->duration() : 0;
}
void QKVoiceMessageBody::setDuration(std::int64_t seconds) {
    if (auto* voice = static_cast<QKChatVoice*>(chatObject().get())) voice->setDuration(seconds);
}

// "length" is the playing time in seconds; the size of the file is already there as "file_length".
std::string QKVoiceMessageBody::description() const {
    Json d = fileDescription();
    d["length"] = duration();
    return platform::json::serialize(d);
}

// ---- Image ----

std::shared_ptr<QKImageMessageBody> QKImageMessageBody::init() { return std::make_shared<QKImageMessageBody>(); }

// The null thumbnail is what makes initWithImage() produce one from the picture's file.
std::shared_ptr<QKImageMessageBody> QKImageMessageBody::initWithChatObject(std::shared_ptr<QKChatImage> image) {
    return initWithImage(std::move(image), nullptr);
}

std::shared_ptr<QKImageMessageBody> QKImageMessageBody::initWithImage(std::shared_ptr<QKChatImage> image,
                                                                      std::shared_ptr<QKChatImage> thumbnailImage) {
    // The pointer is copied, not moved, because the steps below still read the picture's path and
    // name.
    auto body = std::shared_ptr<QKImageMessageBody>(new QKImageMessageBody(image));
    // Compares pointers, not contents. A separate object is taken as it is, whatever its size and
    // even when image is null; the picture itself does not count as a thumbnail and goes on to the
    // generation below.
    if (thumbnailImage && thumbnailImage != image) {
        body->thumbnailImage_ = std::move(thumbnailImage);
        return body;
    }
    if (!image) return body;
    auto path = image->localPath();
    platform::Image picture = path ? platform::Image::fromFile(*path) : platform::Image();
    // Without a path or a loadable picture thumbnailImage_ stays null. The getters that forward to
    // it then return empty or zero values, and the matching setters do nothing.
    if (picture.isEmpty()) return body;
    platform::Size size = picture.size();
    // One factor for both sides keeps the proportions. For 320 × 480 the width allows 160 / 320 =
    // 0.5 and the height 270 / 480 = 0.5625; the smaller one gives 160 × 240. A 100 × 100 picture
    // already fits and keeps its size.
    double factor = _calculateInSampleSize(160, 270, size.width, size.height);
    // Rounds to whole pixels: a factor of 0.32 turns a height of 333 into 106.56, which becomes
    // 107.
    platform::Size target(std::round(size.width * factor), std::round(size.height * factor));
    // When the size does not change, the loaded picture is used directly and no resampling takes
    // place.
    platform::Image small = target == size ? picture : picture.resizedToFill(target);
    // The small picture gets a file and local path of its own. A picture named "photo" yields
    // "thumbnail_photo"; one without a name yields "thumbnail_".
    body->thumbnailImage_ =
        QKChatImage::initWithUIImage(small, fmt::format("thumbnail_{}", image->displayName().value_or("")));
    if (auto link = image->messageBody()) {
        body->thumbnailImage_->setMessageBody(link);
    } else {
        body->thumbnailImage_->clearMessageBody();
    }
    return body;
}

// Hands out shared ownership, so the picture can outlive the body; chatVideo() and its like return
// raw pointers that are valid only while the chat object lives.
std::shared_ptr<QKChatImage> QKImageMessageBody::image() const {
    return std::static_pointer_cast<QKChatImage>(chatObject());
}

QKSize QKImageMessageBody::size() const { return image() ? image()->size() : QKSize(); }
void QKImageMessageBody::setSize(QKSize size) {
    if (image()) image()->setSize(size);
}

// Follows the same rule as uuid(), with the thumbnail's own stored id and remote path.
std::string QKImageMessageBody::thumbnailUuid() const {
    if (thumbnailUuid_.empty() && thumbnailRemotePath_) {
        thumbnailUuid_ = QKMessageFiles::lastPathComponent(*thumbnailRemotePath_);
    }
    return thumbnailUuid_;
}

std::optional<std::string> QKImageMessageBody::thumbnailDisplayName() const {
    return thumbnailImage_ ? thumbnailImage_->displayName() : std::nullopt;
}
// Without a thumbnail object the name is dropped. The video body differs here: its
// setThumbnailLocalPath() creates the missing object.
void QKImageMessageBody::setThumbnailDisplayName(std::optional<std::string> name) {
    if (thumbnailImage_) thumbnailImage_->setDisplayName(std::move(name));
}
std::optional<std::string> QKImageMessageBody::thumbnailLocalPath() const {
    return thumbnailImage_ ? thumbnailImage_->localPath() : std::nullopt;
}
void QKImageMessageBody::setThumbnailLocalPath(std::optional<std::string> path) {
    if (thumbnailImage_) thumbnailImage_->setLocalPath(std::move(path));
}
QKSize QKImageMessageBody::thumbnailSize() const { return thumbnailImage_ ? thumbnailImage_->size() : QKSize(); }
void QKImageMessageBody::setThumbnailSize(QKSize size) {
    if (thumbnailImage_) thumbnailImage_->setSize(size);
}
std::int64_t QKImageMessageBody::thumbnailFileLength() const {
    return thumbnailImage_ ? thumbnailImage_->fileLength() : 0;
}
void QKImageMessageBody::setThumbnailFileLength(std::int64_t length) {
    if (thumbnailImage_) thumbnailImage_->setFileLength(length);
}

std::string QKImageMessageBody::description() const {
    Json d = fileDescription();
    if (auto n = thumbnailDisplayName()) d["thumbnail_displayname"] = *n;
    if (auto p = thumbnailLocalPath()) d["thumbnail_local"] = *p;
    if (thumbnailRemotePath_) d["thumb"] = *thumbnailRemotePath_;
    if (thumbnailSecretKey_) d["thumb_secret"] = *thumbnailSecretKey_;
    // The thumbnail's size and length are written even when there is no thumbnail, as zeros.
    QKSize thumb = thumbnailSize();
    d["thumbnail_size"] = Json{{"thumbnail_size_width", thumb.width}, {"thumbnail_size_height", thumb.height}};
    d["thumbnail_file_length"] = thumbnailFileLength();
    d["size"] = sizeObject(size());
    return platform::json::serialize(d);
}

// ---- Video ----

std::shared_ptr<QKVideoMessageBody> QKVideoMessageBody::init() { return std::make_shared<QKVideoMessageBody>(); }

std::shared_ptr<QKVideoMessageBody> QKVideoMessageBody::initWithChatObject(std::shared_ptr<QKChatVideo> video) {
    auto body = std::shared_ptr<QKVideoMessageBody>(new QKVideoMessageBody(video));
    // Set up before the early returns, so a body from this factory has a cover object even when no
    // cover was made; the missing local path is what tells the two apart.
    body->coverImage_ = QKChatImage::init();
    body->coverImage_->setDisplayName("coverImage");
    // Leaving here or at the file check below keeps whatever size and duration the video already
    // has.
    if (!video || !video->shouldGenerateThumbnail()) return body;
    auto path = video->localPath();
    if (!path || !platform::files::isRegularFile(*path)) return body;

    std::string error;
    auto probe = platform::media::probeVideo(*path, &error);
    // A file that cannot be probed resets the size but not the duration. The body is still
    // returned, with a cover that has no path.
    if (!probe) {
        QKLOG_ERROR("QKVideoMessageBody", "initWithChatObject:", fmt::format("thumbnailImageGenerationError {}", error));
        video->setSize(QKSize());
        return body;
    }
    platform::Size size = probe->firstFrame.size();
    // For a 640 × 480 frame both 120 / 640 and 90 / 480 give 0.1875, so the cover fills the box at
    // 120 × 90.
    double factor = _calculateInSampleSize(120, 90, size.width, size.height);
    platform::Size target(std::round(size.width * factor), std::round(size.height * factor));
    platform::Image cover = target == size ? probe->firstFrame : probe->firstFrame.resizedToFill(target);
    // The video takes the size of the scaled cover, not of the frame: size() gives 120 × 90 for a
    // 640 × 480 video.
    video->setSize(cover.size());
    // The cast drops the fraction, so 3.9 seconds are stored as 3.
    video->setDuration(static_cast<std::int64_t>(probe->durationSeconds));
    // "/a/clip.mp4" leads to "/a/thumbnail_clip.jpg". The extension is removed first, as the name
    // would otherwise end in ".mp4.jpg".
    std::string coverPath = fmt::format("{}/thumbnail_{}.jpg", QKMessageFiles::deletingLastPathComponent(*path),
                                        QKMessageFiles::lastPathComponent(QKMessageFiles::deletingPathExtension(*path)));
    // The path is set only after a successful save. If saving fails, the size and duration stored
    // above remain.
    if (saveImage(cover, coverPath, 1.0)) body->coverImage_->setLocalPath(coverPath);
    return body;
}

QKChatVideo* QKVideoMessageBody::chatVideo() const { return static_cast<QKChatVideo*>(chatObject().get()); }

std::int64_t QKVideoMessageBody::duration() const { return chatVideo() ? chatVideo()->duration() : 0; }
void QKVideoMessageBody::setDuration(std::int64_t seconds) {
    if (chatVideo()) chatVideo()->setDuration(seconds);
}
QKSize QKVideoMessageBody::size() const { return chatVideo() ? chatVideo()->size() : QKSize(); }
void QKVideoMessageBody::setSize(QKSize size) {
    if (chatVideo()) chatVideo()->setSize(size);
}

std::string QKVideoMessageBody::thumbnailUuid() const {
    if (thumbnailUuid_.empty() && thumbnailRemotePath_) {
        thumbnailUuid_ = QKMessageFiles::lastPathComponent(*thumbnailRemotePath_);
    }
    return thumbnailUuid_;
}

std::optional<std::string> QKVideoMessageBody::thumbnailLocalPath() const {
    return coverImage_ ? coverImage_->localPath() : std::nullopt;
}
void QKVideoMessageBody::setThumbnailLocalPath(std::optional<std::string> path) {
    // A body from init() has no cover object yet, so the first path set creates it.
    if (!coverImage_) coverImage_ = QKChatImage::init();
    coverImage_->setLocalPath(std::move(path));
}

// The cover's path, url and key are not part of this text, unlike the thumbnail fields of an image
// body.
std::string QKVideoMessageBody::description() const {
    Json d = fileDescription();
    d["length"] = duration();
    d["size"] = sizeObject(size());
    return platform::json::serialize(d);
}
