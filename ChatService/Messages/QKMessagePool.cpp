/*
 * Keeps one shared message object per id in a map and serves it to the whole process through a
 * single instance; the static functions only forward to it. Look-ups and snapshots take mutex_
 * shared, while everything that changes the map, and the enumeration, takes it exclusively. Each
 * successful add, look-up or database merge draws a fresh number from one counter and stamps the
 * entry with it, and enumeration later sorts by these stamps.
 */
#include "ChatService/Messages/QKMessagePool.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "ChatService/Messages/QKMessage.h"

QKMessagePool& QKMessagePool::sharedInstance() {
    // Initialisation of a function-local static is thread-safe, so concurrent first calls get the
    // same pool. It is never deleted, so code that runs during static destruction can still use
    // it.
    static QKMessagePool* pool = new QKMessagePool();  // lives for the process
    return *pool;
}

void QKMessagePool::addMessageToPool(const MessagePtr& message) { sharedInstance().add(message); }
QKMessagePool::MessagePtr QKMessagePool::messageWithMessageId(const std::string& messageId) {
    return sharedInstance().find(messageId);
}
void QKMessagePool::removeMessageWithMessageId(const std::string& messageId) { sharedInstance().remove(messageId); }
std::vector<QKMessagePool::MessagePtr> QKMessagePool::allCachedMessages() { return sharedInstance().all(); }
void QKMessagePool::enumerateObjectsWithBlock(const EnumerateBlock& block, const CompletionBlock& completion) {
    sharedInstance().enumerate(block, completion);
}
void QKMessagePool::clearPool() { sharedInstance().clear(); }
void QKMessagePool::removeAllMessagesForChatter(const std::string& chatter) {
    sharedInstance().removeAllForChatter(chatter);
}
void QKMessagePool::markAllMessagesForChatter(const std::string& chatter, bool asRead) {
    sharedInstance().markAllForChatter(chatter, asRead);
}
std::vector<QKMessagePool::MessagePtr> QKMessagePool::handleMessagesFromDB(const std::vector<MessagePtr>& messages) {
    return sharedInstance().handleFromDB(messages);
}

// Changes are applied before they return: that is stronger than "before any later change"
// and keeps a removal followed by an add in order on every thread.

void QKMessagePool::add(const MessagePtr& message) {
    // find() turns an empty id away, so an entry stored under one could never be looked up.
    if (!message || message->messageId().empty()) return;
    std::unique_lock lock(mutex_);
    // The whole entry is replaced, stamp included, so adding an id again makes it the most
    // recently accessed. The key is a copy of the present id; nothing here rekeys the entry if the
    // object's id changes later.
    entries_[message->messageId()] =
        Entry{message, std::make_shared<std::atomic<std::uint64_t>>(nextAccess())};
}

QKMessagePool::MessagePtr QKMessagePool::find(const std::string& messageId) const {
    if (messageId.empty()) return nullptr;
    std::shared_lock lock(mutex_);
    auto it = entries_.find(messageId);
    if (it == entries_.end()) return nullptr;
    // Other look-ups may store at the same moment: two that draw 7 and 8 can leave either number.
    // That shifts only the enumeration order, so relaxed ordering is enough.
    it->second.lastAccess->store(nextAccess(), std::memory_order_relaxed);
    return it->second.message;
}

void QKMessagePool::remove(const std::string& messageId) {
    std::unique_lock lock(mutex_);
    entries_.erase(messageId);
}

std::vector<QKMessagePool::MessagePtr> QKMessagePool::all() const {
    std::shared_lock lock(mutex_);
    std::vector<MessagePtr> out;
    out.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) out.push_back(entry.message);
    return out;
}

void QKMessagePool::enumerate(const EnumerateBlock& block, const CompletionBlock& completion) {
    // Exclusive although the map is only read: a look-up under a shared lock could change a stamp
    // in the middle of the sort and break the consistent order std::sort requires. It also keeps
    // the Entry pointers valid.
    std::unique_lock lock(mutex_);
    if (block) {
        std::vector<const Entry*> ordered;
        ordered.reserve(entries_.size());
        for (const auto& [id, entry] : entries_) ordered.push_back(&entry);
        std::sort(ordered.begin(), ordered.end(), [](const Entry* a, const Entry* b) {
            return a->lastAccess->load(std::memory_order_relaxed) < b->lastAccess->load(std::memory_order_relaxed);
        });
        for (const Entry* entry : ordered) block(*this, entry->message);
    }
    if (completion) completion(*this);
}

void QKMessagePool::clear() {
    std::unique_lock lock(mutex_);
    entries_.clear();
}

void QKMessagePool::removeAllForChatter(const std::string& chatter) {
    std::unique_lock lock(mutex_);
    // The message is dereferenced without a check because add() and handleFromDB() never store a
    // null one.
    std::erase_if(entries_, [&](const auto& item) { return item.second.message->conversationChatter() == chatter; });
}

void QKMessagePool::markAllForChatter(const std::string& chatter, bool asRead) {
    std::unique_lock lock(mutex_);
    for (auto& [id, entry] : entries_) {
        if (entry.message->conversationChatter() == chatter) entry.message->setIsRead(asRead);
    }
}

std::vector<QKMessagePool::MessagePtr> QKMessagePool::handleFromDB(const std::vector<MessagePtr>& messages) {
    std::vector<MessagePtr> out = messages;
    std::unique_lock lock(mutex_);
    for (auto& message : out) {
        if (!message || message->messageId().empty()) continue;
        auto it = entries_.find(message->messageId());
        if (it != entries_.end()) {
            it->second.lastAccess->store(nextAccess(), std::memory_order_relaxed);
            // Two rows of the same id in one batch both end up as one object: the first is pooled
            // below and the second finds it here.
            message = it->second.message;
        } else {
            entries_[message->messageId()] =
                Entry{message, std::make_shared<std::atomic<std::uint64_t>>(nextAccess())};
        }
    }
    return out;
}

std::size_t QKMessagePool::count() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
}
