/*
 * Builds chat messages and moves them between their live, archived and database-row forms. New
 * outgoing messages get their id and time stamp from one process-wide counter, while restored ones
 * keep what was stored. The scalar fields sit under one lock and the bodies under another, so
 * conversions copy the fields first and read the bodies in a second step. The methods that write
 * to the database read the message's current values, store one aspect and, when that succeeds, put
 * this object into the message pool. A message must already be owned by a shared pointer before
 * its bodies are set or it is written.
 */
#include "ChatService/Messages/QKMessage.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include <fmt/core.h>

#include "ChatService/Messages/QKMessagePool.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/KeyedArchiver.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBColumnText.h"
#include "Utility/database/DXDBManager.h"

using platform::Json;

namespace {

std::string lowercased(std::string text) {
    // The character is taken as unsigned because std::tolower is undefined for negative values,
    // which plain char can give for bytes above 127. Each byte is converted on its own, so the
    // length never changes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The last time stamp handed out, shared by all threads. Being a local static, it is initialised
// on first use, whatever the order in which other static objects are built.
std::atomic<std::int64_t>& lastTimestamp() {
    static std::atomic<std::int64_t> last{0};
    return last;
}

}  // namespace

namespace QKMessageIds {

std::int64_t nextTimestamp() {
    double millis = platform::Clock::shared().secondsSince1970() * 1000.0;
    // Adding 0.5 before the truncating cast rounds to the nearest millisecond: 1000.6 becomes 1001
    // and 1000.4 becomes 1000.
    auto candidate = static_cast<std::int64_t>(millis + 0.5);
    auto& last = lastTimestamp();
    std::int64_t previous = last.load(std::memory_order_relaxed);
    std::int64_t chosen;
    do {
        // With a candidate of 1000 and a previous value of 1000 or 1005, the result is 1001 or
        // 1006, so values keep rising even when the clock stands still or is set back. If another
        // thread stores first, the failed exchange reloads previous and the choice is made again;
        // without that, two messages could share an id.
        chosen = candidate > previous ? candidate : previous + 1;
    } while (!last.compare_exchange_weak(previous, chosen, std::memory_order_relaxed));
    return chosen;
}

void resetForTesting() { lastTimestamp().store(0); }

}  // namespace QKMessageIds

QKMessage::QKMessage() = default;
QKMessage::~QKMessage() = default;

std::shared_ptr<QKMessage> QKMessage::init() { return std::make_shared<QKMessage>(); }

void QKMessage::applyIdRule() {
    // Taken once and used for both fields, so the id is always the hexadecimal text of the time
    // stamp: 1000 gives "3e8". Both are then set under one lock, and no reader sees a new time
    // stamp beside an old id.
    const auto timestamp = QKMessageIds::nextTimestamp();
    fields_.with([&](Fields& fields) {
        fields.timestamp = timestamp;
        fields.messageId = fmt::format("{:x}", static_cast<unsigned long long>(timestamp));
    });
}

std::shared_ptr<QKMessage> QKMessage::initWithReceiver(const std::string& receiver, const Bodies& bodies) {
    // The object exists as a shared pointer before its bodies are set, because setMessageBodies
    // calls shared_from_this; this work could not move into the constructor.
    auto message = init();
    message->setFrom(QKConfigManager::shareManager().loginAccount());
    message->setTo(receiver);
    message->setConversationChatter(lowercased(receiver));
    message->setMessageBodies(bodies);
    message->applyIdRule();
    return message;
}

std::shared_ptr<QKMessage> QKMessage::initWithReceiver(const std::string& receiver, const std::string& sender,
                                                       const Bodies& bodies) {
    auto message = init();
    message->setFrom(sender);
    message->setTo(receiver);
    // Unlike the overload without a sender, this keeps the chatter as given, while setTo still
    // lower-cases the receiver: "Bob" gives the chatter "Bob" and the recipient "bob".
    message->setConversationChatter(receiver);
    message->setMessageBodies(bodies);
    message->applyIdRule();
    return message;
}

std::shared_ptr<QKMessage> QKMessage::initMessageWithID(const std::string& messageId, const std::string& sender,
                                                        const std::string& receiver, const Bodies& bodies) {
    auto message = init();
    // The given id is kept and applyIdRule is not called, so the time stamp stays 0 until the
    // caller sets it.
    message->setMessageId(messageId);
    message->setFrom(sender);
    message->setTo(receiver);
    message->setMessageBodies(bodies);
    return message;
}

void QKMessage::setFrom(const std::optional<std::string>& from) {
    setField<&Fields::from>(from ? std::optional<std::string>(lowercased(*from)) : std::nullopt);
}

void QKMessage::setTo(const std::optional<std::string>& to) {
    setField<&Fields::to>(to ? std::optional<std::string>(lowercased(*to)) : std::nullopt);
}

Json QKMessage::ext() const {
    auto ext = field<&Fields::ext>();
    return ext ? *ext : Json(nullptr);
}

void QKMessage::setExt(const Json& ext) {
    // A JSON null is stored as a null pointer, so "no dictionary" has a single form. Otherwise a
    // fresh copy replaces the old one, and snapshots of the fields taken earlier keep the
    // dictionary they had.
    setField<&Fields::ext>(ext.is_null() ? nullptr : std::make_shared<const Json>(ext));
}

QKMessage::Bodies QKMessage::messageBodies() const { return bodies_.get(); }

void QKMessage::setMessageBodies(const Bodies& bodies) {
    // Throws std::bad_weak_ptr when no shared pointer owns the message, before any body has been
    // touched.
    auto self = shared_from_this();
    bodies_.with([&](Bodies& list) {
        // The old bodies are released before the new ones are attached. A body present in both
        // lists is cleared and then set again; in the reverse order it would end up without its
        // message.
        for (auto& body : list) body->clearMessage();
        list.clear();
        for (const auto& body : bodies) {
            if (!body) continue;
            body->setMessage(self);
            list.push_back(body);
        }
    });
}

QKMessage::Bodies QKMessage::addMessageBody(const QKMessageBodyPtr& body) {
    auto self = shared_from_this();
    return bodies_.with([&](Bodies& list) {
        if (body) {
            body->setMessage(self);
            list.push_back(body);
        }
        // Copied while the lock is still held, so the result reflects exactly this change and not
        // a later one by another thread.
        return list;
    });
}

QKMessage::Bodies QKMessage::removeMessageBody(const QKMessageBodyPtr& body) {
    return bodies_.with([&](Bodies& list) {
        if (body) {
            body->clearMessage();
            std::erase(list, body);
        }
        return list;
    });
}

std::string QKMessage::description() const {
    const Fields f = fields_.get();
    Json d = Json::object();
    if (f.from) d["from"] = *f.from;
    if (f.to) d["to"] = *f.to;
    if (!f.messageId.empty()) d["messageId"] = f.messageId;
    d["requireEncryption"] = f.requireEncryption;
    d["timestamp"] = f.timestamp;
    d["messageType"] = f.messageType;
    if (f.messageType != QKMessageTypeChat && !f.groupSenderName.empty()) d["groupSenderName"] = f.groupSenderName;
    if (f.ext) d["ext"] = *f.ext;
    d["isAcked"] = f.isReadAcked;
    Json bodies = Json::array();
    // Null bodies are dropped by both setMessageBodies and addMessageBody, so the entries can be
    // dereferenced unchecked. The loop runs over a copy, and the body lock is not held while the
    // texts are built.
    for (const auto& body : messageBodies()) bodies.push_back(body->description());
    d["bodies"] = std::move(bodies);
    return platform::json::serialize(d);
}

// ---- Write-through ----

namespace {

bool refreshPoolOn(bool written, const std::shared_ptr<QKMessage>& message) {
    if (written) {
        // The entry under this id is removed before this object is added, so that a different
        // instance with the same id gives way to it. After a failed write the pool is left alone,
        // and the result is passed through for the callers to return.
        QKMessagePool::removeMessageWithMessageId(message->messageId());
        QKMessagePool::addMessageToPool(message);
    }
    return written;
}

}  // namespace

bool QKMessage::updateMessageDeliveryStateToDB() {
    bool written = DXDBManager::sharedInstance().updateMessageForIDToState(messageId(), deliveryState());
    return refreshPoolOn(written, shared_from_this());
}

bool QKMessage::updateMessageExtToDB() {
    bool written = DXDBManager::sharedInstance().updateMessageForIDToExt(messageId(), ext());
    return refreshPoolOn(written, shared_from_this());
}

bool QKMessage::updateMessageBodiesToDB() {
    // The whole body list is written again, even when only one body has changed.
    bool written = DXDBManager::sharedInstance().updateMessageForIDToBodies(messageId(), storedBodyDictionaries());
    return refreshPoolOn(written, shared_from_this());
}

bool QKMessage::updateMessageStatusFailedToDB() {
    const std::string account = QKConfigManager::shareManager().loginAccount();
    enum class Failed { nothing, ownSend, receivedMessage };
    // One step: a send's acknowledgement must not land between the test and the change.
    const Failed failed = fields_.with([&](Fields& fields) {
        // A message without a sender is treated as received, as is one whose sender differs from
        // the login account.
        if (!fields.from || *fields.from != account) return Failed::receivedMessage;
        // Only a delivering message is failed. An own message that is pending, delivered or
        // already failed stays as it is, nothing is written and the method returns false.
        if (fields.deliveryState != QKMessageDeliveryStateDelivering) return Failed::nothing;
        fields.deliveryState = QKMessageDeliveryStateFailure;
        return Failed::ownSend;
    });
    bool written = false;
    if (failed == Failed::ownSend) {
        // The database write happens after the lock is released, and it stores the state chosen
        // above instead of reading the field again, which another thread may have changed since.
        written = DXDBManager::sharedInstance().updateMessageForIDToState(messageId(), QKMessageDeliveryStateFailure);
    } else if (failed == Failed::receivedMessage) {
        // The statuses are changed in memory first, because the write below stores the bodies as
        // they then stand. When no download was running there is nothing to store, and the pool is
        // not touched either.
        if (!changeBodiesDownloadStatusFrom(QKAttachmentDownloading, QKAttachmentDownloadFailed)) return false;
        written = DXDBManager::sharedInstance().updateMessageForIDToBodies(messageId(), storedBodyDictionaries());
    }
    return refreshPoolOn(written, shared_from_this());
}

// ---- Archived form ----

void QKMessage::encodeWithCoder(platform::ArchiveRecord& coder) const {
    const Fields f = fields_.get();
    // A missing sender or recipient is archived as null, not as an empty string, so that
    // initWithCoder can tell the two apart.
    coder.encodeObject(f.from ? Json(*f.from) : Json(nullptr), "from");
    coder.encodeObject(f.to ? Json(*f.to) : Json(nullptr), "to");
    coder.encodeString(f.messageId, "messageId");
    coder.encodeBool(f.requireEncryption, "requireEncryption");
    coder.encodeBool(f.isEncryptedOnServer, "isEncryptedOnServer");
    coder.encodeInteger(f.timestamp, "timestamp");
    coder.encodeBool(f.isRead, "isRead");
    coder.encodeBool(f.isReadAcked, "isReadAcked");
    coder.encodeBool(f.isDeliveredAcked, "isDeliveredAcked");
    coder.encodeString(DXDBColumnText::bodiesText(storedBodyDictionaries()), "bodies");
    coder.encodeString(f.conversationChatter, "conversationChatter");
    coder.encodeInteger(f.messageType, "messageType");
    coder.encodeString(f.groupSenderName, "groupSenderName");
    coder.encodeBool(f.isOfflineMessage, "isOfflineMessage");
    coder.encodeObject(f.ext ? *f.ext : Json(nullptr), "ext");
    coder.encodeInteger(static_cast<std::int32_t>(f.deliveryState), "deliveryState");
    coder.encodeBool(f.isAnonymous, "isAnonymous");
}

std::shared_ptr<QKMessage> QKMessage::initWithCoder(const platform::ArchiveRecord& coder) {
    std::string bodiesText = coder.decodeStringForKey("bodies").value_or("");
    Bodies bodies;
    if (!bodiesText.empty()) {
        auto parsed = platform::json::parse(bodiesText);
        // Unreadable bodies reject the whole archive before a message is created, whereas a
        // missing or empty text simply means no bodies.
        if (!parsed || !parsed->is_array()) return nullptr;
        bodies = createMessageBodysFromDicts(*parsed);
    }
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto value = coder.decodeObjectForKey(key);
        // A missing key, a null and a value of another type all count as no text.
        if (!value || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    };
    auto message = initMessageWithID(coder.decodeStringForKey("messageId").value_or(""), "", "", bodies);
    // Replaces the empty strings passed to initMessageWithID, so an archived null comes back as no
    // sender instead of an empty one.
    message->setFrom(text("from"));
    message->setTo(text("to"));
    message->setExt(coder.decodeObjectForKey("ext").value_or(nullptr));
    message->fields_.with([&](Fields& f) {
        // Flags, numbers and texts missing from the archive fall back to the defaults of a new
        // message: off, 0 or empty. The time stamp is restored separately and is not derived from
        // the id.
        f.requireEncryption = coder.decodeBoolForKey("requireEncryption").value_or(false);
        f.isEncryptedOnServer = coder.decodeBoolForKey("isEncryptedOnServer").value_or(false);
        f.timestamp = coder.decodeIntegerForKey("timestamp").value_or(0);
        f.isRead = coder.decodeBoolForKey("isRead").value_or(false);
        f.isReadAcked = coder.decodeBoolForKey("isReadAcked").value_or(false);
        f.isDeliveredAcked = coder.decodeBoolForKey("isDeliveredAcked").value_or(false);
        f.conversationChatter = coder.decodeStringForKey("conversationChatter").value_or("");
        f.messageType = coder.decodeIntegerForKey("messageType").value_or(0);
        f.groupSenderName = coder.decodeStringForKey("groupSenderName").value_or("");
        f.isOfflineMessage = coder.decodeBoolForKey("isOfflineMessage").value_or(false);
        f.isAnonymous = coder.decodeBoolForKey("isAnonymous").value_or(false);
        f.deliveryState = coder.decodeIntegerForKey("deliveryState").value_or(0);
    });
    return message;
}

// ---- Rows ----

DXMessageRecord QKMessage::toRecord() const {
    const Fields f = fields_.get();
    DXMessageRecord record;
    record.messageId = f.messageId;
    record.conversationChatter = f.conversationChatter;
    // The row has no form for a missing sender or recipient: both become empty strings, and
    // fromRecord brings them back as empty strings, not as absent values.
    record.from = f.from.value_or("");
    record.to = f.to.value_or("");
    record.timestamp = f.timestamp;
    record.messageBodies = DXDBColumnText::bodiesText(storedBodyDictionaries());
    record.ext = DXDBColumnText::extText(f.ext ? *f.ext : Json(nullptr));
    record.isRead = f.isRead;
    record.isReadAcked = f.isReadAcked;
    record.isDeliveredAcked = f.isDeliveredAcked;
    record.deliveryState = f.deliveryState;
    record.messageType = f.messageType;
    record.groupSenderName = f.groupSenderName;
    record.requireEncryption = f.requireEncryption;
    record.isEncryptedOnServer = f.isEncryptedOnServer;
    record.isAnonymous = f.isAnonymous;
    record.isOfflineMessage = f.isOfflineMessage;
    return record;
}

std::shared_ptr<QKMessage> QKMessage::fromRecord(const DXMessageRecord& record) {
    auto bodies = createMessageBodysFromDicts(DXDBColumnText::bodyDictionaries(record.messageBodies));
    // The sender and recipient pass through the lower-casing setters here, while the chatter below
    // is taken from the row unchanged.
    auto message = initMessageWithID(record.messageId, record.from, record.to, bodies);
    message->setExt(DXDBColumnText::extDictionary(record.ext));
    message->fields_.with([&](Fields& f) {
        f.conversationChatter = record.conversationChatter;
        f.timestamp = record.timestamp;
        f.isRead = record.isRead;
        f.isReadAcked = record.isReadAcked;
        f.isDeliveredAcked = record.isDeliveredAcked;
        f.deliveryState = record.deliveryState;
        f.messageType = record.messageType;
        f.groupSenderName = record.groupSenderName;
        f.requireEncryption = record.requireEncryption;
        f.isEncryptedOnServer = record.isEncryptedOnServer;
        f.isAnonymous = record.isAnonymous;
        f.isOfflineMessage = record.isOfflineMessage;
    });
    return message;
}
