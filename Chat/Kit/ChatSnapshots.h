#pragma once
// What the chat screens keep of the library's objects: snapshots made from one read, which a
// screen keeps and draws from (cells never read live library objects).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Json.h"

// One read of a group.
struct ChatGroupSnapshot {
    std::string groupId;
    std::string subject;
    std::string description;
    std::string owner;
    std::vector<std::string> occupants;
    bool isPublic = false;
    bool operator==(const ChatGroupSnapshot&) const = default;
};

// One read of a chatroom.
struct ChatroomSnapshot {
    std::string chatroomId;
    std::string subject;
    std::string owner;
    bool operator==(const ChatroomSnapshot&) const = default;
};

// A page of a cursor list: the rows and the cursor of the next page (empty at the end).
template <class Row>
struct ChatPage {
    std::vector<Row> rows;
    std::string cursor;
    bool operator==(const ChatPage&) const = default;
};

// One body of a message, with the library's body kinds (1 text, 2 image, 3 video, 4 location,
// 5 voice, 6 file, 7 command).
struct ChatMessageBodySnapshot {
    int kind = 1;
    std::string text;           // text; command: the action
    std::string displayName;    // file name shown
    std::string localPath;      // file bodies: where the file is (or will be) on this device
    std::string remotePath;     // file bodies: the server's address
    std::string thumbnailLocalPath;
    std::string thumbnailRemotePath;
    double width = 0;           // image and video
    double height = 0;
    int duration = 0;           // voice and video, seconds
    std::int64_t fileLength = 0;
    // 0 pending, 1 downloading, 2 downloaded, 3 failed: the attachment and its thumbnail.
    int downloadStatus = 0;
    int thumbnailDownloadStatus = 0;
    double latitude = 0;        // location
    double longitude = 0;
    std::string address;
    bool operator==(const ChatMessageBodySnapshot&) const = default;
};

// One read of a message.
struct ChatMessageSnapshot {
    std::string messageId;
    std::string conversationChatter;
    int messageType = 0;        // 0 one-to-one, 1 group, 2 chatroom
    std::string from;
    std::string to;
    std::string groupSenderName;
    bool isSender = false;      // sent by the logged-in user
    std::int64_t timestamp = 0; // milliseconds
    int deliveryState = 2;      // 0 pending, 1 delivering, 2 delivered, 3 failed
    bool isRead = false;
    bool isReadAcked = false;
    bool isDeliveredAcked = false;
    bool isOfflineMessage = false;
    std::vector<ChatMessageBodySnapshot> bodies;
    platform::Json ext;
    bool operator==(const ChatMessageSnapshot&) const = default;
};

// One read of a conversation.
struct ChatConversationSnapshot {
    std::string chatter;
    int conversationType = 0;   // 0 one-to-one, 1 group, 2 chatroom
    std::int64_t unreadMessagesCount = 0;
    std::optional<ChatMessageSnapshot> latestMessage;
    platform::Json ext;
    bool operator==(const ChatConversationSnapshot&) const = default;
};
