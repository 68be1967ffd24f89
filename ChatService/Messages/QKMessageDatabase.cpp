// The stored form of message bodies: the dictionaries of the database's messageBodies column.
// It keeps what only this client knows (local paths, download statuses, the thumbnail's local
// copy) and names the kind by number.
#include <memory>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessageFiles.h"
#include "Platform/Core/Json.h"

using platform::Json;
namespace pj = platform::json;

namespace {

// A missing value leaves its key out instead of writing null, so the reader can tell "not set"
// from an empty string, which is written as "".
void putText(Json& d, const char* key, const std::optional<std::string>& value) {
    if (value) d[key] = *value;
}

// The key names are parameters because a picture's own size uses width and height while its
// thumbnail's uses thumbWidth and thumbHeight.
Json storedSize(QKSize size, const char* widthKey, const char* heightKey) {
    return Json{{widthKey, size.width}, {heightKey, size.height}};
}

// Counterpart of storedSize. A missing object gives the default size and a missing side counts as
// 0, so an incomplete row still yields a body.
QKSize readSize(const Json& d, const char* key, const char* widthKey, const char* heightKey) {
    const Json* object = pj::object(d, key);
    if (object == nullptr) return {};
    return {pj::number(*object, widthKey).value_or(0), pj::number(*object, heightKey).value_or(0)};
}

// Used by the file and image kinds. voiceDict and videoDict write the same four keys themselves,
// so a renamed key has to change there too and in the readers below.
void putFileFields(Json& d, const IQKFileMessageBody& body) {
    putText(d, "url", body.remotePath());
    putText(d, "filename", body.displayName());
    putText(d, "localPath", body.localPath());
    putText(d, "secret", body.secretKey());
}

Json textDict(const QKTextMessageBody& body) {
    Json d = Json::object();
    putText(d, "text", body.text());
    return d;
}

Json locationDict(const QKLocationMessageBody& body) {
    Json d = Json::object();
    putText(d, "address", body.address());
    d["latitude"] = body.latitude();
    d["longitude"] = body.longitude();
    return d;
}

Json commandDict(const QKCommandMessageBody& body) {
    Json d = Json::object();
    auto action = body.action();
    // An empty action is dropped like a missing one. On reading, commandFromDict then passes on no
    // action and the body reports the default command text.
    if (action && !action->empty()) d["action"] = *action;
    return d;
}

Json fileDict(const QKFileMessageBody& body) {
    Json d = Json::object();
    putFileFields(d, body);
    // Bytes. This kind stores no download status, unlike voice, image and video.
    d["length"] = body.fileLength();
    return d;
}

Json voiceDict(const QKVoiceMessageBody& body) {
    Json d = Json::object();
    putText(d, "url", body.remotePath());
    putText(d, "filename", body.displayName());
    // The playing time has its own key here because "length" below holds the file size in bytes. A
    // clip of 7 seconds and 999 bytes is stored as duration 7, length 999.
    d["duration"] = body.duration();
    putText(d, "localPath", body.localPath());
    putText(d, "secret", body.secretKey());
    d["attachmentDownloadStatus"] = body.attachmentDownloadStatus();
    d["length"] = body.fileLength();
    return d;
}

// Stores both halves of the picture side by side: the plain keys describe the full image, the
// "thumb" keys its thumbnail. Each half has its own URL, secret, length, size and download status,
// since the two are fetched separately.
Json imageDict(const QKImageMessageBody& body) {
    Json d = Json::object();
    putFileFields(d, body);
    d["size"] = storedSize(body.size(), "width", "height");
    d["length"] = body.fileLength();
    putText(d, "thumbUrl", body.thumbnailRemotePath());
    putText(d, "thumbFilename", body.thumbnailDisplayName());
    putText(d, "thumbLocalPath", body.thumbnailLocalPath());
    putText(d, "thumbSecret", body.thumbnailSecretKey());
    d["thumbnailDownloadStatus"] = body.thumbnailDownloadStatus();
    d["attachmentDownloadStatus"] = body.attachmentDownloadStatus();
    d["thumbSize"] = storedSize(body.thumbnailSize(), "thumbWidth", "thumbHeight");
    d["thumbFileLength"] = body.thumbnailFileLength();
    return d;
}

// The thumbnail part is smaller than an image's: its URL, local path, secret and status are kept,
// but no file name, size or length. The "size" written here is the body's own.
Json videoDict(const QKVideoMessageBody& body) {
    Json d = Json::object();
    putText(d, "url", body.remotePath());
    putText(d, "filename", body.displayName());
    d["duration"] = body.duration();
    putText(d, "localPath", body.localPath());
    putText(d, "secret", body.secretKey());
    putText(d, "thumbUrl", body.thumbnailRemotePath());
    putText(d, "thumbLocalPath", body.thumbnailLocalPath());
    putText(d, "thumbSecret", body.thumbnailSecretKey());
    d["thumbnailDownloadStatus"] = body.thumbnailDownloadStatus();
    d["attachmentDownloadStatus"] = body.attachmentDownloadStatus();
    d["size"] = storedSize(body.size(), "width", "height");
    d["length"] = body.fileLength();
    return d;
}

// A missing status reads as 0, which is QKAttachmentDownloading. A negative number is also turned
// into 0, because a plain cast to unsigned would make -1 a huge value that matches no status.
std::uint64_t readStatus(const Json& d, const char* key) {
    auto value = pj::integer(d, key).value_or(0);
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// The stored length replaces the one measured when the local path is set.
void readFileFields(IQKFileMessageBody& body, const Json& d) {
    // The path has to come before the length below: the other way round, the measured length would
    // overwrite the stored one.
    body.setLocalPath(pj::string(d, "localPath"));
    body.setRemotePath(pj::string(d, "url"));
    body.setFileLength(pj::integer(d, "length").value_or(0));
    // A missing secret becomes an empty string here, so a row read without the key is written back
    // with "secret" set to "".
    body.setSecretKey(pj::string(d, "secret").value_or(""));
}

QKMessageBodyPtr textFromDict(const Json& d) {
    auto chat = QKChatText::initWithText(pj::string(d, "text"));
    auto body = QKTextMessageBody::initWithChatObject(chat);
    // The chat object and its body refer to each other. The body takes the chat object when it is
    // made, so this back link can only be set afterwards; without it chatObject()->messageBody()
    // would not lead to the new body. The other readers end the same way.
    chat->setMessageBody(body);
    return body;
}

QKMessageBodyPtr locationFromDict(const Json& d) {
    // Missing coordinates become 0, so a damaged row reads as the point 0, 0 and is not dropped.
    auto chat = QKChatLocation::initWithLatitude(pj::number(d, "latitude").value_or(0),
                                                 pj::number(d, "longitude").value_or(0), pj::string(d, "address"));
    auto body = QKLocationMessageBody::initWithChatObject(chat);
    chat->setMessageBody(body);
    return body;
}

QKMessageBodyPtr commandFromDict(const Json& d) {
    auto chat = QKChatCommand::init();
    // Passed on without a fallback of its own: a row without "action" reads back with the default
    // command text.
    chat->setCmd(pj::string(d, "action"));
    auto body = QKCommandMessageBody::initWithChatObject(chat);
    chat->setMessageBody(body);
    return body;
}

QKMessageBodyPtr fileFromDict(const Json& d) {
    // "dummy" only fills the path argument; readFileFields sets the stored local path right after.
    // The display name is given here because readFileFields does not set it.
    auto chat = QKChatFile::initWithFile("dummy", pj::string(d, "filename"));
    auto body = QKFileMessageBody::initWithChatObject(chat);
    readFileFields(*body, d);
    chat->setMessageBody(body);
    return body;
}

QKMessageBodyPtr voiceFromDict(const Json& d) {
    auto chat = QKChatVoice::initWithFile("dummy", pj::string(d, "filename"));
    auto body = QKVoiceMessageBody::initWithChatObject(chat);
    readFileFields(*body, d);
    // Set apart from readFileFields, which covers only what the file and voice kinds have in
    // common; "length" there is in bytes, this is the playing time.
    body->setDuration(pj::integer(d, "duration").value_or(0));
    body->setAttachmentDownloadStatus(readStatus(d, "attachmentDownloadStatus"));
    chat->setMessageBody(body);
    return body;
}

// Builds two chat images, fills in their paths, lengths and sizes, and joins them in one body.
// What belongs to the transfer (URLs, uuids, secrets, statuses) is then set through the body, for
// the picture and the thumbnail in turn.
QKMessageBodyPtr imageFromDict(const Json& d) {
    auto picture = QKChatImage::initWithFile("dummy", pj::string(d, "filename"));
    picture->setLocalPath(pj::string(d, "localPath"));
    // Follows the local path, as in readFileFields, so that the stored length is the last one set.
    // The thumbnail below keeps the same order.
    picture->setFileLength(pj::integer(d, "length").value_or(0));
    picture->setSize(readSize(d, "size", "width", "height"));
    auto thumbnail = QKChatImage::initWithFile("dummy", pj::string(d, "thumbFilename"));
    thumbnail->setLocalPath(pj::string(d, "thumbLocalPath"));
    thumbnail->setFileLength(pj::integer(d, "thumbFileLength").value_or(0));
    thumbnail->setSize(readSize(d, "thumbSize", "thumbWidth", "thumbHeight"));
    auto body = QKImageMessageBody::initWithImage(picture, thumbnail);
    auto url = pj::string(d, "url");
    body->setRemotePath(url);
    body->setUuid(url ? QKMessageFiles::lastPathComponent(*url) : "");
    auto thumbUrl = pj::string(d, "thumbUrl");
    body->setThumbnailRemotePath(thumbUrl);
    body->setThumbnailUuid(thumbUrl ? QKMessageFiles::lastPathComponent(*thumbUrl) : "");
    body->setSecretKey(pj::string(d, "secret").value_or(""));
    body->setThumbnailSecretKey(pj::string(d, "thumbSecret").value_or(""));
    body->setAttachmentDownloadStatus(readStatus(d, "attachmentDownloadStatus"));
    body->setThumbnailDownloadStatus(readStatus(d, "thumbnailDownloadStatus"));
    // Both chat images point back to the one body, so it can be reached from either of them.
    picture->setMessageBody(body);
    thumbnail->setMessageBody(body);
    return body;
}

QKMessageBodyPtr videoFromDict(const Json& d) {
    // The stored file stays where it is: taking it over would leave one more copy in the chat
    // buffer every time the row is read.
    auto localPath = pj::string(d, "localPath");
    auto chat = QKChatVideo::init();
    chat->setDisplayName(pj::string(d, "filename"));
    // Turned off before the body exists and gets its path, so that reading a row does not create a
    // thumbnail file. The stored thumbnail path is set further down.
    chat->setShouldGenerateThumbnail(false);
    auto body = QKVideoMessageBody::initWithChatObject(chat);
    body->setLocalPath(localPath);
    auto url = pj::string(d, "url");
    body->setRemotePath(url);
    body->setUuid(url ? QKMessageFiles::lastPathComponent(*url) : "");
    body->setFileLength(pj::integer(d, "length").value_or(0));
    body->setDuration(pj::integer(d, "duration").value_or(0));
    // No fallback to "" here, unlike the image kind: a video whose thumbnail has no secret keeps
    // that as "not set", and the key stays out when the row is written again.
    body->setThumbnailSecretKey(pj::string(d, "thumbSecret"));
    auto thumbUrl = pj::string(d, "thumbUrl");
    body->setThumbnailRemotePath(thumbUrl);
    body->setThumbnailLocalPath(pj::string(d, "thumbLocalPath"));
    body->setThumbnailUuid(thumbUrl ? QKMessageFiles::lastPathComponent(*thumbUrl) : "");
    body->setSize(readSize(d, "size", "width", "height"));
    body->setSecretKey(pj::string(d, "secret").value_or(""));
    body->setAttachmentDownloadStatus(readStatus(d, "attachmentDownloadStatus"));
    body->setThumbnailDownloadStatus(readStatus(d, "thumbnailDownloadStatus"));
    chat->setMessageBody(body);
    return body;
}

}  // namespace

// Picks the writer by the body's kind number. A null body or an unknown kind gives JSON null,
// which callers have to check for, as storedBodyDictionaries does. The casts rely on
// messageBodyType() agreeing with the real class.
Json QKMessage::createBodyDictFromMessageBody(const QKMessageBodyPtr& body) {
    if (!body) return nullptr;
    Json d;
    switch (body->messageBodyType()) {
        case QKMessageBodyTypeText: d = textDict(static_cast<const QKTextMessageBody&>(*body)); break;
        case QKMessageBodyTypeImage: d = imageDict(static_cast<const QKImageMessageBody&>(*body)); break;
        case QKMessageBodyTypeVideo: d = videoDict(static_cast<const QKVideoMessageBody&>(*body)); break;
        case QKMessageBodyTypeLocation: d = locationDict(static_cast<const QKLocationMessageBody&>(*body)); break;
        case QKMessageBodyTypeVoice: d = voiceDict(static_cast<const QKVoiceMessageBody&>(*body)); break;
        case QKMessageBodyTypeFile: d = fileDict(static_cast<const QKFileMessageBody&>(*body)); break;
        case QKMessageBodyTypeCommand: d = commandDict(static_cast<const QKCommandMessageBody&>(*body)); break;
        default: return nullptr;
    }
    // Added last, after the switch has assigned a whole new dictionary to d.
    // createMessageBodysFromDicts chooses its reader by this number, so a row without it cannot be
    // read back.
    d["messageBodyType"] = body->messageBodyType();
    return d;
}

// Entries that are no object or have an unknown kind are skipped, so one bad entry does not lose
// the rest. The result can therefore be shorter than the input, and its indexes need not match.
QKMessage::Bodies QKMessage::createMessageBodysFromDicts(const Json& dictionaries) {
    Bodies bodies;
    if (!dictionaries.is_array()) return bodies;
    for (const Json& d : dictionaries) {
        if (!d.is_object()) continue;
        QKMessageBodyPtr body;
        // 0 is none of the kinds, which run from 1 to 7, so a missing number ends in the default
        // branch.
        switch (pj::integer(d, "messageBodyType").value_or(0)) {
            case QKMessageBodyTypeText: body = textFromDict(d); break;
            case QKMessageBodyTypeImage: body = imageFromDict(d); break;
            case QKMessageBodyTypeVideo: body = videoFromDict(d); break;
            case QKMessageBodyTypeLocation: body = locationFromDict(d); break;
            case QKMessageBodyTypeVoice: body = voiceFromDict(d); break;
            case QKMessageBodyTypeFile: body = fileFromDict(d); break;
            case QKMessageBodyTypeCommand: body = commandFromDict(d); break;
            default: break;
        }
        if (body) bodies.push_back(std::move(body));
    }
    return bodies;
}

// Moves each status equal to `from` to `to` and tells whether anything changed. The thumbnail and
// the attachment are checked separately: from 0 to 2, an image with a finished thumbnail and a
// running attachment changes only the attachment.
bool QKMessage::changeBodiesDownloadStatusFrom(std::uint64_t from, std::uint64_t to) {
    bool changed = false;
    for (const auto& body : messageBodies()) {
        auto type = body->messageBodyType();
        if (type == QKMessageBodyTypeImage) {
            auto& image = static_cast<QKImageMessageBody&>(*body);
            if (image.thumbnailDownloadStatus() == from) {
                image.setThumbnailDownloadStatus(to);
                changed = true;
            }
        } else if (type == QKMessageBodyTypeVideo) {
            auto& video = static_cast<QKVideoMessageBody&>(*body);
            if (video.thumbnailDownloadStatus() == from) {
                video.setThumbnailDownloadStatus(to);
                changed = true;
            }
        }
        // Not an else branch: images and videos pass through both checks, voice and file bodies
        // only this one. The list also guards the cast, which is valid only for bodies with an
        // attachment.
        if (type == QKMessageBodyTypeImage || type == QKMessageBodyTypeVideo || type == QKMessageBodyTypeVoice ||
            type == QKMessageBodyTypeFile) {
            auto& file = static_cast<IQKFileMessageBody&>(*body);
            if (file.attachmentDownloadStatus() == from) {
                file.setAttachmentDownloadStatus(to);
                changed = true;
            }
        }
    }
    return changed;
}

// Keeps the order of the bodies. One without a stored form is left out, so the list holds no null
// entries.
Json QKMessage::storedBodyDictionaries() const {
    Json list = Json::array();
    for (const auto& body : messageBodies()) {
        Json d = createBodyDictFromMessageBody(body);
        if (!d.is_null()) list.push_back(std::move(d));
    }
    return list;
}
