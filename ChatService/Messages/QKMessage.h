#pragma once

// The chat message every layer shares: the screens build it, the send pipeline sends it, the
// receive pipeline builds it from a payload, the database stores it and the message pool keeps
// one live object per id. Messages have no equality: the pool makes equal ids one object.
//
// Threads: the body list is guarded by the message's own lock; every other field is a plain
// field written by whichever queue holds the message (the pipelines) and read by the screens.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Messages/QKMessageBodies.h"
#include "Platform/Core/JsonFwd.h"

namespace platform {
class ArchiveRecord;
}
struct DXMessageRecord;

enum QKMessageType : std::int64_t {
    QKMessageTypeChat = 0,
    QKMessageTypeGroupChat = 1,
    QKMessageTypeChatRoom = 2,
};

enum QKMessageDeliveryState : std::int64_t {
    QKMessageDeliveryStatePending = 0,
    QKMessageDeliveryStateDelivering = 1,
    QKMessageDeliveryStateDelivered = 2,
    QKMessageDeliveryStateFailure = 3,
};

class QKMessage : public std::enable_shared_from_this<QKMessage> {
public:
    using Bodies = std::vector<QKMessageBodyPtr>;

    // An empty message: no bodies, every flag off, state pending, type 0, no texts.
    static std::shared_ptr<QKMessage> init();
    // A new outgoing message from the login account ("" when nobody is logged in) to the
    // receiver, which is also its conversation's chatter (both lower-cased); id and time stamp
    // by the id rule.
    static std::shared_ptr<QKMessage> initWithReceiver(const std::string& receiver, const Bodies& bodies);
    // The same from the given sender; the chatter keeps the receiver's letter case.
    static std::shared_ptr<QKMessage> initWithReceiver(const std::string& receiver, const std::string& sender,
                                                       const Bodies& bodies);
    // A message rebuilt from storage: the chatter and the time stamp are left to the caller.
    static std::shared_ptr<QKMessage> initMessageWithID(const std::string& messageId, const std::string& sender,
                                                        const std::string& receiver, const Bodies& bodies);

    QKMessage();
    ~QKMessage();
    QKMessage(const QKMessage&) = delete;
    QKMessage& operator=(const QKMessage&) = delete;

    // ---- Fields ----
    const std::optional<std::string>& from() const { return from_; }
    // Stored lower-cased.
    void setFrom(const std::optional<std::string>& from);
    const std::optional<std::string>& to() const { return to_; }
    void setTo(const std::optional<std::string>& to);
    const std::string& messageId() const { return messageId_; }
    void setMessageId(std::string messageId) { messageId_ = std::move(messageId); }
    std::int64_t timestamp() const { return timestamp_; }
    void setTimestamp(std::int64_t timestamp) { timestamp_ = timestamp; }
    // Stored as given.
    const std::string& conversationChatter() const { return conversationChatter_; }
    void setConversationChatter(std::string chatter) { conversationChatter_ = std::move(chatter); }
    const std::string& groupSenderName() const { return groupSenderName_; }
    void setGroupSenderName(std::string name) { groupSenderName_ = std::move(name); }
    // The application's dictionary, carried unchanged; null when none.
    const platform::Json& ext() const;
    void setExt(const platform::Json& ext);
    std::int64_t deliveryState() const { return deliveryState_; }
    void setDeliveryState(std::int64_t state) { deliveryState_ = state; }
    std::int64_t messageType() const { return messageType_; }
    void setMessageType(std::int64_t type) { messageType_ = type; }

    bool isOfflineMessage() const { return isOfflineMessage_; }
    void setIsOfflineMessage(bool offline) { isOfflineMessage_ = offline; }
    bool requireEncryption() const { return requireEncryption_; }
    void setRequireEncryption(bool require) { requireEncryption_ = require; }
    bool isRead() const { return isRead_; }
    void setIsRead(bool read) { isRead_ = read; }
    bool isEncryptedOnServer() const { return isEncryptedOnServer_; }
    void setIsEncryptedOnServer(bool encrypted) { isEncryptedOnServer_ = encrypted; }
    bool isAnonymous() const { return isAnonymous_; }
    void setIsAnonymous(bool anonymous) { isAnonymous_ = anonymous; }
    bool isReadAcked() const { return isReadAcked_; }
    void setIsReadAcked(bool acked) { isReadAcked_ = acked; }
    bool isDeliveredAcked() const { return isDeliveredAcked_; }
    void setIsDeliveredAcked(bool acked) { isDeliveredAcked_ = acked; }

    // Types 1 and 2 / sets 1 for true and 0 for false.
    bool isGroup() const { return messageType_ != QKMessageTypeChat; }
    void setIsGroup(bool group) { messageType_ = group ? QKMessageTypeGroupChat : QKMessageTypeChat; }
    bool isAcked() const { return isReadAcked_; }
    void setIsAcked(bool acked) { isReadAcked_ = acked; }
    bool isDelivered() const { return isDeliveredAcked_; }
    void setIsDelivered(bool delivered) { isDeliveredAcked_ = delivered; }

    // ---- Bodies ----
    // A snapshot: later changes of the message do not show in it.
    Bodies messageBodies() const;
    // The old bodies lose their back-reference, the new ones point to this message.
    void setMessageBodies(const Bodies& bodies);
    // Ignores null; the snapshot after the change.
    Bodies addMessageBody(const QKMessageBodyPtr& body);
    // Every occurrence, by identity.
    Bodies removeMessageBody(const QKMessageBodyPtr& body);

    // The message as compact JSON text.
    std::string description() const;

    // ---- Write-through: each writes one aspect to the account database and, on success,
    // makes this object the pooled instance of its id. ----
    bool updateMessageDeliveryStateToDB();
    bool updateMessageExtToDB();
    bool updateMessageBodiesToDB();
    // At log-off: an own message still delivering becomes failed; a received one has its
    // running downloads marked failed.
    bool updateMessageStatusFailedToDB();

    // ---- Archived form ----
    void encodeWithCoder(platform::ArchiveRecord& coder) const;
    // Null when the stored bodies are neither empty nor a JSON array.
    static std::shared_ptr<QKMessage> initWithCoder(const platform::ArchiveRecord& coder);
    static constexpr const char* kArchiveTypeName = "QKMessage";

    // ---- Stored form (the database's messageBodies column) ----
    // Null for a null body or an unknown kind.
    static platform::Json createBodyDictFromMessageBody(const QKMessageBodyPtr& body);
    // Dictionaries of unknown kinds (and elements that are not objects) are skipped.
    static Bodies createMessageBodysFromDicts(const platform::Json& dictionaries);
    // Statuses equal to `from` become `to`; whether any changed. Memory only.
    bool changeBodiesDownloadStatusFrom(std::uint64_t from, std::uint64_t to);
    // The stored body dictionaries of the message, as a JSON array.
    platform::Json storedBodyDictionaries() const;
    // The MessageV1 row of the message and back.
    DXMessageRecord toRecord() const;
    static std::shared_ptr<QKMessage> fromRecord(const DXMessageRecord& record);

    // ---- Payload form ----
    // Null for a null body or an unknown kind.
    static platform::Json createMessageBodyDictFromBody(const QKMessageBodyPtr& body);
    // Null when "type" names no kind. Attachments go to the folder of the payload's "to" for
    // group records, else of its "from".
    static QKMessageBodyPtr createMessageBodyFromBodyDict(const platform::Json& bodyDict,
                                                          const platform::Json& messageDict, bool isGroup);
    // The largest size of the same proportions within 120 × 90 (pictures that fit keep theirs).
    static QKSize calculateThumbSize(QKSize size);

private:
    void applyIdRule();

    bool isOfflineMessage_ = false;
    Bodies bodies_;  // guarded by bodiesLock_
    mutable std::mutex bodiesLock_;
    bool requireEncryption_ = false;
    bool isRead_ = false;
    bool isEncryptedOnServer_ = false;
    bool isAnonymous_ = false;
    bool isReadAcked_ = false;
    bool isDeliveredAcked_ = false;
    std::optional<std::string> from_;
    std::optional<std::string> to_;
    std::string messageId_;
    std::int64_t timestamp_ = 0;
    std::string conversationChatter_;
    std::string groupSenderName_;
    std::unique_ptr<platform::Json> ext_;
    std::int64_t deliveryState_ = QKMessageDeliveryStatePending;
    std::int64_t messageType_ = QKMessageTypeChat;
};

using QKMessagePtr = std::shared_ptr<QKMessage>;

namespace QKMessageIds {
// The next message time stamp: the clock's milliseconds since 1970 rounded to the nearest
// millisecond, or the last one handed out + 1 when the clock has not moved past it, so ids are
// unique within the process.
std::int64_t nextTimestamp();
// Tests: forget the last time stamp handed out.
void resetForTesting();
}  // namespace QKMessageIds
