#pragma once

// The chat message every layer shares: the screens build it, the send pipeline sends it, the
// receive pipeline builds it from a payload, the database stores it and the message pool keeps
// one live object per id. Messages have no equality: the pool makes equal ids one object.
//
// Threads: one message is shared by the screens (main thread), the send pipeline
// ("sendMessageQueue", the caller's thread), the receive side and the stream events
// ("chat_queue") and the download queue. Its fields are guarded by the message's lock and its
// body list by a lock of its own: every getter returns a copy and every setter is one locked
// step, so any thread may read and write them. What must change together in one step (the
// log-off's "delivering becomes failed") does so under the lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/Base/QKGuarded.h"
#include "Platform/Core/JsonFwd.h"

namespace platform {
class ArchiveRecord;
}
struct DXMessageRecord;
class QKConversation;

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
    // Every field but the body list (first: the inline getters below return its fields by value).
    struct Fields {
        bool isOfflineMessage = false;
        bool requireEncryption = false;
        bool isRead = false;
        bool isEncryptedOnServer = false;
        bool isAnonymous = false;
        bool isReadAcked = false;
        bool isDeliveredAcked = false;
        std::optional<std::string> from;
        std::optional<std::string> to;
        std::string messageId;
        std::int64_t timestamp = 0;
        std::string conversationChatter;
        std::string groupSenderName;
        std::shared_ptr<const platform::Json> ext;  // replaced whole, never changed in place; null: none
        std::int64_t deliveryState = QKMessageDeliveryStatePending;
        std::int64_t messageType = QKMessageTypeChat;
        std::weak_ptr<QKConversation> conversation;  // accepted, never read back
    };
    template <auto Member>
    auto field() const {
        return fields_.with([](const Fields& fields) { return fields.*Member; });
    }
    template <auto Member, typename Value>
    void setField(Value&& value) {
        fields_.with([&](Fields& fields) { fields.*Member = std::forward<Value>(value); });
    }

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
    std::optional<std::string> from() const { return field<&Fields::from>(); }
    // Stored lower-cased.
    void setFrom(const std::optional<std::string>& from);
    std::optional<std::string> to() const { return field<&Fields::to>(); }
    void setTo(const std::optional<std::string>& to);
    std::string messageId() const { return field<&Fields::messageId>(); }
    void setMessageId(std::string messageId) { setField<&Fields::messageId>(std::move(messageId)); }
    std::int64_t timestamp() const { return field<&Fields::timestamp>(); }
    void setTimestamp(std::int64_t timestamp) { setField<&Fields::timestamp>(timestamp); }
    // Stored as given.
    std::string conversationChatter() const { return field<&Fields::conversationChatter>(); }
    void setConversationChatter(std::string chatter) { setField<&Fields::conversationChatter>(std::move(chatter)); }
    std::string groupSenderName() const { return field<&Fields::groupSenderName>(); }
    void setGroupSenderName(std::string name) { setField<&Fields::groupSenderName>(std::move(name)); }
    // Kept weakly and never read: a message's conversation is the one of its chatter.
    void setConversation(std::weak_ptr<QKConversation> conversation) {
        setField<&Fields::conversation>(std::move(conversation));
    }
    // The application's dictionary, carried unchanged; null when none.
    platform::Json ext() const;
    void setExt(const platform::Json& ext);
    std::int64_t deliveryState() const { return field<&Fields::deliveryState>(); }
    void setDeliveryState(std::int64_t state) { setField<&Fields::deliveryState>(state); }
    std::int64_t messageType() const { return field<&Fields::messageType>(); }
    void setMessageType(std::int64_t type) { setField<&Fields::messageType>(type); }

    bool isOfflineMessage() const { return field<&Fields::isOfflineMessage>(); }
    void setIsOfflineMessage(bool offline) { setField<&Fields::isOfflineMessage>(offline); }
    bool requireEncryption() const { return field<&Fields::requireEncryption>(); }
    void setRequireEncryption(bool require) { setField<&Fields::requireEncryption>(require); }
    bool isRead() const { return field<&Fields::isRead>(); }
    void setIsRead(bool read) { setField<&Fields::isRead>(read); }
    bool isEncryptedOnServer() const { return field<&Fields::isEncryptedOnServer>(); }
    void setIsEncryptedOnServer(bool encrypted) { setField<&Fields::isEncryptedOnServer>(encrypted); }
    bool isAnonymous() const { return field<&Fields::isAnonymous>(); }
    void setIsAnonymous(bool anonymous) { setField<&Fields::isAnonymous>(anonymous); }
    bool isReadAcked() const { return field<&Fields::isReadAcked>(); }
    void setIsReadAcked(bool acked) { setField<&Fields::isReadAcked>(acked); }
    bool isDeliveredAcked() const { return field<&Fields::isDeliveredAcked>(); }
    void setIsDeliveredAcked(bool acked) { setField<&Fields::isDeliveredAcked>(acked); }

    // Types 1 and 2 / sets 1 for true and 0 for false.
    bool isGroup() const { return messageType() != QKMessageTypeChat; }
    void setIsGroup(bool group) { setMessageType(group ? QKMessageTypeGroupChat : QKMessageTypeChat); }
    bool isAcked() const { return isReadAcked(); }
    void setIsAcked(bool acked) { setIsReadAcked(acked); }
    bool isDelivered() const { return isDeliveredAcked(); }
    void setIsDelivered(bool delivered) { setIsDeliveredAcked(delivered); }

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

    QKGuarded<Fields> fields_;
    QKGuarded<Bodies> bodies_;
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
