#pragma once

// The chat manager's receive side: each incoming chat record becomes a message that is
// filtered, stored in its conversation, acknowledged (delivered, when enabled), handed to the
// attachment download queue and announced, or gathered into an offline batch. It also sends
// the read acknowledgements the application asks for, handles the read and delivered
// acknowledgements of other users, keeps unsent acknowledgements in the Receipt table and sends
// them in the reconnect pass.
//
// Group and chatroom messages get no read or delivered acknowledgement on the stream: a room
// address is no user to acknowledge to, so their read state is kept locally.
//
// Threads: the stream events (didReceiveMessage, the two acknowledgement events, the reconnect
// pass) run on "chat_queue", one at a time; the acknowledgement operations the application
// calls run on the caller's thread. Settings (transport, hooks) may be changed from any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ChatService/Conversations/QKConversation.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/XMPPChatdata.h"
#include "ChatService/Base/QKGuarded.h"
#include "ChatService/Stanzas/QKReceipt.h"

class QKChatManager;
class QKChatManagerAttachments;
class QKChatTransport;
class QKConversationManager;
class QKOfflineMessageBuffer;
struct XMPPReceiptResp;

class QKChatManagerReceive : public std::enable_shared_from_this<QKChatManagerReceive> {
public:
    using ChatroomJoinedTest = std::function<bool(const std::string& chatroomId)>;
    // The user's own nickname in a group's room (an anonymous group's own nickname); none when
    // the room knows the user by the account name.
    using OwnRoomNickLookup = std::function<std::optional<std::string>(const std::string& groupId)>;

    // The conversation manager defaults to the shared one.
    static std::shared_ptr<QKChatManagerReceive> create(
        std::shared_ptr<QKChatManager> chatManager,
        std::shared_ptr<QKConversationManager> conversationManager = nullptr);

    void setTransport(std::shared_ptr<QKChatTransport> transport);
    std::shared_ptr<QKChatTransport> transport() const;
    // Whether a chatroom is joined; records of other chatrooms are dropped. Default: none is.
    void setChatroomJoinedTest(ChatroomJoinedTest test);
    // The room's own occupant, by which the room's copy of the user's own message is known.
    // Default: the account name in every room.
    void setOwnRoomNickLookup(OwnRoomNickLookup lookup);
    // Sends the leaves of chatrooms left while the stream was down (reconnect pass).
    void setLeavePendingChatrooms(std::function<void()> leave);

    // ---- Stream events ("chat_queue") ----
    void didReceiveMessage(const XMPPChatdata& record) { didReceiveMessages({record}); }
    // Records the stream handed over together, in order.
    void didReceiveMessages(const std::vector<XMPPChatdata>& records);
    // The server has handed over everything it kept offline: what came is stored and the
    // offline batch announced at once, ending its receiving period without waiting for a tick.
    void didReceiveAllOfflineMessages();
    void didReceiveHasReadResponse(const XMPPReceiptResp& response);
    void didReceiveHasDeliveredResponse(const XMPPReceiptResp& response);
    // After a reconnect: stored acknowledgements go out (read ones as read, delivered ones as
    // delivered) and leave the table, then `resendMessagesIfNecessary`, then the pending
    // chatroom leaves. The caller reports the reconnect to the listeners.
    void reconnectPass(const std::function<void()>& resendMessagesIfNecessary);
    // Log-off.
    void resetOfflineMessageBuffer();

    // ---- Acknowledgements of received messages ----
    // Once per message: sent while connected (then isReadAcked), stored while not.
    void sendReadAckForMessage(const QKMessagePtr& message);
    void sendHasReadResponseForMessage(const QKMessagePtr& message) { sendReadAckForMessage(message); }
    // Sent while connected (then isDeliveredAcked), stored as a delivered answer while not.
    void sendHasDeliveredResponseForMessage(const QKMessagePtr& message);
    // The acknowledgement stanza of a receipt; nothing for group receipts or while the stream
    // is down.
    void sendReadAck(const QKReceipt& receipt);
    void sendDeliveredAck(const QKReceipt& receipt);

    // ---- Receipt table (the login account's database) ----
    bool saveReceipt(const QKReceipt& receipt);
    bool saveReceipts(const std::vector<QKReceipt>& receipts);
    bool removeReceipt(const QKReceipt& receipt);
    bool removeReceipts(const std::vector<QKReceipt>& receipts);
    bool removeAllReceiptsForType(std::int64_t type);
    std::optional<QKReceipt> loadReceipt(const std::string& chatId, std::int64_t type);
    std::vector<QKReceipt> loadReceipts(const std::vector<std::string>& chatIds, std::int64_t type);
    std::vector<QKReceipt> loadAllReceiptsForType(std::int64_t type);

    // ---- Helpers of the pipeline ----
    // The received message of a record; null when its payload cannot be read.
    static QKMessagePtr deserializeChat(const XMPPChatdata& record);
    static bool didContainsCommandInMessage(const QKMessagePtr& message);
    static bool needDownloadForMessage(const QKMessagePtr& message);

    QKOfflineMessageBuffer& offlineMessageBuffer() { return *offlineBuffer_; }
    QKChatManagerAttachments& attachments() { return *attachments_; }
    const std::shared_ptr<QKChatManagerAttachments>& attachmentsPointer() const { return attachments_; }

private:
    // A received message waiting for its batch to be stored: the messages the stream handed
    // over one after another go into the database in one transaction, and their delivered
    // acknowledgements out in one write.
    struct Gathered {
        QKMessagePtr message;
        // Its conversation; null for a copy of a stored message, which is only acknowledged.
        QKConversationPtr conversation;
        std::string account;  // the login account it came to
        bool offline = false;
    };
    static constexpr std::size_t kMaxBatch = 500;

    QKChatManagerReceive(std::shared_ptr<QKChatManager> chatManager,
                         std::shared_ptr<QKConversationManager> conversationManager);
    // The records handed over so far, each filtered, then stored in batches of at most kMaxBatch.
    void receiveRecords();
    void receiveBatch(std::vector<XMPPChatdata> records);
    void receiveRecord(const XMPPChatdata& record, bool storedAlready);
    void gather(Gathered gathered);
    // Stores the gathered batch, then acknowledges, announces and downloads what was stored.
    void storeGathered();
    // Whether the entry's delivered acknowledgement is due.
    bool acknowledgesDelivery(const Gathered& gathered) const;
    void receiveCommand(const QKMessagePtr& message, bool offline);
    // An online message ends the offline messages' receiving period.
    void endOfflinePeriodOnline();
    void didReceiveAck(const XMPPReceiptResp& response, bool delivered);
    bool isChatroomJoined(const std::string& chatroomId) const;
    std::string ownRoomNick(const std::string& groupId, const std::string& account) const;
    bool transportConnected() const;
    // Sends the stored answers of one type; those that went out leave the table.
    void resendStoredReceipts(std::int64_t type);

    const std::shared_ptr<QKChatManager> chatManager_;
    const std::shared_ptr<QKConversationManager> conversationManager_;
    const std::shared_ptr<QKOfflineMessageBuffer> offlineBuffer_;
    const std::shared_ptr<QKChatManagerAttachments> attachments_;
    QKGuarded<std::shared_ptr<QKChatTransport>> transport_;
    QKGuarded<ChatroomJoinedTest> chatroomJoined_;
    QKGuarded<OwnRoomNickLookup> ownRoomNick_;
    QKGuarded<std::function<void()>> leavePendingChatrooms_;
    // On "chat_queue" only:
    std::vector<XMPPChatdata> records_;
    bool receivePosted_ = false;
    std::vector<Gathered> gathered_;
    std::unordered_set<std::string> gatheredIds_;
};
