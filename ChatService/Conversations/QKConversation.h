#pragma once

// A conversation: everything the account exchanged with one chatter (a user name, a group id or
// a chatroom id). QKConversation is the object the screens hold; its state lives in
// QKConversationInternal, which keeps it in step with the account database and the message
// pool. Every database call passes the login account, so before login the operations that need
// the database answer false, 0, null or nothing.
//
// Threads: called from the screens (main), the send path, the receive path ("chat_queue") and
// the receipt handling. The in-memory fields are guarded by the internal's own lock, which is
// never held across a database call or an announcement; announcements run synchronously on the
// calling thread (the delegate hands them on asynchronously).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Messages/QKMessage.h"
#include "Platform/Core/JsonFwd.h"

namespace platform {
class ArchiveRecord;
}
struct DXConversationRecord;

enum QKConversationType : std::int64_t {
    QKConversationTypeChat = 0,
    QKConversationTypeGroupChat = 1,
    QKConversationTypeChatRoom = 2,
};

// Told when a conversation's unread count changed.
class ConversationDelegate {
public:
    virtual ~ConversationDelegate() = default;
    virtual void didUnreadMessagesChanged() {}
};

class QKConversationInternal {
public:
    using Messages = std::vector<QKMessagePtr>;

    // The chatter is lower-cased; the delegate is the conversation manager's shared instance.
    static std::shared_ptr<QKConversationInternal> initWithChatter(const std::string& chatter,
                                                                   std::int64_t conversationType);
    static std::shared_ptr<QKConversationInternal> initWithChatter(const std::string& chatter, bool isGroup);
    QKConversationInternal(const std::string& chatter, std::int64_t conversationType);
    QKConversationInternal(const QKConversationInternal&) = delete;
    QKConversationInternal& operator=(const QKConversationInternal&) = delete;

    // ---- Plain fields: memory only, no event, no database ----
    std::shared_ptr<ConversationDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<ConversationDelegate>& delegate);
    std::string chatter() const;
    void setChatter(const std::string& chatter);
    std::int64_t conversationType() const { return conversationType_; }
    // Groups and chatrooms alike.
    bool isGroup() const { return conversationType_ != QKConversationTypeChat; }
    bool enableUnreadMessagesCountEvent() const;
    void setEnableUnreadMessagesCountEvent(bool enable);
    // Never negative: a negative stored count is reset to 0 when read.
    std::int64_t unreadMessagesCount();
    void setUnreadMessagesCount(std::int64_t count);
    QKMessagePtr latestMessage() const;
    void setLatestMessage(const QKMessagePtr& message);
    // Null when none.
    platform::Json ext() const;
    void setExt(const platform::Json& ext);

    // ---- Messages ----
    // Refused (false) when not logged in, for null and for a message of another chatter
    // (exact comparison). A failed database insert is retried once. With append2Chat the
    // message is pooled, may become the latest one (ties go to the later insert) and, when
    // unread, is counted (announced only with sendEvent).
    bool insertMessage(const QKMessagePtr& message, bool append2Chat, bool sendEvent = true);
    // What insertMessage does with append2Chat once the row is in: for a message of this
    // conversation its caller stored itself (a received batch, in one transaction).
    void appendStoredMessage(const QKMessagePtr& message, bool sendEvent);
    // One database call for messages that all belong to this conversation; the unread ones
    // are counted and announced once.
    bool insertMessages(const Messages& messages, bool append2Chat);
    // Deletes the message's files, its pool entry and its row.
    bool removeMessage(const QKMessagePtr& message);
    bool removeMessageWithId(const std::string& messageId);
    // How many were removed.
    std::uint64_t removeMessageWithIds(const std::vector<std::string>& messageIds);
    // The chatter's rows, pooled messages and attachment folders; the count goes to 0 in any
    // case.
    bool removeAllMessages();
    bool markAllMessagesAsRead(bool read);
    bool markMessageWithIdAsRead(const std::string& messageId, bool read);
    // The receipt handling's seams.
    bool updateMessageWithIdReadAcked(const std::string& messageId, bool readAcked);
    bool updateMessageWithIdDeliveredAcked(const std::string& messageId, bool deliveredAcked);

    // ---- Loading ----
    // Pooled, else read from the database (a message of any conversation) and pooled.
    QKMessagePtr loadMessageWithId(const std::string& messageId);
    Messages loadMessagesWithIds(const std::vector<std::string>& messageIds);
    // Null when not logged in. The three list loads make their newest element the latest
    // message when it is not older than the current one.
    std::optional<Messages> loadAllMessagesFromDB();
    // Up to `limit` messages strictly older than `before` (ms), oldest first.
    std::optional<Messages> loadMessagesBefore(std::int64_t before, std::int64_t limit);
    std::optional<Messages> loadMessagesBefore(std::int64_t before, std::int64_t limit,
                                               std::int64_t messageBodyType);
    // The newest message the chatter sent; does not change the latest message.
    QKMessagePtr latestMessageFromOthers();
    // Refreshes the count from the database while logged in.
    std::int64_t loadUnreadMessagesCount();

    // ---- Settings kept in the database ----
    void updateUnreadMessagesCountEventToEnable(bool enable);
    void updateConversationExt(const platform::Json& ext);

private:
    void announce();
    void adoptAsLatestIfNotOlder(const QKMessagePtr& message);
    std::optional<Messages> adoptPage(std::optional<Messages> page);

    mutable std::mutex mutex_;
    std::weak_ptr<ConversationDelegate> delegate_;  // guarded by mutex_
    QKMessagePtr latestMessage_;                    // guarded by mutex_
    bool enableUnreadMessagesCountEvent_ = true;    // guarded by mutex_
    std::string chatter_;                           // guarded by mutex_
    std::int64_t unreadMessagesCount_ = 0;          // guarded by mutex_
    std::unique_ptr<platform::Json> ext_;           // guarded by mutex_
    const std::int64_t conversationType_;
};

class QKConversation {
public:
    using Messages = QKConversationInternal::Messages;

    QKConversation() = default;
    explicit QKConversation(std::shared_ptr<QKConversationInternal> internal) : internal_(std::move(internal)) {}
    QKConversation(const QKConversation&) = delete;
    QKConversation& operator=(const QKConversation&) = delete;

    const std::shared_ptr<QKConversationInternal>& internal() const { return internal_; }
    void setInternal(std::shared_ptr<QKConversationInternal> internal) { internal_ = std::move(internal); }

    std::string chatter() const { return internal_->chatter(); }
    bool isGroup() const { return internal_->isGroup(); }
    std::int64_t conversationType() const { return internal_->conversationType(); }
    bool enableUnreadMessagesCountEvent() const { return internal_->enableUnreadMessagesCountEvent(); }
    // Written to the database only when the value changes.
    void setEnableUnreadMessagesCountEvent(bool enable);
    platform::Json ext() const;
    // Memory, and the database while logged in.
    void setExt(const platform::Json& ext);

    std::uint64_t removeMessages(const std::vector<std::string>& messageIds) { return removeMessagesWithIds(messageIds); }
    QKMessagePtr loadMessage(const std::string& messageId) { return loadMessageWithId(messageId); }
    Messages loadMessages(const std::vector<std::string>& messageIds) { return loadMessagesWithIds(messageIds); }
    std::uint64_t markMessagesAsRead(bool read) { return markAllMessagesAsRead(read) ? 1 : 0; }
    bool removeMessageWithId(const std::string& messageId) { return internal_->removeMessageWithId(messageId); }
    bool removeMessage(const QKMessagePtr& message) { return internal_->removeMessage(message); }
    std::uint64_t removeMessagesWithIds(const std::vector<std::string>& messageIds) {
        return internal_->removeMessageWithIds(messageIds);
    }
    bool removeAllMessages() { return internal_->removeAllMessages(); }
    QKMessagePtr loadMessageWithId(const std::string& messageId) { return internal_->loadMessageWithId(messageId); }
    Messages loadMessagesWithIds(const std::vector<std::string>& messageIds) {
        return internal_->loadMessagesWithIds(messageIds);
    }
    // Null while another call of it on this object is running, and when not logged in.
    std::optional<Messages> loadAllMessages();
    std::optional<Messages> loadNumbersOfMessagesBefore(std::int64_t count, std::int64_t before) {
        return internal_->loadMessagesBefore(before, count);
    }
    // Older than the message of that id (nothing when no such message); without an id, the
    // page that ends with the latest message.
    std::optional<Messages> loadNumbersOfMessagesWithMessageId(std::int64_t count,
                                                               const std::optional<std::string>& messageId);
    std::optional<Messages> loadNumbersOfMessagesBefore(std::int64_t count, std::int64_t messageBodyType,
                                                        std::int64_t before) {
        return internal_->loadMessagesBefore(before, count, messageBodyType);
    }
    QKMessagePtr latestMessage() const { return internal_->latestMessage(); }
    QKMessagePtr latestMessageFromOthers() { return internal_->latestMessageFromOthers(); }
    bool markAllMessagesAsRead(bool read) { return internal_->markAllMessagesAsRead(read); }
    bool markMessageAsRead(const QKMessagePtr& message, bool read);
    bool markMessageWithIdAsRead(const std::string& messageId, bool read) {
        return internal_->markMessageWithIdAsRead(messageId, read);
    }
    std::uint64_t unreadMessagesCount() const { return static_cast<std::uint64_t>(internal_->unreadMessagesCount()); }

    // Equal chatters.
    bool isEqual(const QKConversation& other) const { return chatter() == other.chatter(); }

    // Nothing fills it.
    const Messages& messages() const { return messages_; }
    bool enableReceiveMessage() const { return enableReceiveMessage_; }
    void setEnableReceiveMessage(bool enable) { enableReceiveMessage_ = enable; }
    bool isMessageLoading() const { return isMessageLoading_.load(); }

    // ---- Archived form: touches no database ----
    void encodeWithCoder(platform::ArchiveRecord& coder) const;
    // Null when the chatter is missing.
    static std::shared_ptr<QKConversation> initWithCoder(const platform::ArchiveRecord& coder);
    static constexpr const char* kArchiveTypeName = "QKConversation";

    // ---- Stored form ----
    // The conversation a database row stands for, with its latest message (pooled) and unread
    // count; the delegate is the given one.
    static std::shared_ptr<QKConversation> fromRecord(const DXConversationRecord& record,
                                                      const std::weak_ptr<ConversationDelegate>& delegate);
    DXConversationRecord toRecord() const;

private:
    std::shared_ptr<QKConversationInternal> internal_;
    std::atomic<bool> isMessageLoading_{false};
    bool enableReceiveMessage_ = false;
    Messages messages_;
};

using QKConversationPtr = std::shared_ptr<QKConversation>;

// The conversation a message belongs to (`QKMessage.conversation`): read from the account
// database on every call, as the conversation of the message's chatter for the login account;
// null when there is none. Not the one in memory, and without a delegate.
QKConversationPtr conversationOfMessage(const QKMessage& message);
