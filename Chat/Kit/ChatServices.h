#pragma once
// The chat screens' one door to the chat library: the session, groups, buddies, chatrooms and
// robots, as snapshots a screen can keep and draw from (cells never read live library objects).
// The app's one is over the real library (Chat/Kit/Quorvix); screen tests use
// FakeChatServices (Testing/ChatScreens). Main thread only: every answer and every event comes
// back on the main queue; a blocking library call runs on a worker first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKRobot.h"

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

// What the library tells listening screens, on the main queue; every event is optional.
class ChatEvents {
public:
    virtual ~ChatEvents() = default;
    virtual void groupListDidChange(const std::vector<ChatGroupSnapshot>& /*groups*/,
                                    const QKErrorPtr& /*error*/) {}
    virtual void groupDidChange(const ChatGroupSnapshot& /*group*/, const QKErrorPtr& /*error*/) {}
    // reason: 1 removed by the owner, 2 left, 3 the group was destroyed.
    virtual void didLeaveGroup(const ChatGroupSnapshot& /*group*/, std::int64_t /*reason*/,
                               const QKErrorPtr& /*error*/) {}
    virtual void blockedListDidChange(const std::vector<std::string>& /*blocked*/) {}
    // reason: 1 removed, 2 the chatroom was destroyed.
    virtual void kickedOutOfChatroom(const std::string& /*chatroomId*/, std::int64_t /*reason*/) {}
    virtual void chatroomOccupantDidJoin(const std::string& /*chatroomId*/,
                                         const std::string& /*username*/) {}
    virtual void chatroomOccupantDidLeave(const std::string& /*chatroomId*/,
                                          const std::string& /*username*/) {}
};

class ChatServices {
public:
    template <class Result>
    using Answer = std::function<void(const Result&, const QKErrorPtr&)>;
    using Names = std::vector<std::string>;
    using Groups = std::vector<ChatGroupSnapshot>;
    using Robots = std::vector<QKRobot>;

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

    // ---- Groups ----
    virtual Groups groupList() const = 0;
    // The refreshed list of the user's groups.
    virtual void fetchMyGroups(Answer<Groups> answer) = 0;
    virtual void fetchGroupInfo(const std::string& groupId, bool withOccupants,
                                Answer<ChatGroupSnapshot> answer) = 0;

    // ---- Buddies ----
    virtual Names blockedList() const = 0;
    virtual void fetchBlockedList(Answer<Names> answer) = 0;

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
