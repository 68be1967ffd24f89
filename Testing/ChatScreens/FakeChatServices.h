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
    // Messaging:
    // The stored messages by conversation chatter, oldest first; sendMessage appends there.
    std::map<std::string, Messages> conversations;
    // Every message sendMessage was given, in order.
    std::vector<OutgoingMessage> outgoing;
    // What fetchAttachment answers by message id; others answer the stored message.
    std::map<std::string, ChatMessageSnapshot> fetchedAttachments;
    // The time stamp (ms) of the next sent message; each send moves it on by one second.
    std::int64_t nextTimestamp = 1'800'000'000'000;
    // The message stored under this id, or null.
    ChatMessageSnapshot* storedMessage(const std::string& messageId);
    // Conversation list:
    // Buddies:
    Names blocked;
    // Applications:
    // Groups:
    Groups groups;
    std::map<std::string, ChatGroupSnapshot>
        groupInfo;  // fetchGroupInfo by id; others fail with 1015
    // Public groups:
    // Chatrooms:
    std::map<std::string, ChatPage<ChatroomSnapshot>> chatroomPages;  // by cursor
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
    void removeConversation(const std::string& chatter, bool deleteMessages) override;
    void joinChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) override;
    void leaveChatroom(const std::string& chatroomId, Answer<ChatroomSnapshot> answer) override;

    // Conversation list:

    // Buddies:
    Names blockedList() const override { return blocked; }
    void fetchBlockedList(Answer<Names> answer) override;

    // Applications:

    // Groups:
    Groups groupList() const override { return groups; }
    void fetchMyGroups(Answer<Groups> answer) override;
    void fetchGroupInfo(const std::string& groupId, bool withOccupants,
                        Answer<ChatGroupSnapshot> answer) override;

    // Public groups:

    // Chatrooms:
    void fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                        Answer<ChatPage<ChatroomSnapshot>> answer) override;

    // Robots:
    Robots robotList() const override { return robots; }
    void fetchRobots(Answer<Robots> answer) override;

private:
    // The scripted failure of this call of `operation`, or null.
    QKErrorPtr failureOf(const std::string& operation);
    template <class Result>
    void answer(const std::string& operation, Answer<Result> answer, Result result,
                QKErrorPtr error = nullptr);
    void deliver(std::function<void()> delivery);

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
