#pragma once

// The buddy manager: the logged-in user's buddies, friend requests in both directions and the
// block list, over the connection manager's buddy part, which it reaches through its inner
// adapter ("ChatService/Buddies/internal/QKBuddyXmppEvents.h", library-internal).
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Base/QKBuddy.h"
#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKGuarded.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"

class QKChatManager;
class QKLibraryKey;

// Blocking operations run on the caller's thread and wait up to 40 s for the server; the async
// forms run them on the global queue and report to the chat manager's listeners, or to a
// completion on the given queue (main when none). The roster and block-list events run on
// "chat_queue". The cache and the block list are guarded values.
class QKChatManagerBuddy : public std::enable_shared_from_this<QKChatManagerBuddy> {
public:
    using QueuePtr = std::shared_ptr<platform::DispatchQueue>;
    using Buddies = std::vector<QKBuddy>;
    using Names = std::optional<std::vector<std::string>>;
    using BuddiesCompletion = std::function<void(const Buddies&, const QKErrorPtr&)>;
    using NamesCompletion = std::function<void(const Names&, const QKErrorPtr&)>;
    using NameCompletion = std::function<void(const std::string&, const QKErrorPtr&)>;

    static constexpr std::int64_t kWaitSeconds = 40;
    static constexpr const char* kFetchBuddyListKey = "fetch_buddyList_action";
    static constexpr const char* kFetchBlockedListKey = "fetch_blockedList_action";

    // The buddy manager of the shared chat manager and connection manager, installed on first use.
    static std::shared_ptr<QKChatManagerBuddy> sharedInstance();
    ~QKChatManagerBuddy();
    // The connection manager's side: its events, its buddy part and the wiring (library-internal).
    class XmppEvents;

    // The buddy list: the offered buddies (both or from), or none with the error.
    std::optional<Buddies> fetchBuddyListWithError(QKErrorPtr* error);
    void asyncFetchBuddyList();
    void asyncFetchBuddyListWithCompletion(BuddiesCompletion completion, QueuePtr queue);

    // Friend requests: sent, not waited for; the cache follows the server's roster changes.
    bool addBuddy(const std::string& username, const std::string& message, QKErrorPtr* error);
    bool addBuddy(const std::string& username, const std::string& message,
                  const std::vector<std::string>& groups, QKErrorPtr* error);
    // The nickname is not sent.
    bool addBuddyWithNickname(const std::string& username, const std::string& nickname,
                              const std::string& message, QKErrorPtr* error);
    bool addBuddyWithNickname(const std::string& username, const std::string& nickname,
                              const std::string& message, const std::vector<std::string>& groups,
                              QKErrorPtr* error);
    bool removeBuddy(const std::string& username, bool removeFromRemote, QKErrorPtr* error);
    bool acceptBuddyRequest(const std::string& username, QKErrorPtr* error);
    bool rejectBuddyRequest(const std::string& username, const std::string& reason,
                            QKErrorPtr* error);

    // The block list.
    Names fetchBlockedList(QKErrorPtr* error);
    void asyncFetchBlockedList();
    void asyncFetchBlockedListWithCompletion(NamesCompletion completion, QueuePtr queue);
    void asyncFetchBlockListWithCompletion(NamesCompletion completion, QueuePtr queue) {
        asyncFetchBlockedListWithCompletion(std::move(completion), std::move(queue));
    }
    QKErrorPtr blockBuddy(const std::string& username, QKBuddyBlockRelationship relationship);
    void asyncBlockBuddy(const std::string& username, QKBuddyBlockRelationship relationship);
    void asyncBlockBuddy(const std::string& username, QKBuddyBlockRelationship relationship,
                         NameCompletion completion, QueuePtr queue);
    QKErrorPtr unblockBuddy(const std::string& username);
    void asyncUnblockBuddy(const std::string& username);
    void asyncUnblockBuddy(const std::string& username, NameCompletion completion, QueuePtr queue);

    Buddies buddyList() const;
    // Every entry of the connection's roster mirror as a buddy, pending requests and one-way
    // follows included (`buddyList` offers only the followed-back ones).
    Buddies loadBuddyList() const;
    Names blockedList() const;
    // Roster groups are not offered: always none.
    Names buddyGroupList() const { return std::nullopt; }

    // The login step (library-internal): the stored buddies into the cache and the connection
    // manager's mirror.
    void loadAllBuddiesFromDatabase(QKLibraryKey);

private:
    explicit QKChatManagerBuddy(std::shared_ptr<QKChatManager> chatManager);
    // The roster and block-list events, from the adapter (on "chat_queue"); addresses as the
    // stream gives them.
    void didFetchedBuddyList(const Buddies& fetched);
    void buddyListIsUpToData();
    void didUpdateBuddyList(const Buddies& changed, bool isAdd);
    void didUpdateBuddy(const QKBuddy& buddy);
    void didReceiveBuddyRequest(const std::string& jid, const std::optional<std::string>& message);
    void didAcceptedByBuddy(const std::string& bareJID);
    void didRejectedByBuddy(const std::string& bareJID);
    void didAcceptBuddySucceed(const std::string& bareJID);
    void didRemovedByBuddy(const std::string& bareJID);
    void didFetchBlockedListSucceed(const std::vector<std::string>& jids);
    void didFetchBlockedListFailure(int errorCode);
    void didBlockBuddyFailure();
    void didUnblockBuddyFailure();
    void installLoginHooks();
    void loadAllBuddiesFromDatabase();
    // The log-off step: the cache, the block list and the mirror are emptied.
    void clearMemoryInfo();
    enum class BlockListOperation : int { none = 0, fetch = 1, block = 2, unblock = 3 };
    // The error a wait on `key` ended with.
    QKErrorPtr waitFor(const char* key);
    // An operation about to send its request arms its key; an answer with no waiter yet is kept
    // for the armed key (true when it went to a waiter or was kept).
    void arm(const char* key);
    void disarm(const char* key);
    bool answer(const char* key, const platform::Json& info = nullptr);
    QKErrorPtr runBlockListOperation(BlockListOperation operation,
                                     const std::function<QKErrorPtr()>& request);
    bool sendFriendRequest(const std::function<bool()>& request, QKErrorPtr* error);
    std::string jid2Username(const std::string& jid) const;
    std::string username2Jid(const std::string& username) const;
    void blockListArrived(const Names& names, bool changed);
    // Runs `operation` on the global queue and hands its error to `report` there.
    void inBackground(std::function<QKErrorPtr()> operation,
                      std::function<void(const QKErrorPtr&)> report);
    static std::function<void(const QKErrorPtr&)> completionFor(const std::string& username,
                                                                NameCompletion completion,
                                                                QueuePtr queue);

    const std::shared_ptr<QKChatManager> chatManager_;
    std::unique_ptr<XmppEvents> xmpp_;  // set once by the wiring, before any use
    QKGuarded<Buddies> buddyList_;
    QKGuarded<Names> blockedList_;
    std::atomic<int> blockListOperation_{0};
    QKGuarded<std::map<std::string, std::optional<platform::Json>>> earlyAnswers_;
};
