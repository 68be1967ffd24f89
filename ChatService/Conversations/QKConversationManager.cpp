/*
 * Keeps the account's conversations in a dictionary keyed by chatter, backed by the account
 * database, and tells the registered delegates when the list or the unread count changes. Lookups
 * go through conversationForChatter, which tries memory, then the database, then creates a
 * conversation with its row. Single messages and one-chatter batches are handed to the
 * conversation's internal, which stores and counts them, while mixed batches are stored here in
 * one call. conversationsLock_ guards the dictionary and is held across some database calls and
 * announcements.
 */
#include "ChatService/Conversations/QKConversationManager.h"

#include <algorithm>
#include <set>

#include "ChatService/Messages/QKMessagePool.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXDBRecords.h"

namespace {

// Works byte by byte, so a character of several bytes is not folded as a unit. The unsigned char
// parameter matters because std::tolower is undefined for negative values other than EOF.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Asked anew on each call, so it follows a change of login. Callers that make several database
// calls for one operation keep a copy, so that all of them use the same account.
std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

DXDBManager& db() { return DXDBManager::sharedInstance(); }

// A query without a result and one without rows both give an empty list, so the caller cannot tell
// them apart. Rows become messages first and then pass through the pool, whose answer is what the
// caller gets.
QKConversationManager::Messages pooledFromRecords(const std::optional<std::vector<DXMessageRecord>>& records) {
    QKConversationManager::Messages messages;
    if (!records) return messages;
    messages.reserve(records->size());
    for (const auto& record : *records) messages.push_back(QKMessage::fromRecord(record));
    return QKMessagePool::handleMessagesFromDB(messages);
}

}  // namespace

const std::shared_ptr<QKConversationManager>& QKConversationManager::sharedInstance() {
    // Initialising a function-local static is thread-safe, so concurrent first calls still build
    // one manager.
    static const std::shared_ptr<QKConversationManager> instance = create();
    return instance;
}

// The manager has to be owned by a shared_ptr, because newConversation and conversationFromRecord
// call weak_from_this() to hand it out as the delegate.
std::shared_ptr<QKConversationManager> QKConversationManager::create() {
    return std::make_shared<QKConversationManager>();
}

void QKConversationManager::addDelegate(const std::shared_ptr<QKConversationManagerDelegate>& delegate,
                                        QueuePtr queue) {
    delegates_.addDelegate(delegate, std::move(queue));
}

void QKConversationManager::removeDelegate(const QKConversationManagerDelegate* delegate) {
    delegates_.removeDelegate(delegate);
}

// Any type other than group chat and chatroom maps to a one-to-one chat, so an unknown value never
// fails.
std::int64_t QKConversationManager::conversationTypeFromMessageType(std::int64_t messageType) {
    switch (messageType) {
        case QKMessageTypeGroupChat:
            return QKConversationTypeGroupChat;
        case QKMessageTypeChatRoom:
            return QKConversationTypeChatRoom;
        default:
            return QKConversationTypeChat;
    }
}

void QKConversationManager::sendDidUpdateConversationList(const Conversations& conversations) {
    delegates_.invoke(&QKConversationManagerDelegate::didUpdateConversationList, conversations);
}

void QKConversationManager::sendDidUnreadMessagesCountChanged() {
    delegates_.invoke(&QKConversationManagerDelegate::didUnreadMessagesCountChanged);
}

// Reached from a conversation through its delegate pointer. The event names no chatter, so
// listeners have to read the counts they need themselves.
void QKConversationManager::didUnreadMessagesChanged() { sendDidUnreadMessagesCountChanged(); }

// The caller must already hold conversationsLock_. The result is a copy of the pointers: it stays
// usable after the lock is released, but the conversations in it are the shared objects, not
// copies.
QKConversationManager::Conversations QKConversationManager::valuesLocked() const {
    Conversations values;
    values.reserve(conversationsDictionary_.size());
    for (const auto& [chatter, conversation] : conversationsDictionary_) values.push_back(conversation);
    return values;
}

QKConversationManager::Conversations QKConversationManager::conversations() const {
    std::lock_guard lock(conversationsLock_);
    return valuesLocked();
}

// The key is compared exactly as given, which is why conversationForChatter lower-cases the
// chatter before asking.
QKConversationPtr QKConversationManager::conversationInMemory(const std::string& chatter) const {
    std::lock_guard lock(conversationsLock_);
    auto found = conversationsDictionary_.find(chatter);
    return found == conversationsDictionary_.end() ? nullptr : found->second;
}

// The callback runs with the lock held and must not keep the dictionary reference after it
// returns.
void QKConversationManager::withConversationsLocked(const std::function<void(Dictionary&)>& change) {
    std::lock_guard lock(conversationsLock_);
    change(conversationsDictionary_);
}

// Drops only the dictionary's references: the database rows stay, and a conversation still held
// elsewhere lives on.
void QKConversationManager::clearConversations() {
    std::lock_guard lock(conversationsLock_);
    conversationsDictionary_.clear();
}

// Builds the object in memory only; writing a row and keeping it in the dictionary are left to the
// caller. The delegate is a weak pointer, so a conversation does not keep the manager alive.
QKConversationPtr QKConversationManager::newConversation(const std::string& chatter, std::int64_t conversationType) {
    auto internal = std::make_shared<QKConversationInternal>(chatter, conversationType);
    internal->setDelegate(weak_from_this());
    auto conversation = std::make_shared<QKConversation>();
    conversation->setInternal(std::move(internal));
    return conversation;
}

QKConversationPtr QKConversationManager::conversationFromRecord(const DXConversationRecord& record) {
    return QKConversation::fromRecord(record, weak_from_this());
}

// ---- Finding ----

QKConversationPtr QKConversationManager::conversationForChatter(const std::string& chatter,
                                                                std::int64_t conversationType) {
    return conversationForChatter(chatter, conversationType, true);
}

QKConversationPtr QKConversationManager::conversationForChatter(const std::string& chatter, bool isGroup) {
    return conversationForChatter(chatter, isGroup ? QKConversationTypeGroupChat : QKConversationTypeChat, true);
}

QKConversationPtr QKConversationManager::conversationForChatter(const std::string& rawChatter,
                                                                std::int64_t conversationType, bool append2Chat) {
    // append2Chat decides whether the result is kept in the dictionary and a new conversation is
    // announced. Without it the caller may get an object the dictionary does not know, yet a newly
    // created one still gets its row.
    if (rawChatter.empty()) return nullptr;
    // Makes spelling irrelevant to the lookup: "Room42" and "room42" both end at the key "room42".
    const std::string chatter = lowercased(rawChatter);
    // A conversation found here or in the database keeps its own type; the conversationType
    // argument counts only when a new one is created below.
    if (auto found = conversationInMemory(chatter)) return found;

    const std::string account = loginAccount();
    if (auto record = db().fetchConversationForChatter(chatter, account)) {
        auto stored = conversationFromRecord(*record);
        if (append2Chat) {
            // Another thread may have kept the chatter meanwhile: one object per chatter.
            std::lock_guard lock(conversationsLock_);
            return conversationsDictionary_.try_emplace(chatter, stored).first->second;
        }
        return stored;
    }

    auto created = newConversation(chatter, conversationType);
    if (append2Chat) {
        std::lock_guard lock(conversationsLock_);
        auto [entry, added] = conversationsDictionary_.try_emplace(chatter, created);
        // Another thread got there first: its object is returned and ours dropped before the
        // insert, so only the winner writes a row and announces.
        if (!added) return entry->second;
        db().insertConversation(created->toRecord(), account);
        // Uses valuesLocked() because the lock is already held here; conversations() would take it
        // a second time.
        sendDidUpdateConversationList(valuesLocked());
    } else {
        db().insertConversation(created->toRecord(), account);
    }
    return created;
}

// ---- Loading ----

std::optional<QKConversationManager::Conversations> QKConversationManager::loadAllConversationsFromDatabaseWithAppend2Chat(
    bool append2Chat) {
    auto records = db().fetchAllConversationsForAccount(loginAccount());
    // Without a result the dictionary stays as it was; it is replaced only after a successful
    // fetch.
    if (!records) return std::nullopt;
    Conversations loaded;
    loaded.reserve(records->size());
    // Built before the lock is taken, because making a conversation from its record also brings in
    // its latest message and unread count, and other threads should not wait for that.
    for (const auto& record : *records) loaded.push_back(conversationFromRecord(record));
    {
        std::lock_guard lock(conversationsLock_);
        // The whole dictionary is replaced, also without append2Chat, which here controls only the
        // announcement. Code still holding an earlier conversation object keeps one the dictionary
        // no longer refers to.
        conversationsDictionary_.clear();
        for (const auto& conversation : loaded) {
            std::string chatter = conversation->chatter();
            // A conversation with an empty chatter is returned but not kept. If two records share
            // a chatter, the later one stays in the dictionary while both are in the returned
            // list.
            if (!chatter.empty()) conversationsDictionary_[chatter] = conversation;
        }
        if (append2Chat) sendDidUpdateConversationList(valuesLocked());
    }
    return loaded;
}

// ---- Inserting conversations ----

bool QKConversationManager::insertConversationToDB(const QKConversationPtr& conversation, bool append2Chat) {
    // A default-constructed QKConversation has no internal, and chatter() would dereference null.
    if (!conversation || !conversation->internal()) return false;
    const std::string chatter = conversation->chatter();
    if (chatter.empty()) return false;
    // Held from the check to the store, so two threads cannot both find the chatter absent and
    // insert it twice.
    std::lock_guard lock(conversationsLock_);
    // An already known chatter counts as success, with no write and no announcement, and the
    // object in memory stays. The list version below skips such a chatter without counting it.
    if (conversationsDictionary_.contains(chatter)) return true;
    const bool inserted = db().insertConversation(conversation->toRecord(), loginAccount());
    if (inserted) {
        conversationsDictionary_[chatter] = conversation;
        if (append2Chat) sendDidUpdateConversationList(valuesLocked());
    }
    return inserted;
}

std::uint64_t QKConversationManager::insertConversationsToDB(const Conversations& list, bool append2Chat) {
    if (list.empty()) return 0;
    const std::string account = loginAccount();
    std::uint64_t inserted = 0;
    for (const auto& conversation : list) {
        if (!conversation || !conversation->internal()) continue;
        const std::string chatter = conversation->chatter();
        if (chatter.empty()) continue;
        // Taken anew for each conversation, so other threads can get at the dictionary between two
        // inserts of a long list.
        std::lock_guard lock(conversationsLock_);
        if (conversationsDictionary_.contains(chatter)) continue;
        if (db().insertConversation(conversation->toRecord(), account)) {
            conversationsDictionary_[chatter] = conversation;
            ++inserted;
        }
    }
    // One announcement covers the whole list. The loop's lock is released by now, so
    // conversations() can take it itself.
    if (inserted > 0 && append2Chat) sendDidUpdateConversationList(conversations());
    return inserted;
}

// ---- Removing conversations ----

bool QKConversationManager::removeConversationByChatter(const std::string& chatter, bool deleteMessages,
                                                        bool append2Chat) {
    if (chatter.empty()) return false;
    // The database goes first: if the delete fails, the dictionary and the pool are left
    // untouched.
    if (!db().deleteConversationForChatter(chatter, deleteMessages, loginAccount())) return false;
    {
        std::lock_guard lock(conversationsLock_);
        auto found = conversationsDictionary_.find(chatter);
        if (found != conversationsDictionary_.end()) {
            // Keeps the conversation alive past the erase, which invalidates the iterator, since
            // its unread count is read afterwards.
            QKConversationPtr removed = found->second;
            conversationsDictionary_.erase(found);
            if (append2Chat) {
                // The total changes only if the messages go too, some were unread and the
                // conversation takes part in unread events.
                if (deleteMessages && removed->unreadMessagesCount() != 0 &&
                    removed->enableUnreadMessagesCountEvent()) {
                    sendDidUnreadMessagesCountChanged();
                }
                sendDidUpdateConversationList(valuesLocked());
            }
        }
    }
    // Runs even when the chatter was not in the dictionary, since its messages may be pooled
    // without it.
    if (deleteMessages) QKMessagePool::removeAllMessagesForChatter(chatter);
    return true;
}

std::uint64_t QKConversationManager::removeConversationsByChatters(const std::vector<std::string>& chatters,
                                                                   bool deleteMessages, bool append2Chat) {
    if (!db().deleteConversationForChatters(chatters, deleteMessages, loginAccount())) return 0;
    bool unreadRemoved = false;
    {
        std::lock_guard lock(conversationsLock_);
        for (const auto& chatter : chatters) {
            // An empty chatter names nothing; the ones after it are still removed.
            if (chatter.empty()) continue;
            auto found = conversationsDictionary_.find(chatter);
            if (found == conversationsDictionary_.end()) continue;
            // Has to be read before the erase below, which invalidates the iterator.
            if (deleteMessages && found->second->enableUnreadMessagesCountEvent() &&
                found->second->unreadMessagesCount() != 0) {
                unreadRemoved = true;
            }
            conversationsDictionary_.erase(found);
        }
        if (append2Chat) {
            // The flag gathers the loop's findings, so removing several unread conversations
            // causes one unread announcement.
            if (unreadRemoved) sendDidUnreadMessagesCountChanged();
            sendDidUpdateConversationList(valuesLocked());
        }
    }
    if (deleteMessages) {
        for (const auto& chatter : chatters) QKMessagePool::removeAllMessagesForChatter(chatter);
    }
    // The number of chatters asked for, not of those found in memory: three names of which one was
    // in the dictionary give 3.
    return chatters.size();
}

bool QKConversationManager::removeAllConversationsWithDeleteMessages(bool deleteMessages, bool append2Chat) {
    // The dictionary is emptied whatever the database answers, unlike in the removals by chatter.
    clearConversations();
    const bool deleted = db().deleteAllConversationsForAccount(loginAccount(), deleteMessages);
    if (deleted && append2Chat) {
        if (deleteMessages) sendDidUnreadMessagesCountChanged();
        // Read again instead of sending an empty list, because another thread may have added a
        // conversation since the clearing.
        sendDidUpdateConversationList(conversations());
        if (deleteMessages) QKMessagePool::clearPool();
    }
    return deleted;
}

bool QKConversationManager::removeAllMessagesByChatter(const std::string& chatter, bool append2Chat) {
    if (chatter.empty()) return false;
    if (!db().deleteAllMessagesForChatter(chatter, loginAccount())) return false;
    if (auto conversation = conversationInMemory(chatter)) {
        auto internal = conversation->internal();
        // The conversation itself stays, so it must let go of a message whose row has just been
        // deleted.
        internal->setLatestMessage(nullptr);
        if (append2Chat && internal->unreadMessagesCount() > 0 && internal->enableUnreadMessagesCountEvent()) {
            // The setter changes memory only and sends no event, so the announcement is made here,
            // after the reset, and a listener that reads the count then finds 0.
            internal->setUnreadMessagesCount(0);
            sendDidUnreadMessagesCountChanged();
        }
    }
    QKMessagePool::removeAllMessagesForChatter(chatter);
    return true;
}

// ---- Unread counts ----

std::int64_t QKConversationManager::loadTotalUnreadMessagesCountFromDatabase() { return db().unreadMessagesCount(); }

// Answers from the database rather than from the count held by the conversation in memory.
std::int64_t QKConversationManager::unreadMessagesCountForConversation(const std::string& chatter) {
    return db().unreadMessagesCountForChatter(chatter);
}

// ---- Messages made outside the pipelines ----

bool QKConversationManager::insertMessageToDB(const QKMessagePtr& message, bool append2Chat) {
    if (!message) return false;
    const std::string to = lowercased(message->to().value_or(""));
    const std::string from = lowercased(message->from().value_or(""));
    // Only fields that were present are written back, so an absent sender or receiver stays absent
    // instead of becoming an empty string.
    if (message->to()) message->setTo(to);
    if (message->from()) message->setFrom(from);
    if (!message->groupSenderName().empty()) message->setGroupSenderName(lowercased(message->groupSenderName()));
    // The chatter is the other side. For the account "amy", a message from "bob" to "amy" and one
    // from "amy" to "bob" both belong to "bob"; one sent to a group belongs to the group id.
    const std::string chatter = to == loginAccount() ? from : to;
    // Must come before insertMessage, which compares this chatter exactly with the conversation's
    // and refuses a mismatch.
    message->setConversationChatter(chatter);
    auto conversation =
        conversationForChatter(chatter, conversationTypeFromMessageType(message->messageType()), append2Chat);
    return conversation ? conversation->internal()->insertMessage(message, append2Chat) : false;
}

std::int64_t QKConversationManager::insertMessagesToDB(const Messages& messages) {
    Messages kept;
    std::vector<std::pair<std::string, std::int64_t>> chatters;  // first message's type, in order
    std::set<std::string> seen;
    std::vector<DXMessageRecord> records;
    for (const auto& message : messages) {
        if (!message || message->conversationChatter().empty()) continue;
        kept.push_back(message);
        records.push_back(message->toRecord());
        std::string chatter = lowercased(message->conversationChatter());
        // True only the first time a chatter appears: messages for "a", "b", "a" give the entries
        // "a" and "b", with a's type taken from its first message.
        if (seen.insert(chatter).second) {
            chatters.emplace_back(std::move(chatter), conversationTypeFromMessageType(message->messageType()));
        }
    }
    // The rows go in before the conversations are looked up, so one built from its record can
    // already reflect them. On failure no conversation is created.
    if (!db().insertMessages(records, loginAccount())) return 0;

    // A snapshot of the keys, so that the database lookups below run without the lock.
    std::set<std::string> inMemory;
    {
        std::lock_guard lock(conversationsLock_);
        for (const auto& [chatter, conversation] : conversationsDictionary_) inMemory.insert(chatter);
    }
    std::vector<QKConversationPtr> found;
    for (const auto& [chatter, type] : chatters) {
        if (inMemory.contains(chatter)) continue;
        // Passing false keeps each lookup from touching the dictionary or announcing; the results
        // are added together below.
        if (auto conversation = conversationForChatter(chatter, type, false)) found.push_back(conversation);
    }
    {
        std::lock_guard lock(conversationsLock_);
        // try_emplace leaves an object that another thread added since the snapshot in place.
        for (const auto& conversation : found) conversationsDictionary_.try_emplace(conversation->chatter(), conversation);
    }
    // Counts the messages passed to the database; null ones and those without a chatter are left
    // out.
    return static_cast<std::int64_t>(kept.size());
}

bool QKConversationManager::insertMessagesToDB(const Messages& messages, const std::string& chatter,
                                               bool append2Chat) {
    // The first message is needed because its type decides the conversation's type if one has to
    // be created. The messages must all belong to this chatter.
    if (messages.empty() || chatter.empty() || !messages.front()) return false;
    auto conversation =
        conversationForChatter(chatter, conversationTypeFromMessageType(messages.front()->messageType()), append2Chat);
    return conversation ? conversation->internal()->insertMessages(messages, append2Chat) : false;
}

bool QKConversationManager::updateMessageToDB(const QKMessagePtr& message) {
    if (!message) return false;
    DXMessageRecord record = message->toRecord();
    if (!db().replaceMessage(record, message->conversationChatter())) return false;
    // Removing by id first lets the given object take the place of whatever was pooled for that
    // message.
    QKMessagePool::removeMessageWithMessageId(message->messageId());
    QKMessagePool::addMessageToPool(message);
    auto conversation = conversationForChatter(message->conversationChatter(),
                                               conversationTypeFromMessageType(message->messageType()), true);
    if (conversation) {
        auto internal = conversation->internal();
        auto latest = internal->latestMessage();
        // Strictly newer only: with a latest message at 1000, one at 1000 changes nothing and one
        // at 1001 takes over.
        if (!latest || latest->timestamp() < message->timestamp()) internal->setLatestMessage(message);
        if (!message->isRead()) {
            internal->setUnreadMessagesCount(internal->unreadMessagesCount() + 1);
            if (internal->enableUnreadMessagesCountEvent()) sendDidUnreadMessagesCountChanged();
        }
    }
    return true;
}

// ---- Search ----

QKConversationManager::Messages QKConversationManager::searchMessagesWithCriteria(const std::string& criteria) {
    // No chatter is passed, so hits may come from different conversations; the overload below
    // narrows the search to one.
    return pooledFromRecords(db().searchMessagesWithCriteria(criteria));
}

QKConversationManager::Messages QKConversationManager::searchMessagesWithCriteria(const std::string& criteria,
                                                                                  const std::string& chatter) {
    return pooledFromRecords(db().searchMessagesWithCriteria(criteria, chatter));
}
