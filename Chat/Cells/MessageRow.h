#pragma once

#include <string>

#include "Platform/Core/Json.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

namespace chatui {

// What a message's body is, with the chat library's numbers.
enum class BodyKind { text = 1, image = 2, video = 3, location = 4, voice = 5, file = 6, command = 7 };
// Where the message was sent.
enum class ConversationKind { oneToOne = 0, group = 1, chatroom = 2 };
enum class DeliveryState { pending = 0, delivering = 1, delivered = 2, failed = 3 };

// One message as its row shows it: an immutable snapshot made from one read of the message, so
// cells never read live library objects while they draw. The message model fills it.
struct MessageRow {
    std::string messageId;
    BodyKind kind = BodyKind::text;
    ConversationKind conversation = ConversationKind::oneToOne;
    bool isSender = false;
    DeliveryState status = DeliveryState::delivered;
    bool isReadAcked = false;

    std::string username;
    std::string nickName;
    std::string headImageURL;

    // Text: the text with emoticon codes replaced by emoji.
    std::string content;
    // Image and video: the picture's or video's size; a zero side counts as 120.
    platform::Size size;
    platform::Image image;           // sent picture, video cover
    platform::Image thumbnailImage;  // received picture
    std::string imageRemoteURL;
    // Voice: seconds, whether it plays now and whether it has ever been played.
    int time = 0;
    bool isPlaying = false;
    bool isPlayed = false;
    // Location.
    std::string address;
    double latitude = 0;
    double longitude = 0;
    // The message's extension (robot menus live there).
    platform::Json ext;
};

}  // namespace chatui
