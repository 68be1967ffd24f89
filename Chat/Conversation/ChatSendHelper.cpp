/*
 * Builds one outgoing message per kind of content and passes it to the chat services. Each send
 * method fills a body with its kind number and the fields that kind needs, addressed() adds the
 * recipient, type, encryption flag and extension, and sendMessage() makes the call and returns its
 * snapshot unchanged. Paths and coordinates are not checked on the way; they reach the services as
 * given.
 */
#include "Chat/Conversation/ChatSendHelper.h"

#include <utility>

#include "Chat/Text/ConvertToCommonEmoticonsHelper.h"

namespace {

// The body is taken by value and moved into the message, so a caller that passes a named body
// keeps its own intact. The picture and its quality stay at their defaults here; only the image
// method sets them.
ChatServices::OutgoingMessage addressed(const std::string& to, int messageType,
                                        bool requireEncryption, const platform::Json& ext,
                                        ChatMessageBodySnapshot body) {
    ChatServices::OutgoingMessage message;
    message.to = to;
    message.messageType = messageType;
    message.requireEncryption = requireEncryption;
    message.ext = ext;
    message.body = std::move(body);
    return message;
}

}  // namespace

ChatMessageSnapshot ChatSendHelper::sendTextMessageWithString(
    ChatServices& chat, const std::string& text, const std::string& toUsername, int messageType,
    bool requireEncryption, const platform::Json& ext) {
    ChatMessageBodySnapshot body;
    body.kind = 1;
    // Converted before the message is built, so the services are handed the codes and never the
    // text as typed.
    body.text = chatui::ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text);
    return sendMessage(chat, addressed(toUsername, messageType, requireEncryption, ext, body));
}

ChatMessageSnapshot ChatSendHelper::sendImageMessageWithImage(
    ChatServices& chat, const platform::Image& image, const std::string& toUsername,
    int messageType, bool requireEncryption, const platform::Json& ext) {
    ChatMessageBodySnapshot body;
    body.kind = 2;
    body.displayName = "image";
    // The picture and its quality belong to the message, not to the body, so the message is built
    // first, completed, and only then moved into the send.
    auto message = addressed(toUsername, messageType, requireEncryption, ext, body);
    message.picture = image;
    message.compressionQuality = kImageCompressionQuality;
    return sendMessage(chat, std::move(message));
}

ChatMessageSnapshot ChatSendHelper::sendVoice(ChatServices& chat, const std::string& voicePath,
                                              int duration, const std::string& toUsername,
                                              int messageType, bool requireEncryption,
                                              const platform::Json& ext) {
    ChatMessageBodySnapshot body;
    body.kind = 5;
    body.localPath = voicePath;
    body.displayName = "audio";
    body.duration = duration;
    return sendMessage(chat, addressed(toUsername, messageType, requireEncryption, ext, body));
}

ChatMessageSnapshot ChatSendHelper::sendVideo(ChatServices& chat, const std::string& videoPath,
                                              const std::string& toUsername, int messageType,
                                              bool requireEncryption, const platform::Json& ext) {
    ChatMessageBodySnapshot body;
    body.kind = 3;
    body.localPath = videoPath;
    body.displayName = "video.mp4";
    return sendMessage(chat, addressed(toUsername, messageType, requireEncryption, ext, body));
}

ChatMessageSnapshot ChatSendHelper::sendLocationLatitude(
    ChatServices& chat, double latitude, double longitude, const std::string& address,
    const std::string& toUsername, int messageType, bool requireEncryption,
    const platform::Json& ext) {
    // A place has no file behind it, so localPath and displayName keep their defaults.
    ChatMessageBodySnapshot body;
    body.kind = 4;
    body.latitude = latitude;
    body.longitude = longitude;
    body.address = address;
    return sendMessage(chat, addressed(toUsername, messageType, requireEncryption, ext, body));
}

// The message is this method's own copy, so nothing done to it in the send reaches an object the
// caller still holds.
ChatMessageSnapshot ChatSendHelper::sendMessage(ChatServices& chat,
                                                ChatServices::OutgoingMessage message) {
    return chat.sendMessage(message);
}
