/*
 * Keeps the logged-in user's roster and block list in step between a guarded cache, the local
 * database, the connection manager's mirror and the listeners. A blocking fetch or block-list
 * change arms a key, sends its request and waits; the matching stream event updates the cache,
 * then answers that key and so wakes the caller, who reads the result from the cache. Two orders
 * carry this: arm before sending, and store before answering. Friend requests are only handed to
 * the connection, and their outcome arrives later as separate events. Login hooks fill the cache
 * from the database, and log-off empties it.
 */
#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/Buddies/internal/QKBuddyXmppEvents.h"

#include <algorithm>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/Base/QKAsync.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

namespace {

constexpr const char* kClass = "QKChatManagerBuddy";

DXBuddyRecord recordOf(const QKBuddy& buddy) {
    return {buddy.username, buddy.followState, buddy.isPendingApproval};
}

std::vector<DXBuddyRecord> recordsOf(const std::vector<QKBuddy>& buddies) {
    std::vector<DXBuddyRecord> records;
    for (const auto& buddy : buddies) records.push_back(recordOf(buddy));
    return records;
}

std::string loginAccount() {
    return QKConfigManager::shareManager().loginAccount();
}

// A block list that was never fetched, or does not exist, contains nobody. Names are compared
// exactly, so callers must use the spelling that jid2Username yields.
bool contains(const std::optional<std::vector<std::string>>& names, const std::string& name) {
    return names && std::find(names->begin(), names->end(), name) != names->end();
}

}  // namespace

std::shared_ptr<QKChatManagerBuddy> QKChatManagerBuddy::XmppEvents::install(
    std::shared_ptr<QKChatManager> chatManager, std::shared_ptr<XMPPManagerBuddy> xmpp) {
    // Built with new because the constructor is private, which make_shared could not call. The
    // adapter comes second, as it needs a reference to the finished part.
    std::shared_ptr<QKChatManagerBuddy> part(new QKChatManagerBuddy(chatManager));
    part->xmpp_ = std::make_unique<XmppEvents>(*part, xmpp);
    xmpp->setRosterVersionStore({[] { return QKConfigManager::shareManager().rosterVersion(); },
                                 [](const std::optional<std::string>& version) {
                                     QKConfigManager::shareManager().setRosterVersion(version);
                                 }});
    // The listener shares the part's lifetime: an event under way keeps the part.
    xmpp->xmppManager()->addDelegate(std::shared_ptr<XMPPDelegate>(part, part->xmpp_.get()), chatManager->chatQueue());
    // Must follow the creation of the shared pointer: the hooks take weak_from_this, which is
    // empty inside the constructor.
    part->installLoginHooks();
    chatManager->setBuddies(part, qkLibraryKey());
    return part;
}

std::shared_ptr<QKChatManagerBuddy> QKChatManagerBuddy::sharedInstance() {
    static std::shared_ptr<QKChatManagerBuddy> instance =
        XmppEvents::install(QKChatManager::sharedInstance(), XMPPManagerBuddy::sharedInstance());
    return instance;
}

QKChatManagerBuddy::QKChatManagerBuddy(std::shared_ptr<QKChatManager> chatManager)
    : chatManager_(std::move(chatManager)) {}

QKChatManagerBuddy::~QKChatManagerBuddy() {
    // The adapter is null when the wiring never got as far as creating it. Otherwise it is
    // unregistered here, before the member itself is destroyed.
    if (xmpp_) xmpp_->buddies->xmppManager()->removeDelegate(xmpp_.get());
}

// Wraps the hooks already set instead of replacing them: this part's step runs first, then the
// earlier hook. The earlier hook runs even when this part is gone, since only the first half
// depends on the weak pointer.
void QKChatManagerBuddy::installLoginHooks() {
    std::weak_ptr<QKChatManagerBuddy> weak = weak_from_this();
    auto hooks = chatManager_->loginHooks();
    auto previousFinish = hooks.didFinishLogin;
    hooks.didFinishLogin = [weak, previousFinish] {
        if (auto self = weak.lock()) {
            // The stored buddies go in before the fetch starts. In the other order, the older rows
            // could overwrite the list the server has just sent.
            self->loadAllBuddiesFromDatabase();
            if (self->chatManager_->isAutoFetchBuddyList()) self->asyncFetchBuddyList();
        }
        if (previousFinish) previousFinish();
    };
    auto previousClear = hooks.clearMemoryInfo;
    hooks.clearMemoryInfo = [weak, previousClear] {
        if (auto self = weak.lock()) self->clearMemoryInfo();
        if (previousClear) previousClear();
    };
    chatManager_->setLoginHooks(std::move(hooks), qkLibraryKey());
}

// ---- Conversions ----

std::string QKChatManagerBuddy::jid2Username(const std::string& jid) const {
    return chatManager_->usernameConverter().key2Username(jid);
}

std::string QKChatManagerBuddy::username2Jid(const std::string& username) const {
    return chatManager_->usernameConverter().username2Key(username);
}

QKBuddy QKChatManagerBuddy::XmppEvents::buddyOf(const XMPPBuddyData& record) const {
    return QKBuddy{part_.jid2Username(record.jid), record.subscriptionState, record.isPendingApproval};
}

// Drops records whose address gives no username, so an entry without a name never reaches the
// cache through this conversion.
QKChatManagerBuddy::Buddies QKChatManagerBuddy::XmppEvents::buddiesOf(const std::vector<XMPPBuddyData>& records) const {
    QKChatManagerBuddy::Buddies list;
    for (const auto& record : records) {
        auto buddy = buddyOf(record);
        if (!buddy.username.empty()) list.push_back(std::move(buddy));
    }
    return list;
}

XMPPBuddyData QKChatManagerBuddy::XmppEvents::recordOf(const QKBuddy& buddy) const {
    XMPPBuddyData record;
    record.jid = part_.username2Jid(buddy.username);
    record.isPendingApproval = buddy.isPendingApproval;
    record.subscriptionState = buddy.followState;
    return record;
}

// ---- Lists ----

QKChatManagerBuddy::Buddies QKChatManagerBuddy::buddyList() const {
    // Filters while the guard is held and hands out a separate list, so later roster events do not
    // change what the caller got.
    return buddyList_.with(
        [](const auto& list) { return qkbuddies::validBuddiesFromBuddyList(list); });
}

QKChatManagerBuddy::Buddies QKChatManagerBuddy::loadBuddyList() const {
    // Reads the connection's mirror and not the cache, and applies no filter on the follow state.
    return xmpp_->buddiesOf(xmpp_->buddies->buddyList());
}

QKChatManagerBuddy::Names QKChatManagerBuddy::blockedList() const {
    return blockedList_.get();
}

void QKChatManagerBuddy::loadAllBuddiesFromDatabase(QKLibraryKey) { loadAllBuddiesFromDatabase(); }

void QKChatManagerBuddy::loadAllBuddiesFromDatabase() {
    Buddies stored;
    // When the database returns no rows object, the stored list stays empty and still replaces the
    // cache, so buddies from before the call do not linger.
    if (auto rows = DXDBManager::sharedInstance().fetchBuddiesForLoginAccount(loginAccount())) {
        for (const auto& row : *rows)
            stored.push_back(QKBuddy{row.username, row.followState, row.isPendingApproval});
    }
    buddyList_.set(stored);
    // The mirror gets the stored buddies unfiltered, pending and one-way ones included, because
    // loadBuddyList reads them from there.
    std::vector<XMPPBuddyData> records;
    for (const auto& buddy : stored) records.push_back(xmpp_->recordOf(buddy));
    xmpp_->buddies->appendToBuddyList(records);
}

void QKChatManagerBuddy::clearMemoryInfo() {
    buddyList_.set({});
    // No value means "not known", which differs from an empty list: the next list to arrive then
    // counts as a change even if it has no names.
    blockedList_.set(std::nullopt);
    // The connection manager's mirror is the account's too: the next account starts empty.
    xmpp_->buddies->clear();
}

// ---- Waits ----

namespace {
QKErrorPtr errorFromInfo(const platform::Json& info) {
    // Only an integer under "error" counts as a failure. The null JSON that answer sends by
    // default, or an object without that key, means success.
    if (info.is_object() && info.contains("error") && info["error"].is_number_integer()) {
        return QKError::errorWithCode(info["error"].get<int>());
    }
    return nullptr;
}
}  // namespace

void QKChatManagerBuddy::arm(const char* key) {
    // An entry without a value means armed but not yet answered. Arming again also throws away an
    // answer left from an earlier run, so it must happen before the request goes out, not after.
    earlyAnswers_.with([&](auto& answers) { answers[key] = std::nullopt; });
}

void QKChatManagerBuddy::disarm(const char* key) {
    earlyAnswers_.with([&](auto& answers) { answers.erase(key); });
}

// Tries a waiting thread first. With none, the answer is kept only if the key is armed; for an
// unarmed key it is dropped and false comes back, which tells the caller that no operation was
// expecting it.
bool QKChatManagerBuddy::answer(const char* key, const platform::Json& info) {
    if (chatManager_->semaphoreTracker().signal(key, info)) return true;
    // The answer came before its operation began to wait: kept for it.
    return earlyAnswers_.with([&](auto& answers) {
        auto it = answers.find(key);
        if (it == answers.end()) return false;
        // A plain success is kept as a present value holding JSON null, so the waiter can tell it
        // from the empty value that arm stored. A second answer before pickup replaces the first.
        it->second = info;
        return true;
    });
}

// Ends in one of four ways: refused by the tracker, signalled, answered early, or timed out after
// 40 slices of one second. Each exit disarms the key, so that a late answer is not kept for the
// next operation.
QKErrorPtr QKChatManagerBuddy::waitFor(const char* key) {
    // In slices, so that an answer that arrived before the wait began is seen at once.
    for (std::int64_t waited = 0; waited < kWaitSeconds; ++waited) {
        auto outcome = chatManager_->semaphoreTracker().wait(key, 1);
        if (outcome.result == QKSemaphoreWaitResultRefused) {
            disarm(key);
            return QKError::errorWithCode(QKErrorTooManyOperations,
                                          "QKErrorTooManyOperations_Cancelled");
        }
        if (outcome.result == QKSemaphoreWaitResultSignalled) {
            disarm(key);
            return errorFromInfo(outcome.info);
        }
        // Looks for an answer that found no waiter, either before the first slice or in the gap
        // between two. It is read after a slice has run out, so it can be noticed about a second
        // after it came.
        auto early = earlyAnswers_.with([&](auto& answers) {
            auto it = answers.find(key);
            return it == answers.end() ? std::nullopt : it->second;
        });
        if (early) {
            disarm(key);
            return errorFromInfo(*early);
        }
    }
    disarm(key);
    return QKError::errorWithCode(QKErrorServerTimeout);
}

// ---- Buddy list ----

std::optional<QKChatManagerBuddy::Buddies> QKChatManagerBuddy::fetchBuddyListWithError(
    QKErrorPtr* error) {
    if (!chatManager_->isLoggedIn()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin));
        return std::nullopt;
    }
    // Armed before sending, because the reply is handled on another queue and may arrive before
    // waitFor starts.
    arm(kFetchBuddyListKey);
    auto failure = xmpp_->buddies->fetchBuddyList();
    if (failure) disarm(kFetchBuddyListKey);
    // A list that was already fetched is no failure: no reply will come for it, so the cached list
    // is returned without waiting.
    if (failure && failure->errorCode() == QKErrorHasFetchedBuddyList) {
        QKSetError(error, nullptr);
        return buddyList();
    }
    if (!failure) failure = waitFor(kFetchBuddyListKey);
    if (failure) {
        QKLOG_ERROR(kClass, "fetchBuddyListWithError",
                    "获取好友列表失败, error:" + std::to_string(failure->errorCode()));
        QKSetError(error, failure);
        return std::nullopt;
    }
    QKSetError(error, nullptr);
    // The event handler stored the new roster before it answered, so the cache already holds the
    // fetched buddies here.
    return buddyList();
}

void QKChatManagerBuddy::asyncFetchBuddyList() {
    // Holds the manager weakly: if it is gone before the task starts, nothing is fetched and no
    // listener is called. On failure the listeners get an empty list together with the error.
    std::weak_ptr<QKChatManagerBuddy> weak = weak_from_this();
    QKRunInBackground([weak] {
        auto self = weak.lock();
        if (!self) return;
        QKErrorPtr error;
        auto list = self->fetchBuddyListWithError(&error);
        self->chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didFetchedBuddyList,
                                               list.value_or(Buddies{}), error);
    });
}

void QKChatManagerBuddy::asyncFetchBuddyListWithCompletion(BuddiesCompletion completion,
                                                           QueuePtr queue) {
    // Unlike the listener form, this holds the manager strongly, so a caller who passed a
    // completion gets it called even after dropping its own reference.
    auto self = shared_from_this();
    QKRunInBackground([self, completion = std::move(completion), queue = QKCompletionQueue(queue)] {
        QKErrorPtr error;
        auto list = self->fetchBuddyListWithError(&error);
        if (completion) queue->async([=] { completion(list.value_or(Buddies{}), error); });
    });
}

// Takes a complete roster, which replaces the cache and the account's rows instead of merging into
// them. The waiting fetch is answered only after the cache is set, since it reads its result from
// there.
void QKChatManagerBuddy::didFetchedBuddyList(const Buddies& cache) {
    auto& database = DXDBManager::sharedInstance();
    buddyList_.set(cache);
    // Old rows are deleted first; otherwise buddies who have left the roster would come back from
    // the database at the next login.
    database.deleteAllBuddiesForAccount(loginAccount());
    if (!database.insertBuddies(recordsOf(cache))) {
        // An empty roster: nothing stored, so no version either.
        answer(kFetchBuddyListKey);
        return;
    }
    // The version moves on only once the rows it describes are stored. Taken earlier, it could
    // vouch for a roster that the database does not hold.
    xmpp_->buddies->updateRosterVersion();
    answer(kFetchBuddyListKey);
    // Listeners get the filtered list both as the whole and as the change, because a full fetch
    // counts every offered buddy as new.
    auto offered = buddyList();
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didUpdateBuddyList, offered,
                                     offered, true);
}

// The server had nothing newer, so the cache and the database stay as they are. The waiter is
// released, and listeners still get the list as they would after a full fetch.
void QKChatManagerBuddy::buddyListIsUpToData() {
    answer(kFetchBuddyListKey);
    auto offered = buddyList();
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didUpdateBuddyList, offered,
                                     offered, true);
}

void QKChatManagerBuddy::didUpdateBuddyList(const Buddies& changed, bool isAdd) {
    auto& database = DXDBManager::sharedInstance();
    if (isAdd) {
        Buddies added;
        Buddies updated;
        // The whole batch is applied under one guard, so a reader never sees half of it. The two
        // result lists let the database work run after the guard is released.
        buddyList_.with([&](auto& list) {
            for (const auto& buddy : changed) {
                // A true result means the buddy was not in the cache and needs a new row; false
                // means it was there, so its entry and its row are updated.
                if (qkbuddies::addBuddy(list, buddy)) {
                    added.push_back(buddy);
                } else {
                    qkbuddies::updateBuddy(list, buddy);
                    updated.push_back(buddy);
                }
            }
        });
        for (const auto& buddy : updated) database.replaceBuddy(recordOf(buddy));
        if (!added.empty()) database.insertBuddies(recordsOf(added));
        // Listeners hear only of buddies that pass the filter. A batch holding nothing but pending
        // requests is cached and stored, yet not announced.
        auto valid = qkbuddies::validBuddiesFromBuddyList(changed);
        if (valid.empty()) return;
        chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didUpdateBuddyList,
                                         buddyList(), valid, true);
        return;
    }
    Buddies removed;
    buddyList_.with([&](auto& list) {
        for (const auto& buddy : changed) {
            if (qkbuddies::removeBuddy(list, buddy)) removed.push_back(buddy);
        }
    });
    // Only buddies that were really in the cache lose their row, while listeners below get the
    // full list of removals as it came from the server.
    if (!removed.empty()) database.deleteBuddies(recordsOf(removed));
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didUpdateBuddyList, buddyList(),
                                     changed, false);
}

// Stores one buddy in the cache and the database without telling listeners. Whether it was already
// cached decides between replacing a row and inserting one.
void QKChatManagerBuddy::didUpdateBuddy(const QKBuddy& buddy) {
    const bool known = buddyList_.with([&](auto& list) {
        if (std::find(list.begin(), list.end(), buddy) == list.end()) {
            list.push_back(buddy);
            return false;
        }
        qkbuddies::updateBuddy(list, buddy);
        return true;
    });
    auto& database = DXDBManager::sharedInstance();
    if (known)
        database.replaceBuddy(recordOf(buddy));
    else
        database.insertBuddy(recordOf(buddy));
}

// ---- Friend requests ----

bool QKChatManagerBuddy::sendFriendRequest(const std::function<bool()>& request,
                                           QKErrorPtr* error) {
    // Shared gate for the friend calls. True means only that the request was handed to the
    // connection, not that the other side agreed or that the server accepted it.
    if (!chatManager_->isLoggedIn()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin));
        return false;
    }
    // The request runs here, before this method returns, which is why callers may capture their
    // arguments by reference. Its false result is reported as an unreachable server, whatever the
    // cause.
    if (!request()) {
        QKSetError(error, QKError::errorWithCode(QKErrorServerNotReachable));
        return false;
    }
    QKSetError(error, nullptr);
    return true;
}

bool QKChatManagerBuddy::addBuddy(const std::string& username, const std::string& message,
                                  QKErrorPtr* error) {
    return addBuddy(username, message, {}, error);
}

bool QKChatManagerBuddy::addBuddy(const std::string& username, const std::string& message,
                                  const std::vector<std::string>& groups, QKErrorPtr* error) {
    return sendFriendRequest(
        [&] { return xmpp_->buddies->addBuddy(username2Jid(username), message, groups); }, error);
}

bool QKChatManagerBuddy::addBuddyWithNickname(const std::string& username, const std::string&,
                                              const std::string& message, QKErrorPtr* error) {
    return addBuddy(username, message, {}, error);
}

bool QKChatManagerBuddy::addBuddyWithNickname(const std::string& username, const std::string&,
                                              const std::string& message,
                                              const std::vector<std::string>& groups,
                                              QKErrorPtr* error) {
    return addBuddy(username, message, groups, error);
}

bool QKChatManagerBuddy::removeBuddy(const std::string& username, bool removeFromRemote,
                                     QKErrorPtr* error) {
    // The cache and the database are not touched here; they change when the roster event for the
    // removal arrives.
    return sendFriendRequest(
        [&] { return xmpp_->buddies->removeBuddy(username2Jid(username), removeFromRemote); }, error);
}

bool QKChatManagerBuddy::acceptBuddyRequest(const std::string& username, QKErrorPtr* error) {
    return sendFriendRequest(
        [&] { return xmpp_->buddies->acceptBuddyRequest(username2Jid(username), true); }, error);
}

bool QKChatManagerBuddy::rejectBuddyRequest(const std::string& username, const std::string& reason,
                                            QKErrorPtr* error) {
    return sendFriendRequest(
        [&] { return xmpp_->buddies->rejectBuddyRequest(username2Jid(username), reason); }, error);
}

void QKChatManagerBuddy::didReceiveBuddyRequest(const std::string& jid, const std::optional<std::string>& message) {
    // Only passes the request on to the listeners; nothing is cached or stored at this point.
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didReceiveBuddyRequest,
                                     jid2Username(jid), message);
}

void QKChatManagerBuddy::didAcceptedByBuddy(const std::string& bareJID) {
    auto name = jid2Username(bareJID);
    buddyList_.with([&](auto& list) {
        // The probe is built from a name alone, so this lookup depends on buddy equality not
        // looking at the follow state or the pending flag.
        auto it = std::find(list.begin(), list.end(), QKBuddy::buddyWithUsername(name));
        if (it != list.end()) it->followState = QKBuddyFollowStateTo;
    });
    // Listeners are told even when the buddy is not in the cache, in which case no entry was
    // changed.
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didAcceptedByBuddy, name);
}

void QKChatManagerBuddy::didRejectedByBuddy(const std::string& bareJID) {
    auto name = jid2Username(bareJID);
    buddyList_.with([&](auto& list) {
        auto it = std::find(list.begin(), list.end(), QKBuddy::buddyWithUsername(name));
        // An unknown buddy leaves the list alone, but the rejection is still announced below.
        if (it == list.end()) return;
        it->followState = QKBuddyFollowStateNone;
        it->isPendingApproval = false;
    });
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didRejectedByBuddy, name);
}

void QKChatManagerBuddy::didAcceptBuddySucceed(const std::string& bareJID) {
    auto name = jid2Username(bareJID);
    // Returns a copy of the changed entry, so the database write and the listener call run outside
    // the guard. No value means that there was nothing to change.
    auto changed = buddyList_.with([&](auto& list) -> std::optional<QKBuddy> {
        auto it = std::find(list.begin(), list.end(), QKBuddy::buddyWithUsername(name));
        // A buddy already followed both ways ends the event here, so a repeated confirmation is
        // neither stored nor announced twice.
        if (it == list.end() || it->followState == QKBuddyFollowStateBoth) return std::nullopt;
        it->followState = QKBuddyFollowStateBoth;
        it->isPendingApproval = false;
        return *it;
    });
    if (!changed) return;
    DXDBManager::sharedInstance().replaceBuddy(recordOf(*changed));
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didAcceptBuddySucceed, name);
}

void QKChatManagerBuddy::didRemovedByBuddy(const std::string& bareJID) {
    auto name = jid2Username(bareJID);
    auto buddy = QKBuddy::buddyWithUsername(name);
    // The row is deleted whether or not the buddy is cached, so a row missing from the cache does
    // not survive.
    DXDBManager::sharedInstance().deleteBuddy(recordOf(buddy));
    buddyList_.with([&](auto& list) { qkbuddies::removeBuddy(list, buddy); });
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didRemovedByBuddy, name);
}

// ---- Block list ----

QKErrorPtr QKChatManagerBuddy::runBlockListOperation(BlockListOperation operation,
                                                     const std::function<QKErrorPtr()>& request) {
    // The exchange succeeds only if the state is still none, so of two threads starting at once,
    // one goes on and the other gets the error at once instead of queueing.
    int idle = static_cast<int>(BlockListOperation::none);
    // One block-list operation at a time: they share one wait key.
    if (!blockListOperation_.compare_exchange_strong(idle, static_cast<int>(operation))) {
        return QKError::errorWithCode(QKErrorTooManyOperations,
                                      "QKErrorTooManyOperations_Cancelled");
    }
    arm(kFetchBlockedListKey);
    auto failure = request();
    if (failure)
        disarm(kFetchBlockedListKey);
    else
        failure = waitFor(kFetchBlockedListKey);
    // Freed only after the wait has ended: until then the event handlers read this value to tell a
    // fetch from a block or an unblock.
    blockListOperation_ = static_cast<int>(BlockListOperation::none);
    return failure;
}

QKChatManagerBuddy::Names QKChatManagerBuddy::fetchBlockedList(QKErrorPtr* error) {
    if (!chatManager_->isLoggedIn()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin));
        return std::nullopt;
    }
    auto failure = runBlockListOperation(BlockListOperation::fetch,
                                         [this] { return xmpp_->buddies->fetchBlockedJids(); });
    QKSetError(error, failure);
    if (failure) return std::nullopt;
    // No list with no error is a valid result: the server said that there is none. Callers must
    // check the error to tell this from a failure.
    return blockedList();
}

void QKChatManagerBuddy::asyncFetchBlockedList() {
    std::weak_ptr<QKChatManagerBuddy> weak = weak_from_this();
    QKRunInBackground([weak] {
        auto self = weak.lock();
        if (!self) return;
        // The error is dropped, so listeners of this form see a failed fetch as no list.
        auto list = self->fetchBlockedList(nullptr);
        self->chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didUpdateBlockedList,
                                               list);
    });
}

void QKChatManagerBuddy::asyncFetchBlockedListWithCompletion(NamesCompletion completion,
                                                             QueuePtr queue) {
    auto self = shared_from_this();
    QKRunInBackground([self, completion = std::move(completion), queue = QKCompletionQueue(queue)] {
        QKErrorPtr error;
        auto list = self->fetchBlockedList(&error);
        if (completion) queue->async([=] { completion(list, error); });
    });
}

QKErrorPtr QKChatManagerBuddy::blockBuddy(const std::string& username,
                                          QKBuddyBlockRelationship relationship) {
    if (!chatManager_->isLoggedIn()) return QKError::errorWithCode(QKErrorNotLogin);
    if (!chatManager_->isConnected()) return QKError::errorWithCode(QKErrorServerNotReachable);
    if (username.empty()) return QKError::errorWithCode(QKErrorInvalidUsernameNULL);
    if (username == loginAccount()) return QKError::errorWithCode(QKErrorInsufficientPrivilege);
    // Checked against the cached list only. If no list was fetched yet, the check passes and the
    // request goes to the server.
    if (contains(blockedList(), username)) return QKError::errorWithCode(QKErrorExisted);
    const char* text = relationship == QKBuddyBlockRelationshipTo     ? "to"
                       : relationship == QKBuddyBlockRelationshipFrom ? "from"
                                                                      : "both";
    auto failure = runBlockListOperation(
        BlockListOperation::block, [&] { return xmpp_->buddies->blockBuddy(username2Jid(username), text); });
    // A successful answer shows only that the wait ended without an error. The name must now be in
    // the cached list, or the block is reported as failed.
    if (!failure && !contains(blockedList(), username))
        failure = QKError::errorWithCode(QKErrorBlockBuddyFailure);
    return failure;
}

QKErrorPtr QKChatManagerBuddy::unblockBuddy(const std::string& username) {
    if (!chatManager_->isLoggedIn()) return QKError::errorWithCode(QKErrorNotLogin);
    if (!chatManager_->isConnected()) return QKError::errorWithCode(QKErrorServerNotReachable);
    if (username.empty()) return QKError::errorWithCode(QKErrorInvalidUsernameNULL);
    // There is no check beforehand that the name is blocked: for a name not on the list the
    // request is still sent, and the test afterwards passes if it is still absent.
    auto failure = runBlockListOperation(
        BlockListOperation::unblock, [&] { return xmpp_->buddies->unblockBuddy(username2Jid(username)); });
    if (!failure && contains(blockedList(), username))
        failure = QKError::errorWithCode(QKErrorUnblockBuddyFailure);
    return failure;
}

void QKChatManagerBuddy::inBackground(std::function<QKErrorPtr()> operation,
                                      std::function<void(const QKErrorPtr&)> report) {
    // This reference keeps the manager alive until the report has run. The callers below capture a
    // bare this and depend on it.
    auto self = shared_from_this();
    QKRunInBackground([self, operation = std::move(operation), report = std::move(report)] {
        report(operation());
    });
}

std::function<void(const QKErrorPtr&)> QKChatManagerBuddy::completionFor(
    const std::string& username, NameCompletion completion, QueuePtr queue) {
    // The queue is settled now, not when the result comes. The inner task copies the name, the
    // completion and the error, because it may run after this function object is gone; an empty
    // completion is skipped.
    return [username, completion = std::move(completion),
            queue = QKCompletionQueue(queue)](const QKErrorPtr& error) {
        if (completion) queue->async([=] { completion(username, error); });
    };
}

void QKChatManagerBuddy::asyncBlockBuddy(const std::string& username,
                                         QKBuddyBlockRelationship relationship) {
    // Refusals made before sending, such as an empty username, reach the listeners in the same way
    // as server errors, since blockBuddy returns both.
    inBackground([this, username, relationship] { return blockBuddy(username, relationship); },
                 [this, username](const QKErrorPtr& error) {
                     chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didBlockBuddy,
                                                      username, error);
                 });
}

void QKChatManagerBuddy::asyncBlockBuddy(const std::string& username,
                                         QKBuddyBlockRelationship relationship,
                                         NameCompletion completion, QueuePtr queue) {
    inBackground([this, username, relationship] { return blockBuddy(username, relationship); },
                 completionFor(username, std::move(completion), std::move(queue)));
}

void QKChatManagerBuddy::asyncUnblockBuddy(const std::string& username) {
    inBackground([this, username] { return unblockBuddy(username); },
                 [this, username](const QKErrorPtr& error) {
                     chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didUnblockBuddy,
                                                      username, error);
                 });
}

void QKChatManagerBuddy::asyncUnblockBuddy(const std::string& username, NameCompletion completion,
                                           QueuePtr queue) {
    inBackground([this, username] { return unblockBuddy(username); },
                 completionFor(username, std::move(completion), std::move(queue)));
}

void QKChatManagerBuddy::blockListArrived(const Names& names, bool changed) {
    // Read before answering: the answer wakes the waiting thread, which sets the operation back to
    // none, and a later read could miss that this was a fetch.
    const auto operation = static_cast<BlockListOperation>(blockListOperation_.load());
    const bool signalled = answer(kFetchBlockedListKey);
    // A fetch that brought the same list stays silent, as its caller gets the result anyway. A
    // changed list, a block or unblock, and a list nobody asked for are all announced.
    if (signalled && operation == BlockListOperation::fetch && !changed) return;
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didUpdateBlockedList, names);
}

void QKChatManagerBuddy::didFetchBlockedListSucceed(const std::vector<std::string>& jids) {
    std::vector<std::string> names;
    for (const auto& jid : jids) {
        auto name = jid2Username(jid);
        if (!name.empty()) names.push_back(std::move(name));
    }
    // Compares and stores in one step under the guard, and before the answer goes out, so the
    // woken caller reads the new list. Order counts: a, b against b, a is a change, and so is any
    // first list, even an empty one.
    const bool changed = blockedList_.with([&](auto& stored) {
        const bool same = stored && *stored == names;
        stored = names;
        return !same;
    });
    blockListArrived(names, changed);
}

void QKChatManagerBuddy::didFetchBlockedListFailure(int errorCode) {
    // As in blockListArrived, read before the answer lets the waiter reset it.
    const auto operation = static_cast<BlockListOperation>(blockListOperation_.load());
    platform::Json info = platform::Json::object();
    // Not found clears the list but puts no error in the answer, so the wait succeeds. An unblock
    // then passes its final check, while a block fails it because the name is in no list. Other
    // nonzero codes keep the cached list and become the waiter's error.
    if (errorCode == QKErrorNotFound)
        blockedList_.set(std::nullopt);  // no list on the server
    else if (errorCode != 0)
        info["error"] = errorCode;
    const bool signalled = answer(kFetchBlockedListKey, info);
    // A failed fetch is reported by its own caller. In the other cases listeners get the list as
    // it now stands.
    if (signalled && operation == BlockListOperation::fetch) return;
    chatManager_->delegates().invoke(&QKChatManagerBuddyDelegate::didUpdateBlockedList,
                                     blockedList());
}

void QKChatManagerBuddy::didBlockBuddyFailure() {
    // The server refused the changed list: the block did not happen, and the wait need not run out.
    answer(kFetchBlockedListKey, {{"error", QKErrorBlockBuddyFailure}});
}

void QKChatManagerBuddy::didUnblockBuddyFailure() {
    // The cached list still holds the name, and listeners are not told of a new list; the waiting
    // unblockBuddy returns this error at once.
    answer(kFetchBlockedListKey, {{"error", QKErrorUnblockBuddyFailure}});
}
