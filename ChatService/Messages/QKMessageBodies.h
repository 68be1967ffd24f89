#pragma once

// The message bodies: one piece of content of one kind, wrapping a chat object. A body's
// back-reference to its message is weak (the message owns its bodies) and is kept by the
// message itself. No locks: the message guards its body list, and the fields are written by
// whichever queue holds the message. The download states are the exception: the download queue
// moves them on its own threads while the screens read them, so they are atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ChatService/Messages/QKChatObjects.h"

class QKMessage;

class IQKMessageBody : public std::enable_shared_from_this<IQKMessageBody> {
public:
    virtual ~IQKMessageBody() = default;

    virtual QKMessageBodyType messageBodyType() const = 0;
    // Null for a body made with init().
    const std::shared_ptr<IQKChatObject>& chatObject() const { return chatObject_; }
    std::shared_ptr<QKMessage> message() const { return message_.lock(); }
    void setMessage(const std::shared_ptr<QKMessage>& message) { message_ = message; }
    void clearMessage() { message_.reset(); }

    // Compact JSON text of the body.
    virtual std::string description() const;

    // "txt", "img", "video", "loc", "audio", "file", "cmd"; "" for any other value.
    static std::string messageBodyTypeToString(std::int64_t type);

protected:
    IQKMessageBody() = default;
    // Keeps the chat object; the chat object's own back-reference ends up empty, as the body
    // is not yet reachable while it is built.
    explicit IQKMessageBody(std::shared_ptr<IQKChatObject> chatObject);
    platform::Json baseDescription() const;

private:
    std::shared_ptr<IQKChatObject> chatObject_;
    std::weak_ptr<QKMessage> message_;
};

using QKMessageBodyPtr = std::shared_ptr<IQKMessageBody>;

class QKTextMessageBody : public IQKMessageBody {
public:
    static std::shared_ptr<QKTextMessageBody> init();
    static std::shared_ptr<QKTextMessageBody> initWithChatObject(std::shared_ptr<QKChatText> text);

    QKMessageBodyType messageBodyType() const override { return QKMessageBodyTypeText; }
    std::optional<std::string> text() const;
    void setText(std::optional<std::string> text);
    std::string description() const override;

    using IQKMessageBody::IQKMessageBody;
    QKTextMessageBody() = default;

private:
    QKChatText* chatText() const;
};

class QKLocationMessageBody : public IQKMessageBody {
public:
    static std::shared_ptr<QKLocationMessageBody> init();
    static std::shared_ptr<QKLocationMessageBody> initWithChatObject(std::shared_ptr<QKChatLocation> location);

    QKMessageBodyType messageBodyType() const override { return QKMessageBodyTypeLocation; }
    double latitude() const;
    void setLatitude(double latitude);
    double longitude() const;
    void setLongitude(double longitude);
    std::optional<std::string> address() const;
    void setAddress(std::optional<std::string> address);
    std::string description() const override;

    using IQKMessageBody::IQKMessageBody;
    QKLocationMessageBody() = default;

private:
    QKChatLocation* chatLocation() const;
};

class QKCommandMessageBody : public IQKMessageBody {
public:
    static std::shared_ptr<QKCommandMessageBody> init();
    static std::shared_ptr<QKCommandMessageBody> initWithChatObject(std::shared_ptr<QKChatCommand> command);

    QKMessageBodyType messageBodyType() const override { return QKMessageBodyTypeCommand; }
    // The chat object's command; empty for a body without chat object.
    std::optional<std::string> action() const;
    void setAction(std::optional<std::string> action);
    // Always null: parameters never leave the chat object.
    const platform::Json& params() const;
    std::string description() const override;

    using IQKMessageBody::IQKMessageBody;
    QKCommandMessageBody() = default;
};

// The fields every file-based body (image, video, voice, file) has. `displayName`,
// `localPath` and `fileLength` live in the chat object.
class IQKFileMessageBody : public IQKMessageBody {
public:
    // The server's id of the file: when none is stored, the last path component of
    // `remotePath`, which is then kept.
    std::string uuid() const;
    void setUuid(std::string uuid) { uuid_ = std::move(uuid); }
    std::optional<std::string> displayName() const;
    void setDisplayName(std::optional<std::string> name);
    std::optional<std::string> localPath() const;
    void setLocalPath(std::optional<std::string> path);
    const std::optional<std::string>& remotePath() const { return remotePath_; }
    void setRemotePath(std::optional<std::string> path) { remotePath_ = std::move(path); }
    const std::optional<std::string>& secretKey() const { return secretKey_; }
    void setSecretKey(std::optional<std::string> secret) { secretKey_ = std::move(secret); }
    std::uint64_t attachmentDownloadStatus() const { return attachmentDownloadStatus_.load(); }
    void setAttachmentDownloadStatus(std::uint64_t status) { attachmentDownloadStatus_.store(status); }
    std::int64_t fileLength() const;
    void setFileLength(std::int64_t length);

    std::string description() const override;

protected:
    explicit IQKFileMessageBody(std::shared_ptr<IQKChatObject> chatObject) : IQKMessageBody(std::move(chatObject)) {}
    IQKFileMessageBody() = default;
    IQKChatFile* chatFile() const;
    platform::Json fileDescription() const;

private:
    mutable std::string uuid_;
    std::optional<std::string> remotePath_;
    std::optional<std::string> secretKey_;
    std::atomic<std::uint64_t> attachmentDownloadStatus_{QKAttachmentDownloading};
};

class QKFileMessageBody : public IQKFileMessageBody {
public:
    static std::shared_ptr<QKFileMessageBody> init();
    static std::shared_ptr<QKFileMessageBody> initWithChatObject(std::shared_ptr<QKChatFile> file);
    // A body from a payload-form dictionary whose files belong to `chatter`; null (and a log
    // line) for an empty chatter, another "type" or a missing "url".
    static std::shared_ptr<QKFileMessageBody> fileMessageBodyFromBodyDict(const platform::Json& body,
                                                                           const std::string& chatter);

    QKMessageBodyType messageBodyType() const override { return QKMessageBodyTypeFile; }

    using IQKFileMessageBody::IQKFileMessageBody;
    QKFileMessageBody() = default;
};

class QKVoiceMessageBody : public IQKFileMessageBody {
public:
    static std::shared_ptr<QKVoiceMessageBody> init();
    static std::shared_ptr<QKVoiceMessageBody> initWithChatObject(std::shared_ptr<QKChatVoice> voice);
    static std::shared_ptr<QKVoiceMessageBody> voiceMessageBodyFromBodyDict(const platform::Json& body,
                                                                             const std::string& chatter);

    QKMessageBodyType messageBodyType() const override { return QKMessageBodyTypeVoice; }
    std::int64_t duration() const;
    void setDuration(std::int64_t seconds);
    std::string description() const override;

    using IQKFileMessageBody::IQKFileMessageBody;
    QKVoiceMessageBody() = default;
};

class QKImageMessageBody : public IQKFileMessageBody {
public:
    static std::shared_ptr<QKImageMessageBody> init();
    // Without a thumbnail, or with the picture itself as one, a thumbnail of at most 160 × 270
    // is made from the picture's file.
    static std::shared_ptr<QKImageMessageBody> initWithImage(std::shared_ptr<QKChatImage> image,
                                                             std::shared_ptr<QKChatImage> thumbnailImage);
    static std::shared_ptr<QKImageMessageBody> initWithChatObject(std::shared_ptr<QKChatImage> image);
    static std::shared_ptr<QKImageMessageBody> imageMessageBodyFromBodyDict(const platform::Json& body,
                                                                             const std::string& chatter);

    QKMessageBodyType messageBodyType() const override { return QKMessageBodyTypeImage; }
    std::shared_ptr<QKChatImage> image() const;
    const std::shared_ptr<QKChatImage>& thumbnailImage() const { return thumbnailImage_; }
    QKSize size() const;
    void setSize(QKSize size);

    std::string thumbnailUuid() const;
    void setThumbnailUuid(std::string uuid) { thumbnailUuid_ = std::move(uuid); }
    std::optional<std::string> thumbnailDisplayName() const;
    void setThumbnailDisplayName(std::optional<std::string> name);
    std::optional<std::string> thumbnailLocalPath() const;
    void setThumbnailLocalPath(std::optional<std::string> path);
    const std::optional<std::string>& thumbnailRemotePath() const { return thumbnailRemotePath_; }
    void setThumbnailRemotePath(std::optional<std::string> path) { thumbnailRemotePath_ = std::move(path); }
    const std::optional<std::string>& thumbnailSecretKey() const { return thumbnailSecretKey_; }
    void setThumbnailSecretKey(std::optional<std::string> secret) { thumbnailSecretKey_ = std::move(secret); }
    QKSize thumbnailSize() const;
    void setThumbnailSize(QKSize size);
    std::int64_t thumbnailFileLength() const;
    void setThumbnailFileLength(std::int64_t length);
    std::uint64_t thumbnailDownloadStatus() const { return thumbnailDownloadStatus_.load(); }
    void setThumbnailDownloadStatus(std::uint64_t status) { thumbnailDownloadStatus_.store(status); }

    std::string description() const override;

    using IQKFileMessageBody::IQKFileMessageBody;
    QKImageMessageBody() = default;

private:
    std::shared_ptr<QKChatImage> thumbnailImage_;
    mutable std::string thumbnailUuid_;
    std::optional<std::string> thumbnailRemotePath_;
    std::optional<std::string> thumbnailSecretKey_;
    std::atomic<std::uint64_t> thumbnailDownloadStatus_{QKAttachmentDownloading};
};

class QKVideoMessageBody : public IQKFileMessageBody {
public:
    static std::shared_ptr<QKVideoMessageBody> init();
    // Makes the cover picture (the first frame, at most 120 × 90, beside the video as
    // "thumbnail_<name>.jpg") when the video asks for one, and takes the duration from the
    // file.
    static std::shared_ptr<QKVideoMessageBody> initWithChatObject(std::shared_ptr<QKChatVideo> video);
    static std::shared_ptr<QKVideoMessageBody> videoMessageBodyFromBodyDict(const platform::Json& body,
                                                                             const std::string& chatter);

    QKMessageBodyType messageBodyType() const override { return QKMessageBodyTypeVideo; }
    std::int64_t duration() const;
    void setDuration(std::int64_t seconds);
    QKSize size() const;
    void setSize(QKSize size);
    const std::shared_ptr<QKChatImage>& coverImage() const { return coverImage_; }

    std::string thumbnailUuid() const;
    void setThumbnailUuid(std::string uuid) { thumbnailUuid_ = std::move(uuid); }
    std::optional<std::string> thumbnailLocalPath() const;
    void setThumbnailLocalPath(std::optional<std::string> path);
    const std::optional<std::string>& thumbnailRemotePath() const { return thumbnailRemotePath_; }
    void setThumbnailRemotePath(std::optional<std::string> path) { thumbnailRemotePath_ = std::move(path); }
    const std::optional<std::string>& thumbnailSecretKey() const { return thumbnailSecretKey_; }
    void setThumbnailSecretKey(std::optional<std::string> secret) { thumbnailSecretKey_ = std::move(secret); }
    std::uint64_t thumbnailDownloadStatus() const { return thumbnailDownloadStatus_.load(); }
    void setThumbnailDownloadStatus(std::uint64_t status) { thumbnailDownloadStatus_.store(status); }

    std::string description() const override;

    using IQKFileMessageBody::IQKFileMessageBody;
    QKVideoMessageBody() = default;

private:
    QKChatVideo* chatVideo() const;

    std::shared_ptr<QKChatImage> coverImage_;
    mutable std::string thumbnailUuid_;
    std::optional<std::string> thumbnailRemotePath_;
    std::optional<std::string> thumbnailSecretKey_;
    std::atomic<std::uint64_t> thumbnailDownloadStatus_{QKAttachmentDownloading};
};
