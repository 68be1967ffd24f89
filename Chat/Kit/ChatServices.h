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
#include <string>
#include <vector>

#include "Chat/Kit/ChatSnapshots.h"
#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKRobot.h"

// What the library tells listening screens, on the main queue; every event is optional.
class ChatEvents {
public:
    virtual ~ChatEvents() = default;

    // ---- Session events ----

    // ---- Messaging events ----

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
    // The room directory's public groups were fetched.
    virtual void publicGroupsDidFetch(const std::vector<ChatGroupSnapshot>& /*groups*/,
                                      const QKErrorPtr& /*error*/) {}
    virtual void didJoinPublicGroup(const ChatGroupSnapshot& /*group*/,
                                    const QKErrorPtr& /*error*/) {}
    virtual void didApplyToJoinPublicGroup(const ChatGroupSnapshot& /*group*/,
                                           const QKErrorPtr& /*error*/) {}

    // ---- Chatroom events ----
    virtual void chatroomInvitationReceived(const std::string& /*chatroomId*/,
                                            const std::string& /*inviter*/,
                                            const std::string& /*message*/) {}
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
    // A public group as its detail shows it: the group and its style (QKGroupStyle: 0 and 1
    // private, 2 joining needs the owner's approval, 3 open, 4 anonymous).
    struct PublicGroupInfo {
        ChatGroupSnapshot group;
        std::int64_t style = 0;
        bool operator==(const PublicGroupInfo&) const = default;
    };
    // The server's public groups after `cursor` (empty: the first page), `pageSize` a page.
    virtual void fetchPublicGroups(const std::string& cursor, std::int64_t pageSize,
                                   Answer<ChatPage<ChatGroupSnapshot>> answer) = 0;
    // The public group of this id; 404 for a private or unknown one.
    virtual void searchPublicGroup(const std::string& groupId,
                                   Answer<ChatGroupSnapshot> answer) = 0;
    // The group's information without its members, with its style.
    virtual void fetchPublicGroupInfo(const std::string& groupId,
                                      Answer<PublicGroupInfo> answer) = 0;
    // Joins an open public group (1016 already a member).
    virtual void joinPublicGroup(const std::string& groupId, Answer<ChatGroupSnapshot> answer) = 0;
    // Sends the group's owner an application to join (1016 a member, 1008 banned, 500 full).
    virtual void applyToJoinPublicGroup(const std::string& groupId, const std::string& groupName,
                                        const std::string& message,
                                        Answer<ChatGroupSnapshot> answer) = 0;

    // ---- Chatrooms ----
    virtual void fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                                Answer<ChatPage<ChatroomSnapshot>> answer) = 0;
    // One read of a chatroom.
    struct ChatroomInfo {
        std::string chatroomId;
        std::string subject;
        std::string description;
        std::int64_t maxOccupantsCount = 0;
        bool operator==(const ChatroomInfo&) const = default;
    };
    // A chatroom with its occupants: the members, then the owner.
    struct ChatroomDetail {
        ChatroomInfo chatroom;
        Names occupants;
        bool operator==(const ChatroomDetail&) const = default;
    };
    // What the library already holds of the chatroom, nothing fetched (the id alone when it
    // knows nothing more).
    virtual ChatroomInfo chatroomInfo(const std::string& chatroomId) const = 0;
    // The chatroom's refreshed information, then its occupants: the library's two blocking
    // calls, one after the other on a worker (the second only when the first succeeded).
    virtual void fetchChatroomDetail(const std::string& chatroomId,
                                     Answer<ChatroomDetail> answer) = 0;

    // ---- Robots ----
    // Every robot the library knows, activated or not.
    virtual Robots robotList() const = 0;
    // The server's list, refreshed: the activated robots, in the server's order.
    virtual void fetchRobots(Answer<Robots> answer) = 0;
};
using ChatServicesPtr = std::shared_ptr<ChatServices>;
