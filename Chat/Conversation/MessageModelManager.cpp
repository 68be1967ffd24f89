/*
 * Turns a message snapshot into the row a chat bubble is drawn from, and names the extension a new
 * voice message needs stored. Only the first body counts: its kind decides which media fields are
 * filled, and the others keep their defaults. The two jobs meet in one key, which
 * playedFlagToStore puts into the extension and modelWithMessage reads back. No state is kept
 * between calls.
 */
#include "Chat/Conversation/MessageModelManager.h"

#include "Chat/Text/ConvertToCommonEmoticonsHelper.h"
#include "Platform/Graphics/Image.h"

namespace {

constexpr const char* kPlayedKey = "isPlayed";

platform::Image pictureAt(const std::string& path) {
    return path.empty() ? platform::Image() : platform::Image::fromFile(path);
}

}  // namespace

std::string MessageModelManager::senderOf(const ChatMessageSnapshot& message) {
    return message.messageType != 0 ? message.groupSenderName : message.from;
}

chatui::MessageRow MessageModelManager::modelWithMessage(const ChatMessageSnapshot& message,
                                                         const std::string& loginUsername) {
    chatui::MessageRow row;
    row.messageId = message.messageId;
    // The range is checked before the cast: type 2 stays 2, while 7 or -1 becomes 0.
    row.conversation = static_cast<chatui::ConversationKind>(
        message.messageType >= 0 && message.messageType <= 2 ? message.messageType : 0);
    row.username = senderOf(message);
    // Without the empty test, a message with an empty sender would count as the user's own while
    // nobody is logged in.
    row.isSender = !loginUsername.empty() && row.username == loginUsername;
    row.status = static_cast<chatui::DeliveryState>(message.deliveryState);
    row.isReadAcked = message.isReadAcked;
    row.ext = message.ext;
    if (message.bodies.empty()) {
        row.kind = static_cast<chatui::BodyKind>(0);
        return row;
    }
    const auto& body = message.bodies.front();
    row.kind = static_cast<chatui::BodyKind>(body.kind);
    switch (row.kind) {
        case chatui::BodyKind::text:
            row.content = chatui::ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body.text);
            break;
        case chatui::BodyKind::image:
            row.size = {body.width, body.height};
            row.thumbnailImage = pictureAt(body.thumbnailLocalPath);
            // This needs isSender from above: an own picture reuses the thumbnail, a received one
            // carries the remote URL and leaves image empty.
            if (row.isSender)
                row.image = row.thumbnailImage;
            else
                row.imageRemoteURL = body.remotePath;
            break;
        case chatui::BodyKind::video:
            row.size = {body.width, body.height};
            row.thumbnailImage = pictureAt(body.thumbnailLocalPath);
            row.image = row.thumbnailImage;
            break;
        case chatui::BodyKind::location:
            row.address = body.address;
            row.latitude = body.latitude;
            row.longitude = body.longitude;
            break;
        case chatui::BodyKind::voice:
            row.time = body.duration;
            // The tests narrow step by step, so the value is read only when it is a boolean in an
            // object; a null extension or {"isPlayed": 1} counts as not played.
            row.isPlayed = message.ext.is_object() && message.ext.contains(kPlayedKey) &&
                           message.ext[kPlayedKey].is_boolean() &&
                           message.ext[kPlayedKey].get<bool>();
            break;
        default:
            break;
    }
    return row;
}

std::optional<platform::Json> MessageModelManager::playedFlagToStore(
    const ChatMessageSnapshot& message) {
    // Kind 5 is voice. An extension such as {"other": 1} yields nothing, because the object
    // returned below holds the flag alone and would not carry the other keys.
    if (message.bodies.empty() || message.bodies.front().kind != 5 || !message.ext.is_null())
        return std::nullopt;
    return platform::Json{{kPlayedKey, false}};
}
