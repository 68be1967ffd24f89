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
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::atomic<std::int64_t>& lastTimestamp() {
    static std::atomic<std::int64_t> last{0};
    return last;
}

}  // namespace

namespace QKMessageIds {

std::int64_t nextTimestamp() {
    double millis = platform::Clock::shared().secondsSince1970() * 1000.0;
    auto candidate = static_cast<std::int64_t>(millis + 0.5);
    auto& last = lastTimestamp();
    std::int64_t previous = last.load(std::memory_order_relaxed);
    std::int64_t chosen;
    do {
        chosen = candidate > previous ? candidate : previous + 1;
    } while (!last.compare_exchange_weak(previous, chosen, std::memory_order_relaxed));
    return chosen;
}

void resetForTesting() { lastTimestamp().store(0); }

}  // namespace QKMessageIds

QKMessage::QKMessage() : ext_(std::make_unique<Json>(nullptr)) {}
QKMessage::~QKMessage() = default;

std::shared_ptr<QKMessage> QKMessage::init() { return std::make_shared<QKMessage>(); }

void QKMessage::applyIdRule() {
    timestamp_ = QKMessageIds::nextTimestamp();
    messageId_ = fmt::format("{:x}", static_cast<unsigned long long>(timestamp_));
}

std::shared_ptr<QKMessage> QKMessage::initWithReceiver(const std::string& receiver, const Bodies& bodies) {
    auto message = init();
    message->setFrom(QKConfigManager::shareManager().loginAccount());
    message->setTo(receiver);
    message->conversationChatter_ = lowercased(receiver);
    message->setMessageBodies(bodies);
    message->applyIdRule();
    return message;
}

std::shared_ptr<QKMessage> QKMessage::initWithReceiver(const std::string& receiver, const std::string& sender,
                                                       const Bodies& bodies) {
    auto message = init();
    message->setFrom(sender);
    message->setTo(receiver);
    message->conversationChatter_ = receiver;
    message->setMessageBodies(bodies);
    message->applyIdRule();
    return message;
}

std::shared_ptr<QKMessage> QKMessage::initMessageWithID(const std::string& messageId, const std::string& sender,
                                                        const std::string& receiver, const Bodies& bodies) {
    auto message = init();
    message->messageId_ = messageId;
    message->isOfflineMessage_ = false;
    message->setFrom(sender);
    message->setTo(receiver);
    message->setMessageBodies(bodies);
    return message;
}

void QKMessage::setFrom(const std::optional<std::string>& from) {
    from_ = from ? std::optional<std::string>(lowercased(*from)) : std::nullopt;
}

void QKMessage::setTo(const std::optional<std::string>& to) {
    to_ = to ? std::optional<std::string>(lowercased(*to)) : std::nullopt;
}

const Json& QKMessage::ext() const { return *ext_; }
void QKMessage::setExt(const Json& ext) { *ext_ = ext; }

QKMessage::Bodies QKMessage::messageBodies() const {
    std::lock_guard lock(bodiesLock_);
    return bodies_;
}

void QKMessage::setMessageBodies(const Bodies& bodies) {
    auto self = shared_from_this();
    std::lock_guard lock(bodiesLock_);
    for (auto& body : bodies_) body->clearMessage();
    bodies_.clear();
    for (const auto& body : bodies) {
        if (!body) continue;
        body->setMessage(self);
        bodies_.push_back(body);
    }
}

QKMessage::Bodies QKMessage::addMessageBody(const QKMessageBodyPtr& body) {
    std::lock_guard lock(bodiesLock_);
    if (body) {
        body->setMessage(shared_from_this());
        bodies_.push_back(body);
    }
    return bodies_;
}

QKMessage::Bodies QKMessage::removeMessageBody(const QKMessageBodyPtr& body) {
    std::lock_guard lock(bodiesLock_);
    if (body) {
        body->clearMessage();
        std::erase(bodies_, body);
    }
    return bodies_;
}

std::string QKMessage::description() const {
    Json d = Json::object();
    if (from_) d["from"] = *from_;
    if (to_) d["to"] = *to_;
    if (!messageId_.empty()) d["messageId"] = messageId_;
    d["requireEncryption"] = requireEncryption_;
    d["timestamp"] = timestamp_;
    d["messageType"] = messageType_;
    if (messageType_ != QKMessageTypeChat && !groupSenderName_.empty()) d["groupSenderName"] = groupSenderName_;
    if (!ext_->is_null()) d["ext"] = *ext_;
    d["isAcked"] = isReadAcked_;
    Json bodies = Json::array();
    {
        std::lock_guard lock(bodiesLock_);
        for (const auto& body : bodies_) bodies.push_back(body->description());
    }
    d["bodies"] = std::move(bodies);
    return platform::json::serialize(d);
}

// ---- Write-through ----

namespace {

bool refreshPoolOn(bool written, const std::shared_ptr<QKMessage>& message) {
    if (written) {
        QKMessagePool::removeMessageWithMessageId(message->messageId());
        QKMessagePool::addMessageToPool(message);
    }
    return written;
}

}  // namespace

bool QKMessage::updateMessageDeliveryStateToDB() {
    bool written = DXDBManager::sharedInstance().updateMessageForIDToState(messageId_, deliveryState_);
    return refreshPoolOn(written, shared_from_this());
}

bool QKMessage::updateMessageExtToDB() {
    bool written = DXDBManager::sharedInstance().updateMessageForIDToExt(messageId_, *ext_);
    return refreshPoolOn(written, shared_from_this());
}

bool QKMessage::updateMessageBodiesToDB() {
    bool written = DXDBManager::sharedInstance().updateMessageForIDToBodies(messageId_, storedBodyDictionaries());
    return refreshPoolOn(written, shared_from_this());
}

bool QKMessage::updateMessageStatusFailedToDB() {
    bool written = false;
    if (from_ && *from_ == QKConfigManager::shareManager().loginAccount()) {
        if (deliveryState_ != QKMessageDeliveryStateDelivering) return false;
        deliveryState_ = QKMessageDeliveryStateFailure;
        written = DXDBManager::sharedInstance().updateMessageForIDToState(messageId_, deliveryState_);
    } else {
        if (!changeBodiesDownloadStatusFrom(QKAttachmentDownloading, QKAttachmentDownloadFailed)) return false;
        written = DXDBManager::sharedInstance().updateMessageForIDToBodies(messageId_, storedBodyDictionaries());
    }
    return refreshPoolOn(written, shared_from_this());
}

// ---- Archived form ----

void QKMessage::encodeWithCoder(platform::ArchiveRecord& coder) const {
    coder.encodeObject(from_ ? Json(*from_) : Json(nullptr), "from");
    coder.encodeObject(to_ ? Json(*to_) : Json(nullptr), "to");
    coder.encodeString(messageId_, "messageId");
    coder.encodeBool(requireEncryption_, "requireEncryption");
    coder.encodeBool(isEncryptedOnServer_, "isEncryptedOnServer");
    coder.encodeInteger(timestamp_, "timestamp");
    coder.encodeBool(isRead_, "isRead");
    coder.encodeBool(isReadAcked_, "isReadAcked");
    coder.encodeBool(isDeliveredAcked_, "isDeliveredAcked");
    coder.encodeString(DXDBColumnText::bodiesText(storedBodyDictionaries()), "bodies");
    coder.encodeString(conversationChatter_, "conversationChatter");
    coder.encodeInteger(messageType_, "messageType");
    coder.encodeString(groupSenderName_, "groupSenderName");
    coder.encodeBool(isOfflineMessage_, "isOfflineMessage");
    coder.encodeObject(*ext_, "ext");
    coder.encodeInteger(static_cast<std::int32_t>(deliveryState_), "deliveryState");
    coder.encodeBool(isAnonymous_, "isAnonymous");
}

std::shared_ptr<QKMessage> QKMessage::initWithCoder(const platform::ArchiveRecord& coder) {
    std::string bodiesText = coder.decodeStringForKey("bodies").value_or("");
    Bodies bodies;
    if (!bodiesText.empty()) {
        auto parsed = platform::json::parse(bodiesText);
        if (!parsed || !parsed->is_array()) return nullptr;
        bodies = createMessageBodysFromDicts(*parsed);
    }
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto value = coder.decodeObjectForKey(key);
        if (!value || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    };
    auto message = initMessageWithID(coder.decodeStringForKey("messageId").value_or(""), "", "", bodies);
    message->setFrom(text("from"));
    message->setTo(text("to"));
    message->requireEncryption_ = coder.decodeBoolForKey("requireEncryption").value_or(false);
    message->isEncryptedOnServer_ = coder.decodeBoolForKey("isEncryptedOnServer").value_or(false);
    message->timestamp_ = coder.decodeIntegerForKey("timestamp").value_or(0);
    message->isRead_ = coder.decodeBoolForKey("isRead").value_or(false);
    message->isReadAcked_ = coder.decodeBoolForKey("isReadAcked").value_or(false);
    message->isDeliveredAcked_ = coder.decodeBoolForKey("isDeliveredAcked").value_or(false);
    message->conversationChatter_ = coder.decodeStringForKey("conversationChatter").value_or("");
    message->messageType_ = coder.decodeIntegerForKey("messageType").value_or(0);
    message->groupSenderName_ = coder.decodeStringForKey("groupSenderName").value_or("");
    message->isOfflineMessage_ = coder.decodeBoolForKey("isOfflineMessage").value_or(false);
    message->isAnonymous_ = coder.decodeBoolForKey("isAnonymous").value_or(false);
    *message->ext_ = coder.decodeObjectForKey("ext").value_or(nullptr);
    message->deliveryState_ = coder.decodeIntegerForKey("deliveryState").value_or(0);
    return message;
}

// ---- Rows ----

DXMessageRecord QKMessage::toRecord() const {
    DXMessageRecord record;
    record.messageId = messageId_;
    record.conversationChatter = conversationChatter_;
    record.from = from_.value_or("");
    record.to = to_.value_or("");
    record.timestamp = timestamp_;
    record.messageBodies = DXDBColumnText::bodiesText(storedBodyDictionaries());
    record.ext = DXDBColumnText::extText(*ext_);
    record.isRead = isRead_;
    record.isReadAcked = isReadAcked_;
    record.isDeliveredAcked = isDeliveredAcked_;
    record.deliveryState = deliveryState_;
    record.messageType = messageType_;
    record.groupSenderName = groupSenderName_;
    record.requireEncryption = requireEncryption_;
    record.isEncryptedOnServer = isEncryptedOnServer_;
    record.isAnonymous = isAnonymous_;
    record.isOfflineMessage = isOfflineMessage_;
    return record;
}

std::shared_ptr<QKMessage> QKMessage::fromRecord(const DXMessageRecord& record) {
    auto bodies = createMessageBodysFromDicts(DXDBColumnText::bodyDictionaries(record.messageBodies));
    auto message = initMessageWithID(record.messageId, record.from, record.to, bodies);
    message->conversationChatter_ = record.conversationChatter;
    message->timestamp_ = record.timestamp;
    *message->ext_ = DXDBColumnText::extDictionary(record.ext);
    message->isRead_ = record.isRead;
    message->isReadAcked_ = record.isReadAcked;
    message->isDeliveredAcked_ = record.isDeliveredAcked;
    message->deliveryState_ = record.deliveryState;
    message->messageType_ = record.messageType;
    message->groupSenderName_ = record.groupSenderName;
    message->requireEncryption_ = record.requireEncryption;
    message->isEncryptedOnServer_ = record.isEncryptedOnServer;
    message->isAnonymous_ = record.isAnonymous;
    message->isOfflineMessage_ = record.isOfflineMessage;
    return message;
}
