// The payload form of message bodies: the body objects that travel inside the message payload.
// Local paths, download statuses and the thumbnail's local data never travel: the receiver
// derives them, into the folder of the sender (one-to-one) or of the group.
#include <algorithm>
#include <memory>

#include <fmt/core.h>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageFiles.h"
#include "Platform/Core/Json.h"
#include "Utility/utils/QKLog.h"

using platform::Json;
namespace pj = platform::json;

namespace {

// A missing value leaves the key out, while an empty string is still written, so the receiver can
// tell the two apart.
void putText(Json& d, const char* key, const std::optional<std::string>& value) {
    if (value) d[key] = *value;
}
// Leaves out empty strings as well as missing values. This matters for "thumb_secret": the readers
// below fall back to the attachment's secret only when the key gives no string, and a written ""
// would take the place of that fallback.
void putNonEmpty(Json& d, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) d[key] = *value;
}

Json sizeObject(QKSize size) { return Json{{"width", size.width}, {"height", size.height}}; }

// Without a "size" object the result is a default QKSize, and a missing side counts as 0. Neither
// is an error, so a picture or video of unknown size still gets its body.
QKSize readSize(const Json& d) {
    const Json* object = pj::object(d, "size");
    if (object == nullptr) return {};
    return {pj::number(*object, "width").value_or(0), pj::number(*object, "height").value_or(0)};
}

Json textDict(const QKTextMessageBody& body) {
    Json d = {{"type", "txt"}};
    putText(d, "msg", body.text());
    return d;
}

Json locationDict(const QKLocationMessageBody& body) {
    Json d = {{"type", "loc"}};
    putText(d, "addr", body.address());
    // The coordinates are written whatever their value, while an address that is not set leaves no
    // key.
    d["lat"] = body.latitude();
    d["lng"] = body.longitude();
    return d;
}

Json commandDict(const QKCommandMessageBody& body) {
    // Unlike the text of a text body, the action is present even when it is not set: it then
    // travels as "".
    return Json{{"type", "cmd"}, {"action", body.action().value_or("")}};
}

Json imageDict(const QKImageMessageBody& body) {
    Json d = {{"type", "img"}};
    putText(d, "url", body.remotePath());
    putText(d, "filename", body.displayName());
    putNonEmpty(d, "thumb_secret", body.thumbnailSecretKey());
    putNonEmpty(d, "secret", body.secretKey());
    putText(d, "thumb", body.thumbnailRemotePath());
    d["size"] = sizeObject(body.size());
    d["file_length"] = body.fileLength();
    return d;
}

Json videoDict(const QKVideoMessageBody& body) {
    Json d = {{"type", "video"}};
    putText(d, "url", body.remotePath());
    putText(d, "filename", body.displayName());
    putNonEmpty(d, "secret", body.secretKey());
    putNonEmpty(d, "thumb_secret", body.thumbnailSecretKey());
    // An empty thumbnail URL is left out, because remoteThumbnail takes the attachment's URL
    // instead only when the key gives no string.
    putNonEmpty(d, "thumb", body.thumbnailRemotePath());
    d["length"] = body.duration();
    d["file_length"] = body.fileLength();
    d["size"] = sizeObject(body.size());
    return d;
}

Json voiceDict(const QKVoiceMessageBody& body) {
    Json d = {{"type", "audio"}};
    putText(d, "url", body.remotePath());
    putText(d, "filename", body.displayName());
    putNonEmpty(d, "secret", body.secretKey());
    d["length"] = body.duration();
    d["file_length"] = body.fileLength();
    return d;
}

Json fileDict(const QKFileMessageBody& body) {
    Json d = {{"type", "file"}};
    putText(d, "url", body.remotePath());
    putText(d, "filename", body.displayName());
    putNonEmpty(d, "secret", body.secretKey());
    d["file_length"] = body.fileLength();
    return d;
}

// The inverse of the body's own type name.
std::int64_t kindFromString(const std::optional<std::string>& type) {
    if (!type) return QKMessageBodyTypeNone;
    // Compares the type with the name of each kind in turn, so Text to Command must stay a gapless
    // range, and a kind added outside it would read as None. The "type" strings written by the
    // functions above have to equal these names, or a body would not survive its own round trip.
    for (std::int64_t kind = QKMessageBodyTypeText; kind <= QKMessageBodyTypeCommand; ++kind) {
        if (*type == IQKMessageBody::messageBodyTypeToString(kind)) return kind;
    }
    return QKMessageBodyTypeNone;
}

// The URL's last component, made safe to name a local file.
struct RemoteFile {
    std::optional<std::string> url;
    std::string lastComponent;  // as the peer wrote it
};

RemoteFile remoteFile(const Json& d, const char* key) {
    RemoteFile file;
    file.url = pj::string(d, key);
    if (file.url) file.lastComponent = QKMessageFiles::lastPathComponent(*file.url);
    return file;
}

// The thumbnail of a picture or video: its own URL, else the attachment's.
RemoteFile remoteThumbnail(const Json& d, const RemoteFile& attachment) {
    RemoteFile thumbnail = remoteFile(d, "thumb");
    // The fallback replaces URL and last component together, so a thumbnail without its own URL
    // also shares the attachment's uuid.
    return thumbnail.url ? thumbnail : attachment;
}

QKMessageBodyPtr voiceFromDict(const Json& d, const std::optional<std::string>& folder) {
    RemoteFile remote = remoteFile(d, "url");
    // The "dummy" path only satisfies the factory; the next line replaces it with the path in the
    // conversation's folder. The other attachment readers do the same.
    auto chat = QKChatVoice::initWithFile("dummy", pj::string(d, "filename"));
    chat->setLocalPath(QKMessageFiles::fileInFolder(folder, remote.lastComponent));
    chat->setDuration(pj::integer(d, "length").value_or(0));
    chat->setFileLength(pj::integer(d, "file_length").value_or(0));
    auto body = QKVoiceMessageBody::initWithChatObject(chat);
    body->setRemotePath(remote.url);
    // The uuid is taken from the URL, as the payload has no field of its own for it.
    body->setUuid(remote.lastComponent);
    // Nothing is fetched here. The body only records where the file is, where it will be stored
    // and that it is still to be downloaded.
    body->setAttachmentDownloadStatus(QKAttachmentDownloadPending);
    // A missing secret becomes "", which imageDict and its siblings leave out again when the body
    // is written back.
    body->setSecretKey(pj::string(d, "secret").value_or(""));
    return body;
}

// Works as voiceFromDict does, without a duration.
QKMessageBodyPtr fileFromDict(const Json& d, const std::optional<std::string>& folder) {
    RemoteFile remote = remoteFile(d, "url");
    auto chat = QKChatFile::initWithFile("dummy", pj::string(d, "filename"));
    chat->setLocalPath(QKMessageFiles::fileInFolder(folder, remote.lastComponent));
    chat->setFileLength(pj::integer(d, "file_length").value_or(0));
    auto body = QKFileMessageBody::initWithChatObject(chat);
    body->setRemotePath(remote.url);
    body->setUuid(remote.lastComponent);
    body->setAttachmentDownloadStatus(QKAttachmentDownloadPending);
    body->setSecretKey(pj::string(d, "secret").value_or(""));
    return body;
}

// The thumbnail's local name: the URL's last component, or "thumb_<picture name>" when that
// would be the picture's own name.
std::string thumbnailLocalName(const std::string& thumbComponent, const std::string& localName) {
    // Without the prefix, picture and thumbnail would be stored under one path. A picture "f1"
    // without its own thumbnail URL gives "thumb_f1", while a thumbnail "t9" keeps its name.
    return thumbComponent == localName ? fmt::format("thumb_{}", localName) : thumbComponent;
}

QKMessageBodyPtr imageFromDict(const Json& d, const std::optional<std::string>& folder) {
    RemoteFile remote = remoteFile(d, "url");
    // A reference into remote, which therefore has to stay alive and unchanged until the function
    // ends.
    const std::string& localName = remote.lastComponent;
    RemoteFile thumb = remoteThumbnail(d, remote);
    auto filename = pj::string(d, "filename");
    QKSize size = readSize(d);

    auto picture = QKChatImage::initWithFile("dummy", filename);
    picture->setLocalPath(QKMessageFiles::fileInFolder(folder, localName));
    picture->setFileLength(pj::integer(d, "file_length").value_or(0));
    picture->setSize(size);
    // The thumbnail shares the picture's display name. Its size is computed from the picture's
    // size, since the payload carries none for it.
    auto thumbnail = QKChatImage::initWithFile("dummy", filename);
    thumbnail->setLocalPath(QKMessageFiles::fileInFolder(folder, thumbnailLocalName(thumb.lastComponent, localName)));
    thumbnail->setSize(QKMessage::calculateThumbSize(size));

    auto body = QKImageMessageBody::initWithImage(picture, thumbnail);
    body->setUuid(localName);
    body->setRemotePath(remote.url);
    body->setAttachmentDownloadStatus(QKAttachmentDownloadPending);
    body->setThumbnailDownloadStatus(QKAttachmentDownloadPending);
    body->setSecretKey(pj::string(d, "secret").value_or(""));
    body->setThumbnailUuid(thumb.lastComponent);
    body->setThumbnailRemotePath(thumb.url);
    // Without a secret of its own the thumbnail uses the picture's, so setSecretKey must already
    // have run. With "secret" = "s1" and no "thumb_secret", both keys are "s1".
    body->setThumbnailSecretKey(pj::string(d, "thumb_secret").value_or(body->secretKey().value_or("")));
    return body;
}

QKMessageBodyPtr videoFromDict(const Json& d, const std::optional<std::string>& folder) {
    RemoteFile remote = remoteFile(d, "url");
    // The local name gets an extension the URL lacks, while the uuid below stays the bare
    // component: "f1" is stored as "f1.mp4". An empty component stays empty, so that no file is
    // named just ".mp4".
    std::string localName = remote.lastComponent.empty() ? "" : remote.lastComponent + ".mp4";
    auto chat = QKChatVideo::initWithFile("dummy", pj::string(d, "filename"));
    chat->setLocalPath(QKMessageFiles::fileInFolder(folder, localName));
    chat->setDuration(pj::integer(d, "length").value_or(0));
    chat->setFileLength(pj::integer(d, "file_length").value_or(0));
    auto body = QKVideoMessageBody::initWithChatObject(chat);
    body->setUuid(remote.lastComponent);
    body->setRemotePath(remote.url);
    body->setAttachmentDownloadStatus(QKAttachmentDownloadPending);
    body->setThumbnailDownloadStatus(QKAttachmentDownloadPending);
    body->setSecretKey(pj::string(d, "secret").value_or(""));
    RemoteFile thumb = remoteThumbnail(d, remote);
    // Reads back the secret set two lines above, so that order must stay.
    body->setThumbnailSecretKey(pj::string(d, "thumb_secret").value_or(body->secretKey().value_or("")));
    // The comparison is with the name that includes ".mp4". A video "f1" without its own thumbnail
    // URL therefore stores the thumbnail as "f1", which already differs from "f1.mp4" and needs no
    // prefix.
    body->setThumbnailLocalPath(
        QKMessageFiles::fileInFolder(folder, thumbnailLocalName(thumb.lastComponent, localName)));
    body->setSize(readSize(d));
    body->setThumbnailUuid(thumb.lastComponent);
    body->setThumbnailRemotePath(thumb.url);
    return body;
}

// The shared checks of the class-level factories; the dictionary ready for the reader, or
// null.
std::optional<Json> factoryInput(const Json& body, const std::string& chatter, const char* ownType,
                                 const char* className, const char* operation, bool wrapsSize) {
    // The chatter names the folder for the attachment, so an empty one is refused before anything
    // is read.
    if (chatter.empty()) {
        QKLOG_ERROR(className, operation, "invalid chatter");
        return std::nullopt;
    }
    // A missing type is accepted and filled in further down. One that is present must be a string
    // equal to the caller's own type, so a "video" dictionary cannot become an image body.
    const Json* type = pj::value(body, "type");
    if (type != nullptr && !(type->is_string() && type->get<std::string>() == ownType)) {
        QKLOG_ERROR(className, operation, "invalid body type");
        return std::nullopt;
    }
    // The uuid and the local name both derive from the URL, so here, unlike in
    // createMessageBodyFromBodyDict, a body without one is refused.
    auto url = pj::string(body, "url");
    if (!url || url->empty()) {
        QKLOG_ERROR(className, operation, "invalid url");
        return std::nullopt;
    }
    // The changes go into a copy; the caller's dictionary stays as it was.
    Json copy = body;
    if (type == nullptr) copy["type"] = ownType;
    // Callers may give the size flat: {"width": 100, "height": 50} becomes {"size": {"width": 100,
    // "height": 50}}, the form readSize expects. Both sides must be present, and an existing
    // "size" object wins over them.
    if (wrapsSize && pj::value(body, "width") != nullptr && pj::value(body, "height") != nullptr &&
        pj::object(body, "size") == nullptr) {
        copy["size"] = Json{{"width", body["width"]}, {"height", body["height"]}};
    }
    return copy;
}

template <class Body>
std::shared_ptr<Body> fromFactoryInput(const std::optional<Json>& input, const std::string& chatter) {
    // factoryInput has already logged the reason, so its failure is simply passed on as null.
    if (!input) return nullptr;
    // The chatter is handed over as the "from" of a one-to-one message, which makes the common
    // reader place the attachment in that chatter's folder.
    auto body = QKMessage::createMessageBodyFromBodyDict(*input, Json{{"from", chatter}}, false);
    // Gives null when the reader returned no body or one of another class.
    return std::dynamic_pointer_cast<Body>(body);
}

}  // namespace

// Null bodies and unknown kinds give a JSON null instead of an error; messageToRawString tests for
// it and leaves such bodies out.
Json QKMessage::createMessageBodyDictFromBody(const QKMessageBodyPtr& body) {
    if (!body) return nullptr;
    // The casts are unchecked, so each body class must report the kind that belongs to it.
    switch (body->messageBodyType()) {
        case QKMessageBodyTypeText: return textDict(static_cast<const QKTextMessageBody&>(*body));
        case QKMessageBodyTypeImage: return imageDict(static_cast<const QKImageMessageBody&>(*body));
        case QKMessageBodyTypeVideo: return videoDict(static_cast<const QKVideoMessageBody&>(*body));
        case QKMessageBodyTypeLocation: return locationDict(static_cast<const QKLocationMessageBody&>(*body));
        case QKMessageBodyTypeVoice: return voiceDict(static_cast<const QKVoiceMessageBody&>(*body));
        case QKMessageBodyTypeFile: return fileDict(static_cast<const QKFileMessageBody&>(*body));
        case QKMessageBodyTypeCommand: return commandDict(static_cast<const QKCommandMessageBody&>(*body));
        default: return nullptr;
    }
}

// The counterpart of createMessageBodyDictFromBody. Missing fields get defaults, and only a
// dictionary that is not an object or has no known type gives null, so a peer's incomplete body is
// still shown as far as possible.
QKMessageBodyPtr QKMessage::createMessageBodyFromBodyDict(const Json& bodyDict, const Json& messageDict,
                                                          bool isGroup) {
    if (!bodyDict.is_object()) return nullptr;
    std::int64_t kind = kindFromString(pj::string(bodyDict, "type"));
    if (kind == QKMessageBodyTypeNone) return nullptr;
    // The conversation is named by the receiver in a group and by the sender otherwise. Only this
    // one address is read from messageDict, so callers may pass an object holding nothing else.
    auto chatter = pj::string(messageDict, isGroup ? "to" : "from").value_or("");
    // A lambda, so that the folder is looked up only for the four kinds with a file. With no
    // chatter there is no folder, and the readers pass that on to fileInFolder.
    auto folder = [&]() -> std::optional<std::string> {
        return chatter.empty() ? std::nullopt : QKMessageFiles::chatterDir(chatter);
    };
    switch (kind) {
        case QKMessageBodyTypeText:
            return QKTextMessageBody::initWithChatObject(QKChatText::initWithText(pj::string(bodyDict, "msg")));
        case QKMessageBodyTypeLocation:
            return QKLocationMessageBody::initWithChatObject(QKChatLocation::initWithLatitude(
                pj::number(bodyDict, "lat").value_or(0), pj::number(bodyDict, "lng").value_or(0),
                pj::string(bodyDict, "addr")));
        case QKMessageBodyTypeCommand: {
            auto command = QKChatCommand::init();
            command->setCmd(pj::string(bodyDict, "action"));
            return QKCommandMessageBody::initWithChatObject(command);
        }
        case QKMessageBodyTypeVoice: return voiceFromDict(bodyDict, folder());
        case QKMessageBodyTypeFile: return fileFromDict(bodyDict, folder());
        case QKMessageBodyTypeImage: return imageFromDict(bodyDict, folder());
        case QKMessageBodyTypeVideo: return videoFromDict(bodyDict, folder());
        default: return nullptr;
    }
}

// Shrinks a size to fit 120 by 90 and keeps its proportions; smaller sizes stay as they are. For
// 1200 by 600 the factors are 90/600 = 0.15 and 120/1200 = 0.1, and the smaller one gives 120 by
// 60. A size of 0 by 0 skips the division.
QKSize QKMessage::calculateThumbSize(QKSize size) {
    float width = static_cast<float>(size.width);
    float height = static_cast<float>(size.height);
    float factor = 1.0f;
    if (height > 90.0f || width > 120.0f) factor = std::min(90.0f / height, 120.0f / width);
    return {static_cast<double>(width * factor), static_cast<double>(height * factor)};
}

// Accepts a dictionary with flat "width" and "height" too, since a picture has a size that
// factoryInput can wrap.
std::shared_ptr<QKImageMessageBody> QKImageMessageBody::imageMessageBodyFromBodyDict(const Json& body,
                                                                                      const std::string& chatter) {
    return fromFactoryInput<QKImageMessageBody>(
        factoryInput(body, chatter, "img", "QKImageMessageBody", "imageMessageBodyFromBodyDict:forChatter:", true),
        chatter);
}

// No size wrapping here: voiceFromDict reads a duration and a file length, but no dimensions.
std::shared_ptr<QKVoiceMessageBody> QKVoiceMessageBody::voiceMessageBodyFromBodyDict(const Json& body,
                                                                                      const std::string& chatter) {
    return fromFactoryInput<QKVoiceMessageBody>(
        factoryInput(body, chatter, "audio", "QKVoiceMessageBody", "voiceMessageBodyFromBodyDict:forChatter:", false),
        chatter);
}

// Wraps a flat size as the image factory does, because videoFromDict also reads it through
// readSize.
std::shared_ptr<QKVideoMessageBody> QKVideoMessageBody::videoMessageBodyFromBodyDict(const Json& body,
                                                                                      const std::string& chatter) {
    return fromFactoryInput<QKVideoMessageBody>(
        factoryInput(body, chatter, "video", "QKVideoMessageBody", "videoMessageBodyFromBodyDict:forChatter:", true),
        chatter);
}

// The strictest difference from the common reader is the URL: a file dictionary without one gives
// null here.
std::shared_ptr<QKFileMessageBody> QKFileMessageBody::fileMessageBodyFromBodyDict(const Json& body,
                                                                                   const std::string& chatter) {
    return fromFactoryInput<QKFileMessageBody>(
        factoryInput(body, chatter, "file", "QKFileMessageBody", "fileMessageBodyFromBodyDict:forChatter:", false),
        chatter);
}
