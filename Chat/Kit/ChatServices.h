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
#include "ChatService/Base/QKBuddy.h"
#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKPushNotificationOptions.h"
#include "ChatService/Base/QKRobot.h"
#include "Platform/Graphics/Image.h"

// What the library tells listening screens, on the main queue; every event is optional.
class ChatEvents {
public:
    virtual ~ChatEvents() = default;

    // ---- Session events ----
    virtual void didLogin(const std::string& /*username*/, const QKErrorPtr& /*error*/) {}
    virtual void didLogoff(const QKErrorPtr& /*error*/) {}
    virtual void didRegisterAccount(const std::string& /*username*/, const QKErrorPtr& /*error*/) {}
    // connected: the chat stream is up.
    virtual void connectionStateDidChange(bool /*connected*/) {}
    virtual void willAutoReconnect() {}
    virtual void didAutoReconnect(const QKErrorPtr& /*error*/) {}
    virtual void pushOptionsDidChange(const QKPushNotificationOptions& /*options*/,
                                      const QKErrorPtr& /*error*/) {}
    virtual void ignoredGroupPushesDidChange(const std::vector<std::string>& /*groupIds*/,
                                             const QKErrorPtr& /*error*/) {}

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
    // The conversations changed (one added, removed or given a new latest message).
    virtual void conversationListDidChange(
        const std::vector<ChatConversationSnapshot>& /*conversations*/) {}
    virtual void unreadMessagesCountDidChange() {}

    // ---- Buddy events ----
    virtual void blockedListDidChange(const std::vector<std::string>& /*blocked*/) {}
    // The offered buddies (follow state from or both) after a change or a fetch.
    virtual void buddyListDidChange(const std::vector<QKBuddy>& /*buddies*/) {}
    virtual void didReceiveBuddyRequest(const std::string& /*username*/,
                                        const std::string& /*message*/) {}
    // The other side answered one of the user's friend requests, or removed the user. Accepted:
    // the buddy follows the user now, or the friendship became mutual.
    virtual void buddyDidAccept(const std::string& /*username*/) {}
    virtual void buddyDidReject(const std::string& /*username*/) {}
    virtual void buddyDidRemove(const std::string& /*username*/) {}

    // ---- Application events ----

    // ---- Group events ----
    virtual void groupListDidChange(const std::vector<ChatGroupSnapshot>& /*groups*/,
                                    const QKErrorPtr& /*error*/) {}
    virtual void groupDidChange(const ChatGroupSnapshot& /*group*/, const QKErrorPtr& /*error*/) {}
    // reason: 1 removed by the owner, 2 left, 3 the group was destroyed.
    virtual void didLeaveGroup(const ChatGroupSnapshot& /*group*/, std::int64_t /*reason*/,
                               const QKErrorPtr& /*error*/) {}
    // A group was made (by any of the library's create forms).
    virtual void groupWasCreated(const ChatGroupSnapshot& /*group*/, const QKErrorPtr& /*error*/) {}
    virtual void groupInfoWasFetched(const ChatGroupSnapshot& /*group*/, const QKErrorPtr& /*error*/) {}
    virtual void groupOccupantsWereFetched(const std::vector<std::string>& /*occupants*/,
                                           const QKErrorPtr& /*error*/) {}
    virtual void groupBansWereFetched(const std::string& /*groupId*/,
                                      const std::vector<std::string>& /*bans*/,
                                      const QKErrorPtr& /*error*/) {}
    // The user joined a group whose invitation the library accepted.
    virtual void didAcceptGroupInvitation(const ChatGroupSnapshot& /*group*/,
                                          const QKErrorPtr& /*error*/) {}
    // The owner (the user) accepted an application to join.
    virtual void didAcceptGroupApplication(const std::string& /*groupId*/,
                                           const std::string& /*applicant*/,
                                           const QKErrorPtr& /*error*/) {}
    // Notices from other users (error: a notice that came with one).
    virtual void didReceiveGroupInvitation(const std::string& /*groupId*/,
                                           const std::string& /*inviter*/,
                                           const std::string& /*message*/,
                                           const QKErrorPtr& /*error*/) {}
    virtual void didReceiveGroupInvitationDeclined(const std::string& /*groupId*/,
                                                   const std::string& /*invitee*/,
                                                   const std::string& /*reason*/,
                                                   const QKErrorPtr& /*error*/) {}
    virtual void didReceiveGroupApplication(const std::string& /*groupId*/,
                                            const std::string& /*groupName*/,
                                            const std::string& /*applicant*/,
                                            const std::string& /*reason*/,
                                            const QKErrorPtr& /*error*/) {}
    virtual void didReceiveGroupApplicationRefused(const std::string& /*owner*/,
                                                   const std::string& /*groupName*/,
                                                   const std::string& /*reason*/,
                                                   const QKErrorPtr& /*error*/) {}
    virtual void didReceiveGroupApplicationAccepted(const std::string& /*groupId*/,
                                                    const std::string& /*groupName*/,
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
    // The library's version text.
    virtual std::string sdkVersion() const = 0;
    // Logs in; the answer's text is the user name logged in.
    virtual void login(const std::string& username, const std::string& password,
                       Answer<std::string> answer) = 0;
    // After a login of the chat login screen: the legacy data imported, the account's data
    // loaded and the group list fetched (results not examined).
    virtual void loadAccountData() = 0;
    virtual void registerAccount(const std::string& username, const std::string& password,
                                 Answer<std::string> answer) = 0;
    // Logs off, unbinding the device's push token.
    virtual void logoff(Answer<bool> answer) = 0;
    virtual bool isAutoLoginEnabled() const = 0;
    // Takes effect only while a user is logged in.
    virtual void setAutoLoginEnabled(bool enabled) = 0;
    virtual bool isUseIp() const = 0;
    virtual void setUseIp(bool useIp) = 0;
    virtual bool isAutoDeleteConversationWhenLeaveGroup() const = 0;
    virtual void setAutoDeleteConversationWhenLeaveGroup(bool enabled) = 0;
    // A copy of the account's push options.
    virtual QKPushNotificationOptions pushOptions() const = 0;
    // Sends the fields that are set; the outcome comes only as pushOptionsDidChange.
    virtual void updatePushOptions(const QKPushNotificationOptions& changes) = 0;
    // Sends the nickname of the account's pushes (when it differs from the current one).
    virtual void setApnsNickname(const std::string& nickname, Answer<bool> answer) = 0;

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
    // Entering and leaving a chatroom; joining one already joined answers it with 1041.
    virtual void joinChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) = 0;
    virtual void leaveChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) = 0;

    // ---- Conversation list ----
    // The account's conversations as the library holds them, in no particular order.
    virtual Conversations conversations() const = 0;
    // Reads every conversation of the account from its store again, in place of those held.
    virtual Conversations loadConversationsFromStore() = 0;
    // Removes the conversations of these chatters (those there are), with their messages when
    // `deleteMessages`. No conversation list event.
    virtual void removeConversations(const Names& chatters, bool deleteMessages) = 0;
    // Removes one conversation (if there is one) and announces the changed list.
    virtual void removeConversation(const std::string& chatter, bool deleteMessages) = 0;
    // The unread messages of the conversation with the chatter; 0 when there is none.
    virtual std::int64_t unreadMessagesCount(const std::string& chatter) const = 0;
    // Replaces the extension dictionary of the conversation with the chatter (if any).
    virtual void setConversationExt(const std::string& chatter, const platform::Json& ext) = 0;

    // ---- Buddies ----
    virtual Names blockedList() const = 0;
    virtual void fetchBlockedList(Answer<Names> answer) = 0;
    using Buddies = std::vector<QKBuddy>;
    // The offered buddies (follow state from or both), in the library's order.
    virtual Buddies buddyList() const = 0;
    // Every roster entry, pending own requests and one-way follows included.
    virtual Buddies rosterList() const = 0;
    // The roster fetched again; the answer is the offered buddies.
    virtual void fetchBuddyList(Answer<Buddies> answer) = 0;
    // A friend request with its message.
    virtual void addBuddy(const std::string& username, const std::string& message,
                          Answer<bool> answer) = 0;
    // The friendship ended on both sides, then the conversation with its messages removed.
    virtual void deleteBuddy(const std::string& username, Answer<bool> answer) = 0;
    // Blocked both ways; the new list follows as blockedListDidChange.
    virtual void blockBuddy(const std::string& username, Answer<bool> answer) = 0;
    virtual void unblockBuddy(const std::string& username, Answer<bool> answer) = 0;

    // ---- Applications ----
    // Answering friend requests and applications to join the user's groups (the library's
    // blocking forms, on a worker). Each answers true, or false with the library's error.
    virtual void acceptBuddyRequest(const std::string& username, Answer<bool> answer) = 0;
    virtual void rejectBuddyRequest(const std::string& username, const std::string& reason,
                                    Answer<bool> answer) = 0;
    virtual void acceptApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                      const std::string& applicant, Answer<bool> answer) = 0;
    // The library reports no outcome of these two: they always answer true.
    virtual void rejectApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                                      const std::string& applicant, const std::string& reason,
                                      Answer<bool> answer) = 0;
    virtual void rejectInvitationForGroup(const std::string& groupId, const std::string& inviter,
                                          const std::string& reason, Answer<bool> answer) = 0;

    // ---- Groups ----
    virtual Groups groupList() const = 0;
    // The refreshed list of the user's groups.
    virtual void fetchMyGroups(Answer<Groups> answer) = 0;
    virtual void fetchGroupInfo(const std::string& groupId, bool withOccupants,
                                Answer<ChatGroupSnapshot> answer) = 0;

    // Group administration (creation, detail, subject, members, bans, own settings). Every
    // answer that carries a group is the library's group after the operation, read once.
    struct GroupDetail {
        ChatGroupSnapshot group;
        std::int64_t occupantsCount = 0;  // affiliated occupants, as the last information said
        // 0 private, owner invites; 1 private, members invite; 2 public, approval; 3 public,
        // open; 4 public, anonymous.
        std::int64_t style = 0;
        std::int64_t maxUsersCount = 200;
        Names bans;  // known only to the owner, after fetchGroupBans
        bool isBlocked = false;  // the group's messages are blocked for the user
        bool isPushNotificationEnabled = true;
        bool operator==(const GroupDetail&) const = default;
    };
    struct NewGroup {
        std::string subject;
        std::string description;
        Names invitees;
        std::string welcomeMessage;
        std::int64_t style = 0;
        std::int64_t maxUsersCount = 200;
    };
    // The user names of the user's friends, whom a group's members are picked from.
    virtual Names friendsToPick() const = 0;
    // The group's information with its occupants.
    virtual void fetchGroupDetail(const std::string& groupId, Answer<GroupDetail> answer) = 0;
    virtual void createGroup(const NewGroup& group, Answer<GroupDetail> answer) = 0;
    // Invites `usernames` (the user's own name dropped) with the welcome message; 500 (with the
    // group) when they would pass its maximum.
    virtual void addOccupants(const Names& usernames, const std::string& groupId,
                              const std::string& welcomeMessage, Answer<GroupDetail> answer) = 0;
    virtual void removeOccupants(const Names& usernames, const std::string& groupId,
                                 Answer<GroupDetail> answer) = 0;
    // Removes them and keeps them out (the ban list).
    virtual void blockOccupants(const Names& usernames, const std::string& groupId,
                                Answer<GroupDetail> answer) = 0;
    virtual void unblockOccupants(const Names& usernames, const std::string& groupId,
                                  Answer<GroupDetail> answer) = 0;
    // The owner's ban list, in the answer's `bans`.
    virtual void fetchGroupBans(const std::string& groupId, Answer<GroupDetail> answer) = 0;
    // The outcome comes only as groupDidChange.
    virtual void changeGroupSubject(const std::string& subject, const std::string& groupId) = 0;
    virtual void leaveGroup(const std::string& groupId, Answer<GroupDetail> answer) = 0;
    virtual void destroyGroup(const std::string& groupId, Answer<GroupDetail> answer) = 0;
    // Stops (or lets again) the group's messages for the user; not for the owner (1008).
    virtual void blockGroupMessages(const std::string& groupId, bool block,
                                    Answer<GroupDetail> answer) = 0;
    // Push notifications of the group come silently (ignored) or with a prompt; the answer
    // lists the ignored group ids.
    virtual void ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                             Answer<Names> answer) = 0;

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
