#pragma once

// The account's list of conversations in memory, kept in step with the account database: loaded
// with the account's data after login, grown as conversations are found, created, read or
// inserted, emptied at log-off. It announces changes to its listeners with
// didUpdateConversationList and didUnreadMessagesCountChanged, asynchronously on each
// listener's queue.
//
// The append2Chat flag of the operations decides whether a change is made visible: whether a
// conversation found or created stays in the list, whether messages are pooled and counted,
// and whether the listeners are told.
//
// Threads: operations run on the caller's thread (screens, "chat_queue", the send path, the
// data load after login). The dictionary is guarded by its lock, taken for each look-up,
// insertion and removal; listeners never run under it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Conversations/QKConversation.h"
#include "ChatService/Base/QKMulticastDelegate.h"

// The conversation events of the chat listeners.
class QKConversationManagerDelegate {
public:
    virtual ~QKConversationManagerDelegate() = default;
    // The conversations in memory after the change, in no defined order.
    virtual void didUpdateConversationList(const std::vector<QKConversationPtr>& /*conversationList*/) {}
    virtual void didUnreadMessagesCountChanged() {}
};

class QKConversationManager : public ConversationDelegate,
                              public std::enable_shared_from_this<QKConversationManager> {
public:
    using Conversations = std::vector<QKConversationPtr>;
    using Messages = std::vector<QKMessagePtr>;
    using Dictionary = std::map<std::string, QKConversationPtr>;
    using QueuePtr = std::shared_ptr<platform::DispatchQueue>;

    static const std::shared_ptr<QKConversationManager>& sharedInstance();
    // A manager of its own (tests, tools); the library uses the shared one.
    static std::shared_ptr<QKConversationManager> create();

    // A null queue means the main queue; the listener is held weakly.
    void addDelegate(const std::shared_ptr<QKConversationManagerDelegate>& delegate, QueuePtr queue);
    void removeDelegate(const QKConversationManagerDelegate* delegate);

    // Message types 0, 1 and 2 keep their value as conversation type; anything else is 0.
    static std::int64_t conversationTypeFromMessageType(std::int64_t messageType);

    // ---- Finding and listing ----
    // Lower-cases the chatter; the one in memory (whatever its type), else the stored one
    // (kept in memory), else a new one that is stored, kept and announced. Null for "".
    QKConversationPtr conversationForChatter(const std::string& chatter, std::int64_t conversationType);
    QKConversationPtr conversationForChatter(const std::string& chatter, bool isGroup);
    // The receive and send paths' form: with append2Chat false nothing found or made is kept
    // in memory and nothing is announced (a new conversation's row is still stored).
    QKConversationPtr conversationForChatter(const std::string& chatter, std::int64_t conversationType,
                                             bool append2Chat);
    // The conversation in memory under exactly this chatter, or null.
    QKConversationPtr conversationInMemory(const std::string& chatter) const;
    // A snapshot of the conversations in memory, in no defined order.
    Conversations conversations() const;
    // Runs `change` with the dictionary under its lock (the send pipeline and the group code
    // change it directly). `change` must not call the manager.
    void withConversationsLocked(const std::function<void(Dictionary&)>& change);
    // Log-off: the list is emptied, nothing is announced.
    void clearConversations();

    // ---- Loading ----
    // Replaces the list with the stored conversations (those with an empty chatter are left
    // out); null, with the list unchanged, when the database gives no answer.
    std::optional<Conversations> loadAllConversationsFromDatabaseWithAppend2Chat(bool append2Chat);
    std::optional<Conversations> loadAllConversationsFromDatabase() { return loadAllConversationsFromDatabaseWithAppend2Chat(false); }
    std::optional<Conversations> loadAllConversations() { return loadAllConversationsFromDatabase(); }
    // Does nothing.
    std::uint64_t saveAllConversations() { return 0; }

    // ---- Inserting conversations ----
    // True, changing nothing, when the chatter is in memory already.
    bool insertConversationToDB(const QKConversationPtr& conversation, bool append2Chat);
    // How many were stored and added.
    std::uint64_t insertConversationsToDB(const Conversations& conversations, bool append2Chat);

    // ---- Removing conversations ----
    // A failed database deletion leaves the list as it was.
    bool removeConversationByChatter(const std::string& chatter, bool deleteMessages, bool append2Chat);
    bool removeConversationByChatter(const std::string& chatter, bool deleteMessages) {
        return removeConversationByChatter(chatter, deleteMessages, false);
    }
    // The number of chatters given once the rows are deleted, 0 otherwise. Empty chatters are
    // skipped.
    std::uint64_t removeConversationsByChatters(const std::vector<std::string>& chatters, bool deleteMessages,
                                                bool append2Chat);
    std::uint64_t removeConversationsByChatters(const std::vector<std::string>& chatters, bool deleteMessages) {
        return removeConversationsByChatters(chatters, deleteMessages, false);
    }
    // Empties the list first, whatever the database answers.
    bool removeAllConversationsWithDeleteMessages(bool deleteMessages, bool append2Chat);
    bool removeAllConversationsWithDeleteMessages(bool deleteMessages) {
        return removeAllConversationsWithDeleteMessages(deleteMessages, false);
    }
    // The chatter's messages and attachment folders; with append2Chat its unread count drops
    // to 0 and is announced.
    bool removeAllMessagesByChatter(const std::string& chatter, bool append2Chat);
    bool removeAllMessagesByChatter(const std::string& chatter) { return removeAllMessagesByChatter(chatter, false); }

    // ---- Unread counts (from the database) ----
    std::int64_t loadTotalUnreadMessagesCountFromDatabase();
    std::int64_t totalUnreadMessagesCount() { return loadTotalUnreadMessagesCountFromDatabase(); }
    std::int64_t unreadMessagesCountForConversation(const std::string& chatter);
    // Does nothing.
    std::uint64_t unreadConversationsCount() { return 0; }

    // ---- Messages made outside the pipelines ----
    // Lower-cases to, from and groupSenderName; the chatter is the party that is not the
    // login account.
    bool insertMessageToDB(const QKMessagePtr& message, bool append2Chat);
    bool insertMessageToDB(const QKMessagePtr& message) { return insertMessageToDB(message, false); }
    // A batch over any chatters (each message carries its conversationChatter): written in one
    // call; missing conversations are found or created and kept, silently. The number of
    // messages with a chatter, 0 when the write failed.
    std::int64_t insertMessagesToDB(const Messages& messages);
    bool insertMessagesToDB(const Messages& messages, const std::string& chatter, bool append2Chat);
    bool saveMessage(const QKMessagePtr& message) { return insertMessageToDB(message); }
    bool importMessage(const QKMessagePtr& message, bool append2Chat) { return insertMessageToDB(message, append2Chat); }
    std::int64_t saveMessages(const Messages& messages) { return insertMessagesToDB(messages); }
    // Replaces the stored message by the changed copy and pools it.
    bool updateMessageToDB(const QKMessagePtr& message);

    // ---- Search ----
    Messages searchMessagesWithCriteria(const std::string& criteria);
    Messages searchMessagesWithCriteria(const std::string& criteria, const std::string& chatter);

    // ConversationDelegate: a conversation's unread count changed.
    void didUnreadMessagesChanged() override;

    QKConversationManager() = default;

private:
    QKConversationPtr newConversation(const std::string& chatter, std::int64_t conversationType);
    QKConversationPtr conversationFromRecord(const DXConversationRecord& record);
    void sendDidUpdateConversationList(const Conversations& conversations);
    void sendDidUnreadMessagesCountChanged();
    Conversations valuesLocked() const;

    QKMulticastDelegate<QKConversationManagerDelegate> delegates_;
    mutable std::mutex conversationsLock_;
    Dictionary conversationsDictionary_;  // guarded by conversationsLock_
};
