#pragma once
// The chat screens' one door to the chat library: the session, messaging, conversations,
// buddies, applications, groups, public groups, chatrooms and robots, as snapshots a screen can
// keep and draw from (cells never read live library objects). The app's one is over the real
// library (Chat/Kit/Quorvix); screen tests use FakeChatServices (Testing/ChatScreens). Main
// thread only: every answer and every event comes back on the main queue; a blocking library
// call runs on a worker first.
//
// The interface is kept in sections, one per area of screens; an area adds its operations and
// events inside its own section.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Kit/ChatSnapshots.h"
#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKRobot.h"
#include "Platform/Graphics/Image.h"

// What the library tells listening screens, on the main queue; every event is optional.
class ChatEvents {
public:
    virtual ~ChatEvents() = default;

    // ---- Session events ----

    // ---- Messaging events ----
    // Sending: after the preparation (error: why it failed) and when the send has ended.
    virtual void messageWillSend(const ChatMessageSnapshot& /*message*/,
                                 const QKErrorPtr& /*error*/) {}
    virtual void messageDidSend(const ChatMessageSnapshot& /*message*/,
                                const QKErrorPtr& /*error*/) {}
    // The server gave a sent message its own id (before messageDidSend tells the outcome).
    virtual void messageIdDidChange(const std::string& /*previousId*/,
                                    const std::string& /*messageId*/) {}
    // The server refused a sent message of `chatter`'s conversation; it is failed now.
    virtual void messageWasRefused(const std::string& /*messageId*/, const std::string& /*chatter*/,
                                   const QKErrorPtr& /*error*/) {}
    virtual void messageDidReceive(const ChatMessageSnapshot& /*message*/) {}
    virtual void cmdMessageDidReceive(const ChatMessageSnapshot& /*message*/) {}
    // Offline messages of any conversation arrive in batches between these.
    virtual void offlineMessagesWillReceive() {}
    virtual void offlineMessagesDidReceive(const std::vector<ChatMessageSnapshot>& /*messages*/) {}
    virtual void offlineCmdMessagesDidReceive(const std::vector<ChatMessageSnapshot>& /*messages*/) {}
    virtual void offlineMessagesDidFinish() {}
    virtual void offlineCmdMessagesDidFinish() {}
    // The other side read (or received) one of the user's messages, named by its id.
    virtual void readReceiptDidReceive(const std::string& /*messageId*/,
                                       const std::string& /*from*/) {}
    virtual void deliveryReceiptDidReceive(const std::string& /*messageId*/,
                                           const std::string& /*from*/) {}
    // A received message's automatic download started or ended (error: why it failed).
    virtual void messageAttachmentsDidChange(const ChatMessageSnapshot& /*message*/,
                                             const QKErrorPtr& /*error*/) {}
    virtual void messageAttachmentsProgress(const ChatMessageSnapshot& /*message*/,
                                            double /*progress*/) {}
    // A fetch without answer ended.
    virtual void messageDidFetch(const ChatMessageSnapshot& /*message*/,
                                 const QKErrorPtr& /*error*/) {}
    virtual void messageThumbnailDidFetch(const ChatMessageSnapshot& /*message*/,
                                          const QKErrorPtr& /*error*/) {}
    // The account logged in elsewhere, or was removed: the session is over.
    virtual void loggedInFromOtherDevice() {}
    virtual void removedFromServer() {}

    // ---- Conversation list events ----

    // ---- Buddy events ----
    virtual void blockedListDidChange(const std::vector<std::string>& /*blocked*/) {}

    // ---- Application events ----

    // ---- Group events ----
    virtual void groupListDidChange(const std::vector<ChatGroupSnapshot>& /*groups*/,
                                    const QKErrorPtr& /*error*/) {}
    virtual void groupDidChange(const ChatGroupSnapshot& /*group*/, const QKErrorPtr& /*error*/) {}
    // reason: 1 removed by the owner, 2 left, 3 the group was destroyed.
    virtual void didLeaveGroup(const ChatGroupSnapshot& /*group*/, std::int64_t /*reason*/,
                               const QKErrorPtr& /*error*/) {}

    // ---- Public group events ----

    // ---- Chatroom events ----
    // reason: 1 removed, 2 the chatroom was destroyed.
    virtual void kickedOutOfChatroom(const std::string& /*chatroomId*/, std::int64_t /*reason*/) {}
    virtual void chatroomOccupantDidJoin(const std::string& /*chatroomId*/,
                                         const std::string& /*username*/) {}
    virtual void chatroomOccupantDidLeave(const std::string& /*chatroomId*/,
                                          const std::string& /*username*/) {}

    // ---- Robot events ----
};

class ChatServices {
public:
    template <class Result>
    using Answer = std::function<void(const Result&, const QKErrorPtr&)>;
    using Names = std::vector<std::string>;
    using Groups = std::vector<ChatGroupSnapshot>;
    using Robots = std::vector<QKRobot>;
    using Messages = std::vector<ChatMessageSnapshot>;
    using Conversations = std::vector<ChatConversationSnapshot>;

    virtual ~ChatServices() = default;

    // ---- Session ----
    // Whether every part of the library is there; a screen that is not ready shows so and calls
    // nothing.
    virtual bool isReady() const = 0;
    // The logged-in chat user name, empty when nobody is logged in. Screens never get the
    // password or the token.
    virtual std::string loginUsername() const = 0;

    // ---- Listeners (held weakly; ChatListener does this for a screen) ----
    virtual void addListener(const std::shared_ptr<ChatEvents>& listener) = 0;
    virtual void removeListener(const ChatEvents* listener) = 0;

    // ---- Messaging ----
    // What a screen sends: one body to a chatter (a user name, a group or chatroom id).
    struct OutgoingMessage {
        std::string to;
        int messageType = 0;  // 0 one-to-one, 1 group, 2 chatroom
        bool requireEncryption = false;
        platform::Json ext;  // null: none
        // The kind and what it carries: text; voice and video: localPath (the file),
        // displayName and duration; location: latitude, longitude and address.
        ChatMessageBodySnapshot body;
        // Image: the picture, written and re-encoded as JPEG by the library at this quality.
        platform::Image picture;
        double compressionQuality = 0.6;
    };
    // The conversation with `chatter`, loaded or made (and stored) when missing.
    virtual ChatConversationSnapshot openConversation(const std::string& chatter,
                                                      int conversationType) = 0;
    // Up to `count` messages strictly older than `before` (ms since 1970), oldest first.
    virtual void loadMessages(const std::string& chatter, int conversationType,
                              std::int64_t before, int count, Answer<Messages> answer) = 0;
    // The message as the library stamped and stored it, at once; the outcome comes later as
    // messageDidSend. Never blocks on an upload or the server.
    virtual ChatMessageSnapshot sendMessage(const OutgoingMessage& message) = 0;
    // A failed or pending message sent again, same id and time; none when it is gone.
    virtual std::optional<ChatMessageSnapshot> resendMessage(const ChatMessageSnapshot& message) = 0;
    virtual void markAllMessagesAsRead(const std::string& chatter, int conversationType) = 0;
    virtual void markMessagesAsRead(const std::string& chatter, int conversationType,
                                    const Names& messageIds) = 0;
    // A read receipt for each, in order; the library sends each once, also after a reconnect.
    virtual void sendReadReceipts(const Messages& messages) = 0;
    // The attachment (or only its thumbnail) downloaded; the answer is the message with its
    // files and statuses.
    virtual void fetchAttachment(const ChatMessageSnapshot& message, bool thumbnailOnly,
                                 Answer<ChatMessageSnapshot> answer) = 0;
    // The same without answer: the statuses change, the end comes as messageDidFetch.
    virtual void fetchAttachmentInBackground(const ChatMessageSnapshot& message) = 0;
    // The message's extension replaced, in memory and stored.
    virtual void updateMessageExt(const ChatMessageSnapshot& message, const platform::Json& ext) = 0;
    // The message with its files, from its conversation.
    virtual bool removeMessage(const ChatMessageSnapshot& message) = 0;
    virtual bool removeAllMessages(const std::string& chatter, int conversationType) = 0;
    // The conversation leaves the list (with its messages and files when asked).
    virtual void removeConversation(const std::string& chatter, bool deleteMessages) = 0;
    // Entering and leaving a chatroom; joining one already joined answers it with 1041.
    virtual void joinChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) = 0;
    virtual void leaveChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) = 0;

    // ---- Conversation list ----

    // ---- Buddies ----
    virtual Names blockedList() const = 0;
    virtual void fetchBlockedList(Answer<Names> answer) = 0;

    // ---- Applications ----

    // ---- Groups ----
    virtual Groups groupList() const = 0;
    // The refreshed list of the user's groups.
    virtual void fetchMyGroups(Answer<Groups> answer) = 0;
    virtual void fetchGroupInfo(const std::string& groupId, bool withOccupants,
                                Answer<ChatGroupSnapshot> answer) = 0;

    // ---- Public groups ----

    // ---- Chatrooms ----
    virtual void fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                                Answer<ChatPage<ChatroomSnapshot>> answer) = 0;

    // ---- Robots ----
    // Every robot the library knows, activated or not.
    virtual Robots robotList() const = 0;
    // The server's list, refreshed: the activated robots, in the server's order.
    virtual void fetchRobots(Answer<Robots> answer) = 0;
};
using ChatServicesPtr = std::shared_ptr<ChatServices>;
