#pragma once
// Turns what the user composed into a one-body message to the conversation's chatter and hands
// it to the library's asynchronous send; the message comes back at once, stamped and stored,
// so the screen shows it before the send ends.

#include <string>

#include "Chat/Kit/ChatServices.h"
#include "Platform/Core/Json.h"
#include "Platform/Graphics/Image.h"

class ChatSendHelper {
public:
    // Pictures go out as JPEG at this quality.
    static constexpr double kImageCompressionQuality = 0.6;

    // Emoji travel as their text codes.
    static ChatMessageSnapshot sendTextMessageWithString(ChatServices& chat,
                                                         const std::string& text,
                                                         const std::string& toUsername,
                                                         int messageType, bool requireEncryption,
                                                         const platform::Json& ext);
    static ChatMessageSnapshot sendImageMessageWithImage(ChatServices& chat,
                                                         const platform::Image& image,
                                                         const std::string& toUsername,
                                                         int messageType, bool requireEncryption,
                                                         const platform::Json& ext);
    // The recorded voice file and its seconds.
    static ChatMessageSnapshot sendVoice(ChatServices& chat, const std::string& voicePath,
                                         int duration, const std::string& toUsername,
                                         int messageType, bool requireEncryption,
                                         const platform::Json& ext);
    // An MPEG-4 file.
    static ChatMessageSnapshot sendVideo(ChatServices& chat, const std::string& videoPath,
                                         const std::string& toUsername, int messageType,
                                         bool requireEncryption, const platform::Json& ext);
    static ChatMessageSnapshot sendLocationLatitude(ChatServices& chat, double latitude,
                                                    double longitude, const std::string& address,
                                                    const std::string& toUsername,
                                                    int messageType, bool requireEncryption,
                                                    const platform::Json& ext);
    // The common last step of all of the above.
    static ChatMessageSnapshot sendMessage(ChatServices& chat,
                                           ChatServices::OutgoingMessage message);
};
