#pragma once
// The class behind makeQuorvixChatServices(), private to this folder. Its operations and the
// library events it passes on are kept in sections, one per area of screens, each defined in
// the area's own file (QuorvixGroups.cpp, ...).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Chat/Kit/ChatServices.h"
#include "Chat/Kit/MainThread.h"
#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKChatroom.h"
#include "ChatService/Groups/QKGroup.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "ChatService/Quorvix.h"
#include "ChatService/Robots/QKChatManagerRobot.h"
#include "Platform/Core/DispatchQueue.h"

namespace quorvixservices {

ChatGroupSnapshot snapshotOf(const QKGroupPtr& group);
// Messaging: one read of a message, with the login user deciding isSender.
ChatMessageSnapshot snapshotOf(const QKMessagePtr& message, const std::string& loginUsername);
std::vector<ChatGroupSnapshot> snapshotsOf(const std::vector<QKGroupPtr>& groups);

// Answers on the main queue, later, as the library's own completions do.
template <class Result>
void answerLater(ChatServices::Answer<Result> answer, Result result, QKErrorPtr error) {
    platform::DispatchQueue::main()->async([answer = std::move(answer), result = std::move(result),
                                            error = std::move(error)] { answer(result, error); });
}

class QuorvixChatServices : public ChatServices,
                            public IChatManagerDelegate,
                            public std::enable_shared_from_this<QuorvixChatServices> {
public:
    // The names both bases give.
    using Names = ChatServices::Names;
    using Groups = ChatServices::Groups;
    using LibraryGroups = QKChatManagerGroupDelegate::Groups;
    using LibraryNames = QKChatManagerBuddyDelegate::Names;

    // ---- Session ----
    bool isReady() const override;
    std::string loginUsername() const override;
    void addListener(const std::shared_ptr<ChatEvents>& listener) override;
    void removeListener(const ChatEvents* listener) override;

    // ---- Messaging ----
    using LibraryMessages = std::vector<MessagePtr>;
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
    void willSendMessage(const MessagePtr& message, const QKErrorPtr& error) override;
    void didSendMessage(const MessagePtr& message, const QKErrorPtr& error) override;
    void didReceiveMessageId(const std::string& messageId, const std::string& chatter,
                             const QKErrorPtr& error) override;
    void didReceiveMessage(const MessagePtr& message) override;
    void didReceiveCmdMessage(const MessagePtr& message) override;
    void willReceiveOfflineMessages() override;
    void didReceiveOfflineMessages(const LibraryMessages& messages) override;
    void didReceiveOfflineCmdMessages(const LibraryMessages& messages) override;
    void didFinishedReceiveOfflineMessages() override;
    void didFinishedReceiveOfflineCmdMessages() override;
    void didReceiveHasReadResponse(const QKReceipt& receipt) override;
    void didReceiveHasDeliveredResponse(const QKReceipt& receipt) override;
    void didMessageAttachmentsStatusChanged(const MessagePtr& message,
                                            const QKErrorPtr& error) override;
    void didFetchingMessageAttachments(const MessagePtr& message, double progress) override;
    void didFetchMessage(const MessagePtr& message, const QKErrorPtr& error) override;
    void didFetchMessageThumbnail(const MessagePtr& message, const QKErrorPtr& error) override;
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;

    // ---- Conversation list ----

    // ---- Buddies ----
    Names blockedList() const override;
    void fetchBlockedList(Answer<Names> answer) override;
    void didUpdateBlockedList(const LibraryNames& blocked) override;

    // ---- Applications ----

    // ---- Groups ----
    Groups groupList() const override;
    void fetchMyGroups(Answer<Groups> answer) override;
    void fetchGroupInfo(const std::string& groupId, bool withOccupants,
                        Answer<ChatGroupSnapshot> answer) override;
    void didUpdateGroupList(const LibraryGroups& groups, const QKErrorPtr& error) override;
    void groupDidUpdateInfo(const GroupPtr& group, const QKErrorPtr& error) override;
    void didLeave(const GroupPtr& group, std::int64_t reason, const QKErrorPtr& error) override;

    // ---- Public groups ----

    // ---- Chatrooms ----
    void fetchChatrooms(const std::string& cursor, std::int64_t pageSize,
                        Answer<ChatPage<ChatroomSnapshot>> answer) override;
    void beKickedOutFromChatroom(const ChatroomPtr& chatroom, std::int64_t reason) override;
    void occupantDidJoin(const ChatroomPtr& chatroom, const std::string& username) override;
    void occupantDidLeave(const ChatroomPtr& chatroom, const std::string& username) override;

    // ---- Robots ----
    Robots robotList() const override;
    void fetchRobots(Answer<Robots> answer) override;

protected:
    static std::shared_ptr<QKChatManager> manager() {
        return Quorvix::sharedInstance()->chatManager();
    }
    template <class Part>
    static std::shared_ptr<Part> part(std::shared_ptr<Part> (QKChatManager::*getter)() const) {
        auto chat = manager();
        return chat ? ((*chat).*getter)() : nullptr;
    }
    // Answers, later, that the library is not there.
    template <class Result>
    static void notReady(Answer<Result> answer) {
        answerLater(std::move(answer), Result{}, QKError::errorWithCode(QKErrorNotLogin));
    }
    // Passes an event to each listener that still lives; a listener may remove itself (or
    // others) meanwhile.
    template <class Event>
    void each(const Event& event) {
        const auto listeners = listeners_;
        for (const auto& weak : listeners)
            if (auto listener = weak.lock()) event(*listener);
    }

private:
    // Messaging: the messages sent from the screens by the id the screens know, until the send
    // ends (the server's acknowledgement gives them the server's id).
    ChatMessageSnapshot sending(const QKMessagePtr& message, std::vector<ChatMessageBodySnapshot> bodies);
    std::vector<std::pair<std::string, std::weak_ptr<QKMessage>>> sending_;  // main thread

    std::vector<std::weak_ptr<ChatEvents>> listeners_;  // main thread
    bool registered_ = false;                           // main thread
};

}  // namespace quorvixservices
