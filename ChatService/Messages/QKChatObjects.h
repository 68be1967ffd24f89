#pragma once

// The chat objects: the content a message body carries (a text, a location, a command, or a
// file on disk: picture, voice recording, video, any file).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Crypto.h"
#include "Platform/Core/JsonFwd.h"
#include "Platform/Graphics/Geometry.h"

namespace platform {
class Image;
}

class IQKMessageBody;

// Kinds of message bodies; 0 is a body of none of these.
enum QKMessageBodyType : std::int64_t {
    QKMessageBodyTypeNone = 0,
    QKMessageBodyTypeText = 1,
    QKMessageBodyTypeImage = 2,
    QKMessageBodyTypeVideo = 3,
    QKMessageBodyTypeLocation = 4,
    QKMessageBodyTypeVoice = 5,
    QKMessageBodyTypeFile = 6,
    QKMessageBodyTypeCommand = 7,
};

// Download state of an attachment (and, on image and video bodies, of the thumbnail).
enum QKAttachmentDownloadStatus : std::uint64_t {
    QKAttachmentDownloading = 0,
    QKAttachmentDownloadSucceeded = 1,
    QKAttachmentDownloadFailed = 2,
    QKAttachmentDownloadPending = 3,  // received, not fetched yet
};

using QKSize = platform::Size;

// Every chat object. Its back-reference to the body that uses it is weak (the body owns the
// chat object). No locks: whoever holds the message reads and writes it.
class IQKChatObject {
public:
    virtual ~IQKChatObject() = default;

    std::shared_ptr<IQKMessageBody> messageBody() const { return messageBody_.lock(); }
    void setMessageBody(const std::shared_ptr<IQKMessageBody>& body) { messageBody_ = body; }
    void clearMessageBody() { messageBody_.reset(); }

    // Recomputes derived fields; whether that was possible.
    virtual bool update() { return true; }
    // Compact JSON text of the object.
    virtual std::string description() const = 0;

private:
    std::weak_ptr<IQKMessageBody> messageBody_;
};

class QKChatText : public IQKChatObject {
public:
    static std::shared_ptr<QKChatText> init();
    static std::shared_ptr<QKChatText> initWithText(std::optional<std::string> text);

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    std::string description() const override;

private:
    std::optional<std::string> text_;
};

// The stand-in of the platform's location object: one coordinate.
struct QKLocation {
    double latitude = 0;
    double longitude = 0;
};

class QKChatLocation : public IQKChatObject {
public:
    static std::shared_ptr<QKChatLocation> init();
    static std::shared_ptr<QKChatLocation> initWithLatitude(double latitude, double longitude,
                                                            std::optional<std::string> address);
    static std::shared_ptr<QKChatLocation> initWithCLLocation(std::optional<QKLocation> location);

    double latitude() const { return latitude_; }
    // The doubles only: the location object keeps its coordinate.
    void setLatitude(double latitude) { latitude_ = latitude; }
    double longitude() const { return longitude_; }
    void setLongitude(double longitude) { longitude_ = longitude; }
    const std::optional<std::string>& address() const { return address_; }
    void setAddress(std::optional<std::string> address) { address_ = std::move(address); }
    const std::optional<QKLocation>& location() const { return location_; }
    // Stores the location and copies its coordinate into the doubles.
    void setLocation(std::optional<QKLocation> location);

    // Copies the location object's coordinate; false without one.
    bool update() override;
    std::string description() const override;

private:
    double latitude_ = 0;
    double longitude_ = 0;
    std::optional<std::string> address_;
    std::optional<QKLocation> location_;
};

class QKChatCommand : public IQKChatObject {
public:
    static constexpr const char* kDefaultCommand = "quorvix cmd chat";

    static std::shared_ptr<QKChatCommand> init();

    // The stored command; with none stored, the default is stored and returned.
    std::string cmd();
    // Nothing (nullopt) brings the default back on the next read.
    void setCmd(std::optional<std::string> command) { command_ = std::move(command); }
    // Parameters live in memory only: neither the payload nor the database carries them.
    const platform::Json& params() const;
    void setParams(const platform::Json& params);
    std::string description() const override;

    QKChatCommand();
    ~QKChatCommand() override;

private:
    std::optional<std::string> command_;
    std::unique_ptr<platform::Json> params_;
};

// The operations every file chat object answers. A chat object takes its file into the chat
// buffer when it is created; its path reads re-rooted onto the running installation's Library
// folder.
class IQKChatFile : public IQKChatObject {
public:
    const std::optional<std::string>& displayName() const { return displayName_; }
    void setDisplayName(std::optional<std::string> name) { displayName_ = std::move(name); }
    // The stored path moved onto the current Library folder (the part after the last
    // "/Library/", compared without case, or the whole path when there is none).
    std::optional<std::string> localPath() const;
    // Stores the path and refreshes the file length (and what the kind derives from the file).
    virtual void setLocalPath(std::optional<std::string> path);
    std::int64_t fileLength() const { return fileLength_; }
    void setFileLength(std::int64_t length) { fileLength_ = length; }

    // Name of the file class in descriptions ("QKChatImageInternal"...).
    virtual const char* className() const = 0;
    std::string description() const override;

protected:
    // Takes the file over into the chat buffer: moved when it lies there, else copied. A
    // missing file leaves the object without file.
    void takeOverFile(const std::string& path, std::optional<std::string> displayName);
    // Writes the bytes to a new file (without extension) in the chat buffer.
    void writeData(platform::ByteView data, std::optional<std::string> displayName);
    // Moves the file to the same name with the extension (none: unchanged).
    void renameWithExtension(const std::string& extension, const char* kind);
    platform::Json baseDescription() const;

private:
    std::optional<std::string> displayName_;
    std::optional<std::string> localPath_;
    std::int64_t fileLength_ = 0;
};

class QKChatFile : public IQKChatFile {
public:
    static std::shared_ptr<QKChatFile> init();
    static std::shared_ptr<QKChatFile> initWithFile(const std::string& path, std::optional<std::string> displayName);
    static std::shared_ptr<QKChatFile> initWithData(platform::ByteView data, std::optional<std::string> displayName);
    const char* className() const override { return "QKChatFileInternal"; }
};

// Compression of a picture before it is uploaded.
class QKChatImageOptions {
public:
    double compressionQuality() const { return compressionQuality_; }
    void setCompressionQuality(double quality) { compressionQuality_ = quality; }

private:
    double compressionQuality_ = 0;
};

class QKChatImage : public IQKChatFile {
public:
    static std::shared_ptr<QKChatImage> init();
    static std::shared_ptr<QKChatImage> initWithFile(const std::string& path, std::optional<std::string> displayName);
    // The bytes decoded as a picture, then as initWithUIImage.
    static std::shared_ptr<QKChatImage> initWithData(platform::ByteView data, std::optional<std::string> displayName);
    // Written as a JPEG (quality 1.0 of the image saving, that is JPEG quality 0.5) to a
    // unique temporary file, which is then taken over.
    static std::shared_ptr<QKChatImage> initWithUIImage(const platform::Image& image,
                                                        std::optional<std::string> displayName);

    QKSize size() const { return size_; }
    void setSize(QKSize size) { size_ = size; }
    const std::shared_ptr<QKChatImageOptions>& imageOptions() const { return imageOptions_; }
    void setImageOptions(std::shared_ptr<QKChatImageOptions> options) { imageOptions_ = std::move(options); }
    // Also measures the picture when the file loads.
    void setLocalPath(std::optional<std::string> path) override;

    // Rewrites the picture file at the options' quality (no options or 0: 1.0); the file
    // length and size keep their values.
    void saveOptimizedImageToDisk();

    const char* className() const override { return "QKChatImageInternal"; }
    std::string description() const override;

private:
    QKSize size_;
    std::shared_ptr<QKChatImageOptions> imageOptions_;
};

class QKChatVoice : public IQKChatFile {
public:
    static std::shared_ptr<QKChatVoice> init();
    static std::shared_ptr<QKChatVoice> initWithFile(const std::string& path, std::optional<std::string> displayName);
    // The file gets the extension "amr".
    static std::shared_ptr<QKChatVoice> initWithData(platform::ByteView data, std::optional<std::string> displayName);

    // Seconds; never measured here: whoever builds the object sets it.
    std::int64_t duration() const { return duration_; }
    void setDuration(std::int64_t seconds) { duration_ = seconds; }
    const char* className() const override { return "QKChatVoiceInternal"; }

private:
    std::int64_t duration_ = 0;
};

class QKChatVideo : public IQKChatFile {
public:
    static std::shared_ptr<QKChatVideo> init();
    // Asks the body built over it for a cover picture.
    static std::shared_ptr<QKChatVideo> initWithFile(const std::string& path, std::optional<std::string> displayName);
    static std::shared_ptr<QKChatVideo> initWithData(platform::ByteView data, std::optional<std::string> displayName);

    bool shouldGenerateThumbnail() const { return shouldGenerateThumbnail_; }
    void setShouldGenerateThumbnail(bool generate) { shouldGenerateThumbnail_ = generate; }
    std::int64_t duration() const { return duration_; }
    void setDuration(std::int64_t seconds) { duration_ = seconds; }
    QKSize size() const { return size_; }
    void setSize(QKSize size) { size_ = size; }
    const std::optional<std::string>& thumbnailPath() const { return thumbnailPath_; }
    void setThumbnailPath(std::optional<std::string> path) { thumbnailPath_ = std::move(path); }

    const char* className() const override { return "QKChatVideoInternal"; }
    std::string description() const override;

private:
    bool shouldGenerateThumbnail_ = false;
    std::int64_t duration_ = 0;
    QKSize size_;
    std::optional<std::string> thumbnailPath_;
};
