#pragma once
// The message model: what a message row draws, made from one read of a message.

#include <optional>
#include <string>

#include "Chat/Cells/MessageRow.h"
#include "Chat/Kit/ChatSnapshots.h"
#include "Platform/Core/Json.h"

class MessageModelManager {
public:
    // The row of a message, for the logged-in `loginUsername`. The sender is the room occupant
    // the server stamped (group and chatroom) or the stream's sender (one-to-one); picture
    // files are read here, so call it off the main thread for pages. Any thread.
    static chatui::MessageRow modelWithMessage(const ChatMessageSnapshot& message,
                                               const std::string& loginUsername);
    // The sender's chat user name by the same rule.
    static std::string senderOf(const ChatMessageSnapshot& message);
    // A voice message shown for the first time gets {"isPlayed": false} stored; the extension
    // to store, or none.
    static std::optional<platform::Json> playedFlagToStore(const ChatMessageSnapshot& message);
};
