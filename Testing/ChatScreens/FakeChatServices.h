#pragma once
// The chat screens' services as a test scripts them: state to answer from, the calls the
// screens made, error codes for the next call of an operation, answers held back to release in
// any order, and listener events raised on the main queue. Every answer comes later on the main
// queue, as the real library's do. Main thread only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Chat/Kit/ChatServices.h"

namespace chatscreens {

class FakeChatServices : public ChatServices {
public:
    // ---- What the fake answers from, by area ----
    bool ready = true;
    std::string username;
    // Session: the settings and push options answered from; login and registration succeed
    // for any name (failNext("login", code) / "registerAccount"), log-off clears `username`.
    bool autoLogin = false;
    bool useIp = true;
    bool autoDeleteConversation = true;
    QKPushNotificationOptions push;
    std::string version = "3.1.0";
    // Messaging:
    // The stored messages by conversation chatter, oldest first; sendMessage appends there.
    std::map<std::string, Messages> conversationMessages;
    // Every message sendMessage was given, in order.
    std::vector<OutgoingMessage> outgoing;
    // What fetchAttachment answers by message id; others answer the stored message.
    std::map<std::string, ChatMessageSnapshot> fetchedAttachments;
    // The time stamp (ms) of the next sent message; each send moves it on by one second.
    std::int64_t nextTimestamp = 1'800'000'000'000;
    // The message stored under this id, or null.
    ChatMessageSnapshot* storedMessage(const std::string& messageId);
    // Conversation list:
    Conversations conversationList;  // conversations(); removals take from it
    Conversations storedConversations;  // what loadConversationsFromStore() reads (and then holds)
    // Buddies:
    Names blocked;
    Buddies buddies;  // buddyList(), as given
    Buddies roster;   // rosterList(); buddyList() when empty
    // Applications:
    std::string apnsNickname;  // the last one set
    // Groups:
    Groups groups;
    std::map<std::string, ChatGroupSnapshot>
        groupInfo;  // fetchGroupInfo by id; others fail with 1015
    // Group administration: the groups by id, as fetchGroupDetail answers them (others fail
    // with 1015); the operations change them as the library would.
    std::map<std::string, GroupDetail> groupDetails;
    Names friends;                 // friendsToPick()
    Names ignoredPushGroups;       // after ignoreGroupPushNotification
    std::int64_t nextGroupId = 1;  // createGroup makes "g1", "g2", ...
    // Public groups:
    // The groups the server knows, with their styles (by id; 3, open, when not given): it lists
    // those of the public styles (2 to 4) in this order, paged by numeric cursors (the index of
    // a page's first row). Joining one adds it to
    // `groups`; an application is recorded as "<id> <name> <message>".
    Groups publicGroups;
    std::map<std::string, std::int64_t> publicGroupStyles;
    std::vector<std::string> applications;
    // Chatrooms:
    std::map<std::string, ChatPage<ChatroomSnapshot>> chatroomPages;  // by cursor
    // fetchChatroomDetail by id (others fail with 1040); chatroomInfo gives their chatroom.
    std::map<std::string, ChatroomDetail> chatroomDetails;
    // Robots:
    Robots robots;  // robotList(); fetchRobots answers the activated ones

    // ---- Scripts ----
    // The next call of `operation` ("fetchMyGroups", "fetchRobots", ...) fails with `code`.
    void failNext(const std::string& operation, int code) { failures_[operation].push_back(code); }
    // While held, answers wait until released (the oldest first, or by position).
    bool holdAnswers = false;
    std::size_t heldAnswers() const { return held_.size(); }
    void releaseAnswer(std::size_t index = 0);
    void releaseAll();
    // Raises an event to every living listener, on the main queue.
    void raise(std::function<void(ChatEvents&)> event);
    std::size_t listenerCount() const;

    // ---- What the screens asked, in order ("fetchGroupInfo g1 occupants", ...) ----
    std::vector<std::string> calls;

    // ---- ChatServices, by area (each area's definitions in FakeChatServices<Area>.cpp) ----
    // Session:
    bool isReady() const override { return ready; }
    std::string loginUsername() const override { return username; }
    void addListener(const std::shared_ptr<ChatEvents>& listener) override;
    void removeListener(const ChatEvents* listener) override;
    std::string sdkVersion() const override { return version; }
    void login(const std::string& username, const std::string& password,
               Answer<std::string> answer) override;
    void loadAccountData() override { calls.push_back("loadAccountData"); }
    void registerAccount(const std::string& username, const std::string& password,
                         Answer<std::string> answer) override;
    void logoff(Answer<bool> answer) override;
    bool isAutoLoginEnabled() const override { return autoLogin; }
    void setAutoLoginEnabled(bool enabled) override;
    bool isUseIp() const override { return useIp; }
    void setUseIp(bool on) override;
    bool isAutoDeleteConversationWhenLeaveGroup() const override { return autoDeleteConversation; }
    void setAutoDeleteConversationWhenLeaveGroup(bool enabled) override;
    QKPushNotificationOptions pushOptions() const override { return push; }
    // Recorded as "updatePushOptions <the fields sent, as JSON>"; kept in `push`, which
    // pushOptionsDidChange then carries.
    void updatePushOptions(const QKPushNotificationOptions& changes) override;
    void setApnsNickname(const std::string& nickname, Answer<bool> answer) override;

    // Messaging:
    ChatConversationSnapshot openConversation(const std::string& chatter,
                                              int conversationType) override;
    void loadMessages(const std::string& chatter, int conversationType, std::int64_t before,
                      int count, Answer<Messages> answer) override;
    ChatMessageSnapshot sendMessage(const OutgoingMessage& message) override;
    std::optional<ChatMessageSnapshot> resendMessage(const ChatMessageSnapshot& message) override;
    void markAllMessagesAsRead(const std::string& chatter, int conversationType) override;
    void markMessagesAsRead(const std::string& chatter, int conversationType,
                            const Names& messageIds) override;
    void sendReadReceipts(const Messages& messages) override;
    void fetchAttachment(const ChatMessageSnapshot& message, bool thumbnailOnly,
                         Answer<ChatMessageSnapshot> answer) override;
    void fetchAttachmentInBackground(const ChatMessageSnapshot& message) override;
    void updateMessageExt(const ChatMessageSnapshot& message, const platform::Json& ext) override;
    bool removeMessage(const ChatMessageSnapshot& message) override;
    bool removeAllMessages(const std::string& chatter, int conversationType) override;
    void joinChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) override;
    void leaveChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) override;

    // Conversation list:
    Conversations conversations() const override { return conversationList; }
    Conversations loadConversationsFromStore() override;
    void removeConversations(const Names& chatters, bool deleteMessages) override;
    void removeConversation(const std::string& chatter, bool deleteMessages) override;
    std::int64_t unreadMessagesCount(const std::string& chatter) const override;
    void setConversationExt(const std::string& chatter, const platform::Json& ext) override;

    // Buddies:
    Names blockedList() const override { return blocked; }
    void fetchBlockedList(Answer<Names> answer) override;
    Buddies buddyList() const override { return buddies; }
    Buddies rosterList() const override { return roster.empty() ? buddies : roster; }
    void fetchBuddyList(Answer<Buddies> answer) override;
    void addBuddy(const std::string& username, const std::string& message,
                  Answer<bool> answer) override;
    // Succeeds by dropping the buddy from `buddies`.
    void deleteBuddy(const std::string& username, Answer<bool> answer) override;
    // Succeeds by adding to `blocked`, then raises blockedListDidChange.
    void blockBuddy(const std::string& username, Answer<bool> answer) override;
    void unblockBuddy(const std::string& username, Answer<bool> answer) override;

    // Applications:
    void acceptBuddyRequest(const std::string& username, Answer<bool> answer) override;
    void rejectBuddyRequest(const std::string& username, const std::string& reason,
                            Answer<bool> answer) override;
    void acceptApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                              const std::string& applicant, Answer<bool> answer) override;
    void rejectApplyJoinGroup(const std::string& groupId, const std::string& groupname,
                              const std::string& applicant, const std::string& reason,
                              Answer<bool> answer) override;
    void rejectInvitationForGroup(const std::string& groupId, const std::string& inviter,
                                  const std::string& reason, Answer<bool> answer) override;

    // Groups:
    Groups groupList() const override { return groups; }
    void fetchMyGroups(Answer<Groups> answer) override;
    void fetchGroupInfo(const std::string& groupId, bool withOccupants,
                        Answer<ChatGroupSnapshot> answer) override;
    Names friendsToPick() const override { return friends; }
    void fetchGroupDetail(const std::string& groupId, Answer<GroupDetail> answer) override;
    void createGroup(const NewGroup& group, Answer<GroupDetail> answer) override;
    void addOccupants(const Names& usernames, const std::string& groupId,
                      const std::string& welcomeMessage, Answer<GroupDetail> answer) override;
    void removeOccupants(const Names& usernames, const std::string& groupId,
                         Answer<GroupDetail> answer) override;
    void blockOccupants(const Names& usernames, const std::string& groupId,
                        Answer<GroupDetail> answer) override;
    void unblockOccupants(const Names& usernames, const std::string& groupId,
                          Answer<GroupDetail> answer) override;
    void fetchGroupBans(const std::string& groupId, Answer<GroupDetail> answer) override;
    void changeGroupSubject(const std::string& subject, const std::string& groupId) override;
    void leaveGroup(const std::string& groupId, Answer<GroupDetail> answer) override;
    void destroyGroup(const std::string& groupId, Answer<GroupDetail> answer) override;
    void blockGroupMessages(const std::string& groupId, bool block,
                            Answer<GroupDetail> answer) override;
    void ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                     Answer<Names> answer) override;

    // Public groups:
    void fetchPublicGroups(const std::string& cursor, std::int64_t pageSize,
                           Answer<ChatPage<ChatGroupSnapshot>> answer) override;
    void searchPublicGroup(const std::string& groupId, Answer<ChatGroupSnapshot> answer) override;
    void fetchPublicGroupInfo(const std::string& groupId, Answer<PublicGroupInfo> answer) override;
    void joinPublicGroup(const std::string& groupId, Answer<ChatGroupSnapshot> answer) override;
    void applyToJoinPublicGroup(const std::string& groupId, const std::string& groupName,
                                const std::string& message,
                                Answer<ChatGroupSnapshot> answer) override;

    // Chatrooms:
    void fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                        Answer<ChatPage<ChatroomSnapshot>> answer) override;
    ChatroomInfo chatroomInfo(const std::string& chatroomId) const override;
    void fetchChatroomDetail(const std::string& chatroomId, Answer<ChatroomDetail> answer) override;

    // Robots:
    Robots robotList() const override { return robots; }
    void fetchRobots(Answer<Robots> answer) override;

private:
    // Public groups:
    const ChatGroupSnapshot* publicGroup(const std::string& groupId) const;
    std::int64_t publicGroupStyle(const std::string& groupId) const;
    bool isMember(const std::string& groupId) const;

    // The scripted failure of this call of `operation`, or null.
    QKErrorPtr failureOf(const std::string& operation);
    template <class Result>
    void answer(const std::string& operation, Answer<Result> answer, Result result,
                QKErrorPtr error = nullptr);
    void deliver(std::function<void()> delivery);
    // Groups: a change of a listed group by `change` (which answers the error code, 0 for none).
    void changeGroup(const std::string& operation, const std::string& groupId,
                     const std::function<int(GroupDetail&)>& change, Answer<GroupDetail> answer);
    // Groups: the group leaves the user's list (`groups`), as after leaving or destroying it.
    void dropListedGroup(const std::string& groupId);

    std::map<std::string, std::vector<int>> failures_;
    std::vector<std::function<void()>> held_;
    std::vector<std::weak_ptr<ChatEvents>> listeners_;
};

template <class Result>
void FakeChatServices::answer(const std::string& operation, Answer<Result> answer, Result result,
                              QKErrorPtr error) {
    if (!error) error = failureOf(operation);
    // A library that is not there answers as the real services do.
    if (!error && !ready) error = QKError::errorWithCode(QKErrorNotLogin);
    if (error) result = Result{};
    deliver([answer = std::move(answer), result = std::move(result), error = std::move(error)] {
        answer(result, error);
    });
}

}  // namespace chatscreens
