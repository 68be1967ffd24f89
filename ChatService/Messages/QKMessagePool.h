#pragma once

// The registry of live messages: one QKMessage object per message id for the whole process,
// so that the send pipeline, the conversations and the screens hold the same object. The
// database stays the store of record; the pool never evicts by itself.
//
// Threads: any thread may call any operation. Look-ups run side by side; every change runs
// alone, in the order requested, so a removal of an id followed by an add of that id always
// ends with the object pooled.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QKMessage;

class QKMessagePool {
public:
    using MessagePtr = std::shared_ptr<QKMessage>;
    using EnumerateBlock = std::function<void(QKMessagePool& pool, const MessagePtr& message)>;
    using CompletionBlock = std::function<void(QKMessagePool& pool)>;

    static QKMessagePool& sharedInstance();

    // The class-level forms forward to the shared pool.
    // Replaces an entry of the same id; a null message or one without id is ignored.
    static void addMessageToPool(const MessagePtr& message);
    static MessagePtr messageWithMessageId(const std::string& messageId);
    static void removeMessageWithMessageId(const std::string& messageId);
    // A snapshot, in no defined order.
    static std::vector<MessagePtr> allCachedMessages();
    // Once per pooled message, oldest access first, then the completion. The callbacks run
    // while the pool is held: they must not call the pool.
    static void enumerateObjectsWithBlock(const EnumerateBlock& block, const CompletionBlock& completion);
    static void clearPool();
    // Exact, case-sensitive comparison with each message's conversationChatter.
    static void removeAllMessagesForChatter(const std::string& chatter);
    // Memory only: the database keeps its flags.
    static void markAllMessagesForChatter(const std::string& chatter, bool asRead);
    // Swaps rows just read from the database for the live objects of their ids, and pools the
    // rows that had none; same length and order. One pass over the pool.
    static std::vector<MessagePtr> handleMessagesFromDB(const std::vector<MessagePtr>& messages);

    // The instance operations behind them.
    void add(const MessagePtr& message);
    MessagePtr find(const std::string& messageId) const;
    void remove(const std::string& messageId);
    std::vector<MessagePtr> all() const;
    void enumerate(const EnumerateBlock& block, const CompletionBlock& completion);
    void clear();
    void removeAllForChatter(const std::string& chatter);
    void markAllForChatter(const std::string& chatter, bool asRead);
    std::vector<MessagePtr> handleFromDB(const std::vector<MessagePtr>& messages);
    std::size_t count() const;

    QKMessagePool() = default;

private:
    struct Entry {
        MessagePtr message;
        // Order of last access, for enumeration; changed under a shared lock, so atomic.
        mutable std::shared_ptr<std::atomic<std::uint64_t>> lastAccess;
    };
    std::uint64_t nextAccess() const { return accessCounter_.fetch_add(1, std::memory_order_relaxed); }

    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;  // guarded by mutex_
    mutable std::atomic<std::uint64_t> accessCounter_{0};
};
