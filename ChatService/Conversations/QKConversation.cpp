#include "ChatService/Conversations/QKConversation.h"

#include <algorithm>

#include "ChatService/Conversations/QKConversationManager.h"
#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/Messages/QKMessagePool.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/KeyedArchiver.h"
#include "Platform/Core/Log.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXDBRecords.h"

namespace {

const std::shared_ptr<platform::log::Logger>& conversationLog() {
    static const auto log = platform::log::logger("QKConversation");
    return log;
}

std::string lowercased(const std::string& text) {
    std::string result = text;
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

DXDBManager& db() { return DXDBManager::sharedInstance(); }

QKMessagePtr pooledFromRecord(const DXMessageRecord& record) {
    auto live = QKMessagePool::handleMessagesFromDB({QKMessage::fromRecord(record)});
    return live.empty() ? nullptr : live.front();
}

QKConversationInternal::Messages pooledFromRecords(const std::vector<DXMessageRecord>& records) {
    QKConversationInternal::Messages messages;
    messages.reserve(records.size());
    for (const auto& record : records) messages.push_back(QKMessage::fromRecord(record));
    return QKMessagePool::handleMessagesFromDB(messages);
}

// A failed deletion is only logged: the row goes all the same.
bool removeFile(const std::optional<std::string>& path, const char* operation) {
    if (!path || path->empty()) return false;
    if (auto error = platform::files::removeItem(*path)) {
        conversationLog()->warn("QKConversationInternal::{} -- remove file failed:{}.", operation, *path);
        return false;
    }
    return true;
}

void removeAttachmentFiles(const QKMessage& message) {
    for (const auto& body : message.messageBodies()) {
        if (auto image = std::dynamic_pointer_cast<QKImageMessageBody>(body)) {
            if (removeFile(image->localPath(), "removeMessage")) {
                removeFile(image->thumbnailLocalPath(), "removeMessage");
            }
        } else if (auto file = std::dynamic_pointer_cast<IQKFileMessageBody>(body)) {
            // Video, voice and file; a video's thumbnail stays.
            removeFile(file->localPath(), "removeMessage");
        }
    }
}

}  // namespace

// ---- QKConversationInternal ----

std::shared_ptr<QKConversationInternal> QKConversationInternal::initWithChatter(const std::string& chatter,
                                                                                std::int64_t conversationType) {
    return std::make_shared<QKConversationInternal>(chatter, conversationType);
}

std::shared_ptr<QKConversationInternal> QKConversationInternal::initWithChatter(const std::string& chatter,
                                                                                bool isGroup) {
    return initWithChatter(chatter, isGroup ? QKConversationTypeGroupChat : QKConversationTypeChat);
}

QKConversationInternal::QKConversationInternal(const std::string& chatter, std::int64_t conversationType)
    : delegate_(QKConversationManager::sharedInstance()),
      chatter_(lowercased(chatter)),
      conversationType_(conversationType) {}

std::shared_ptr<ConversationDelegate> QKConversationInternal::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void QKConversationInternal::setDelegate(const std::weak_ptr<ConversationDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

std::string QKConversationInternal::chatter() const {
    std::lock_guard lock(mutex_);
    return chatter_;
}

void QKConversationInternal::setChatter(const std::string& chatter) {
    std::lock_guard lock(mutex_);
    chatter_ = lowercased(chatter);
}

bool QKConversationInternal::enableUnreadMessagesCountEvent() const {
    std::lock_guard lock(mutex_);
    return enableUnreadMessagesCountEvent_;
}

void QKConversationInternal::setEnableUnreadMessagesCountEvent(bool enable) {
    std::lock_guard lock(mutex_);
    enableUnreadMessagesCountEvent_ = enable;
}

std::int64_t QKConversationInternal::unreadMessagesCount() {
    std::lock_guard lock(mutex_);
    if (unreadMessagesCount_ < 0) unreadMessagesCount_ = 0;
    return unreadMessagesCount_;
}

void QKConversationInternal::setUnreadMessagesCount(std::int64_t count) {
    std::lock_guard lock(mutex_);
    unreadMessagesCount_ = count;
}

QKMessagePtr QKConversationInternal::latestMessage() const {
    std::lock_guard lock(mutex_);
    return latestMessage_;
}

void QKConversationInternal::setLatestMessage(const QKMessagePtr& message) {
    std::lock_guard lock(mutex_);
    latestMessage_ = message;
}

platform::Json QKConversationInternal::ext() const {
    std::lock_guard lock(mutex_);
    return ext_ ? *ext_ : platform::Json();
}

void QKConversationInternal::setExt(const platform::Json& ext) {
    std::lock_guard lock(mutex_);
    ext_ = ext.is_null() ? nullptr : std::make_unique<platform::Json>(ext);
}

void QKConversationInternal::announce() {
    std::shared_ptr<ConversationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        if (!enableUnreadMessagesCountEvent_) return;
        delegate = delegate_.lock();
    }
    if (delegate) delegate->didUnreadMessagesChanged();
}

void QKConversationInternal::adoptAsLatestIfNotOlder(const QKMessagePtr& message) {
    if (!message) return;
    std::lock_guard lock(mutex_);
    if (!latestMessage_ || message->timestamp() >= latestMessage_->timestamp()) latestMessage_ = message;
}

std::optional<QKConversationInternal::Messages> QKConversationInternal::adoptPage(std::optional<Messages> page) {
    if (page && !page->empty()) adoptAsLatestIfNotOlder(page->back());
    return page;
}

bool QKConversationInternal::insertMessage(const QKMessagePtr& message, bool append2Chat, bool sendEvent) {
    const std::string account = loginAccount();
    const std::string chatter = this->chatter();
    conversationLog()->debug("begin insert message to chatter::{}, messageId::{}",
                             message ? message->conversationChatter() : "", message ? message->messageId() : "");
    if (account.empty() || !message || message->conversationChatter() != chatter) return false;

    DXMessageRecord record = message->toRecord();
    bool inserted = db().insertMessage(record, chatter, account);
    if (!inserted) inserted = db().insertMessage(record, chatter, account);
    conversationLog()->debug("end insert message with account::{}, to chatter::{}, messageId::{}, result::{}",
                             account, chatter, message->messageId(), inserted ? "YES" : "NO");

    if (inserted && append2Chat) appendStoredMessage(message, sendEvent);
    return inserted;
}

void QKConversationInternal::appendStoredMessage(const QKMessagePtr& message, bool sendEvent) {
    QKMessagePool::addMessageToPool(message);
    adoptAsLatestIfNotOlder(message);
    if (message->isRead()) return;
    {
        std::lock_guard lock(mutex_);
        ++unreadMessagesCount_;
    }
    if (sendEvent) announce();
}

bool QKConversationInternal::insertMessages(const Messages& messages, bool append2Chat) {
    const std::string account = loginAccount();
    if (messages.empty() || account.empty()) return false;
    std::vector<DXMessageRecord> records;
    records.reserve(messages.size());
    for (const auto& message : messages) {
        if (message) records.push_back(message->toRecord());
    }
    const bool inserted = db().insertMessages(records, chatter(), account);
    if (!inserted || !append2Chat) return inserted;

    std::int64_t unread = 0;
    for (const auto& message : messages) {
        if (!message) continue;
        QKMessagePool::addMessageToPool(message);
        adoptAsLatestIfNotOlder(message);
        if (!message->isRead()) ++unread;
    }
    if (unread > 0) {
        {
            std::lock_guard lock(mutex_);
            unreadMessagesCount_ += unread;
        }
        announce();
    }
    return true;
}

bool QKConversationInternal::removeMessage(const QKMessagePtr& message) {
    const std::string chatter = this->chatter();
    if (!message || message->conversationChatter() != chatter) return false;
    removeAttachmentFiles(*message);
    QKMessagePool::removeMessageWithMessageId(message->messageId());

    bool removed = false;
    bool latestReplaced = false;
    const std::string account = loginAccount();
    if (!account.empty()) {
        removed = db().deleteMessageForID(message->messageId());
        const QKMessagePtr latest = latestMessage();
        if (latest && latest->messageId() == message->messageId()) {
            auto record = db().fetchLatestMessageForChatter(chatter, account);
            setLatestMessage(record ? pooledFromRecord(*record) : nullptr);
            latestReplaced = true;
        }
    }
    bool countChanged = false;
    if (!message->isRead()) {
        std::lock_guard lock(mutex_);
        --unreadMessagesCount_;
        countChanged = true;
    }
    if (latestReplaced || countChanged) announce();
    return removed;
}

bool QKConversationInternal::removeMessageWithId(const std::string& messageId) {
    QKMessagePtr message = QKMessagePool::messageWithMessageId(messageId);
    if (!message && !messageId.empty()) {
        if (auto record = db().fetchMessageForID(messageId)) message = QKMessage::fromRecord(*record);
    }
    return message ? removeMessage(message) : false;
}

std::uint64_t QKConversationInternal::removeMessageWithIds(const std::vector<std::string>& messageIds) {
    std::uint64_t removed = 0;
    for (const auto& messageId : messageIds) {
        if (removeMessageWithId(messageId)) ++removed;
    }
    return removed;
}

bool QKConversationInternal::removeAllMessages() {
    bool removed = false;
    const std::string account = loginAccount();
    if (!account.empty()) {
        const std::string chatter = this->chatter();
        QKMessagePool::removeAllMessagesForChatter(chatter);
        removed = db().deleteAllMessagesForChatter(chatter, account);
        setLatestMessage(nullptr);
    }
    setUnreadMessagesCount(0);
    announce();
    return removed;
}

bool QKConversationInternal::markAllMessagesAsRead(bool read) {
    if (read && unreadMessagesCount() < 1) return false;
    const std::string account = loginAccount();
    if (account.empty()) return false;
    const std::string chatter = this->chatter();
    setUnreadMessagesCount(read ? 0 : db().allMessagesCountForChatter(chatter));
    const bool updated = db().updateAllMessagesForChatter(chatter, read, account);
    if (updated) announce();
    QKMessagePool::markAllMessagesForChatter(chatter, read);
    return updated;
}

bool QKConversationInternal::markMessageWithIdAsRead(const std::string& messageId, bool read) {
    if (loginAccount().empty() || messageId.empty()) return false;
    QKMessagePtr message = loadMessageWithId(messageId);
    if (!message || message->conversationChatter() != chatter() || message->isRead() == read) return false;
    if (!db().updateMessageForIDToRead(messageId, read)) return false;
    {
        std::lock_guard lock(mutex_);
        unreadMessagesCount_ += read ? -1 : 1;
    }
    message->setIsRead(read);
    announce();
    return true;
}

bool QKConversationInternal::updateMessageWithIdReadAcked(const std::string& messageId, bool readAcked) {
    if (messageId.empty() || loginAccount().empty()) return false;
    if (auto pooled = QKMessagePool::messageWithMessageId(messageId)) pooled->setIsReadAcked(readAcked);
    return db().updateMessageForIDToReadAcked(messageId, readAcked);
}

bool QKConversationInternal::updateMessageWithIdDeliveredAcked(const std::string& messageId, bool deliveredAcked) {
    if (messageId.empty() || loginAccount().empty()) return false;
    if (auto pooled = QKMessagePool::messageWithMessageId(messageId)) pooled->setIsDeliveredAcked(deliveredAcked);
    // The row only ever moves to delivered: an acknowledgement is not taken back.
    return db().updateMessageForIDToDelivered(messageId, true);
}

QKMessagePtr QKConversationInternal::loadMessageWithId(const std::string& messageId) {
    if (messageId.empty() || loginAccount().empty()) return nullptr;
    if (auto pooled = QKMessagePool::messageWithMessageId(messageId)) return pooled;
    auto record = db().fetchMessageForID(messageId);
    return record ? pooledFromRecord(*record) : nullptr;
}

QKConversationInternal::Messages QKConversationInternal::loadMessagesWithIds(const std::vector<std::string>& messageIds) {
    Messages messages;
    if (messageIds.empty() || loginAccount().empty()) return messages;
    for (const auto& messageId : messageIds) {
        if (auto message = loadMessageWithId(messageId)) messages.push_back(std::move(message));
    }
    return messages;
}

std::optional<QKConversationInternal::Messages> QKConversationInternal::loadAllMessagesFromDB() {
    const std::string account = loginAccount();
    if (account.empty()) return std::nullopt;
    auto records = db().fetchAllMessagesForChatter(chatter(), account);
    return adoptPage(pooledFromRecords(records.value_or(std::vector<DXMessageRecord>{})));
}

std::optional<QKConversationInternal::Messages> QKConversationInternal::loadMessagesBefore(std::int64_t before,
                                                                                           std::int64_t limit) {
    const std::string account = loginAccount();
    if (account.empty()) return std::nullopt;
    auto records = db().fetchMessagesForChatter(chatter(), before, limit, account);
    return adoptPage(pooledFromRecords(records.value_or(std::vector<DXMessageRecord>{})));
}

std::optional<QKConversationInternal::Messages> QKConversationInternal::loadMessagesBefore(
    std::int64_t before, std::int64_t limit, std::int64_t messageBodyType) {
    const std::string account = loginAccount();
    if (account.empty()) return std::nullopt;
    auto records = db().fetchMessagesForChatter(chatter(), before, limit, messageBodyType, account);
    return adoptPage(pooledFromRecords(records.value_or(std::vector<DXMessageRecord>{})));
}

QKMessagePtr QKConversationInternal::latestMessageFromOthers() {
    const std::string account = loginAccount();
    if (account.empty()) return nullptr;
    auto record = db().fetchLatestReceiveMessageForChatter(chatter(), account);
    return record ? pooledFromRecord(*record) : nullptr;
}

std::int64_t QKConversationInternal::loadUnreadMessagesCount() {
    if (!loginAccount().empty()) setUnreadMessagesCount(db().unreadMessagesCountForChatter(chatter()));
    return unreadMessagesCount();
}

void QKConversationInternal::updateUnreadMessagesCountEventToEnable(bool enable) {
    if (enableUnreadMessagesCountEvent() == enable) return;
    setEnableUnreadMessagesCountEvent(enable);
    const std::string account = loginAccount();
    if (!account.empty()) db().updateConversationForChatterToUnreadCountEvent(chatter(), enable, account);
}

void QKConversationInternal::updateConversationExt(const platform::Json& ext) {
    setExt(ext);
    const std::string account = loginAccount();
    if (!account.empty()) db().updateConversationForChatterToExt(chatter(), ext, account);
}

// ---- QKConversation ----

void QKConversation::setEnableUnreadMessagesCountEvent(bool enable) {
    if (enable != internal_->enableUnreadMessagesCountEvent()) internal_->updateUnreadMessagesCountEventToEnable(enable);
}

platform::Json QKConversation::ext() const { return internal_->ext(); }

void QKConversation::setExt(const platform::Json& ext) { internal_->updateConversationExt(ext); }

std::optional<QKConversation::Messages> QKConversation::loadAllMessages() {
    if (isMessageLoading_.exchange(true)) return std::nullopt;
    auto messages = internal_->loadAllMessagesFromDB();
    isMessageLoading_ = false;
    return messages;
}

std::optional<QKConversation::Messages> QKConversation::loadNumbersOfMessagesWithMessageId(
    std::int64_t count, const std::optional<std::string>& messageId) {
    std::int64_t before = 0;
    if (messageId) {
        if (auto message = loadMessageWithId(*messageId)) before = message->timestamp();
    } else if (auto latest = latestMessage()) {
        before = latest->timestamp() + 1;
    }
    return internal_->loadMessagesBefore(before, count);
}

bool QKConversation::markMessageAsRead(const QKMessagePtr& message, bool read) {
    return message ? internal_->markMessageWithIdAsRead(message->messageId(), read) : false;
}

void QKConversation::encodeWithCoder(platform::ArchiveRecord& coder) const {
    coder.encodeString(chatter(), "chatter");
    coder.encodeInteger(conversationType(), "type");
    coder.encodeBool(enableUnreadMessagesCountEvent(), "enableUnreadMessagesCountEvent");
    const platform::Json ext = internal_->ext();
    if (!ext.is_null()) coder.encodeObject(ext, "ext");
    coder.encodeInteger(internal_->unreadMessagesCount(), "unreadMessagesCount");
    if (auto latest = latestMessage()) {
        platform::ArchiveRecord message(QKMessage::kArchiveTypeName);
        latest->encodeWithCoder(message);
        coder.encodeRecord(message, "latestMessage");
    }
}

std::shared_ptr<QKConversation> QKConversation::initWithCoder(const platform::ArchiveRecord& coder) {
    auto chatter = coder.decodeStringForKey("chatter");
    if (!chatter) return nullptr;
    auto internal = QKConversationInternal::initWithChatter(*chatter, coder.decodeIntegerForKey("type").value_or(0));
    internal->setEnableUnreadMessagesCountEvent(coder.decodeBoolForKey("enableUnreadMessagesCountEvent").value_or(true));
    internal->setExt(coder.decodeObjectForKey("ext").value_or(platform::Json()));
    internal->setUnreadMessagesCount(coder.decodeIntegerForKey("unreadMessagesCount").value_or(0));
    if (auto message = coder.decodeRecordForKey("latestMessage")) internal->setLatestMessage(QKMessage::initWithCoder(*message));
    return std::make_shared<QKConversation>(std::move(internal));
}

std::shared_ptr<QKConversation> QKConversation::fromRecord(const DXConversationRecord& record,
                                                           const std::weak_ptr<ConversationDelegate>& delegate) {
    auto internal = std::make_shared<QKConversationInternal>(record.chatter, record.conversationType);
    internal->setDelegate(delegate);
    internal->setEnableUnreadMessagesCountEvent(record.enableUnreadMessagesCountEvent);
    if (!record.ext.empty()) {
        auto ext = platform::json::parse(record.ext);
        if (ext && ext->is_object()) internal->setExt(*ext);
    }
    if (record.latestMessage) internal->setLatestMessage(pooledFromRecord(*record.latestMessage));
    internal->setUnreadMessagesCount(record.unreadMessagesCount);
    return std::make_shared<QKConversation>(std::move(internal));
}

DXConversationRecord QKConversation::toRecord() const {
    DXConversationRecord record;
    record.chatter = chatter();
    record.conversationType = conversationType();
    record.enableUnreadMessagesCountEvent = enableUnreadMessagesCountEvent();
    const platform::Json ext = internal_->ext();
    if (ext.is_object() && !ext.empty()) record.ext = platform::json::serialize(ext);
    return record;
}

QKConversationPtr conversationOfMessage(const QKMessage& message) {
    const std::string account = loginAccount();
    if (account.empty() || message.conversationChatter().empty()) return nullptr;
    auto record = db().fetchConversationForChatter(message.conversationChatter(), account);
    return record ? QKConversation::fromRecord(*record, {}) : nullptr;
}
