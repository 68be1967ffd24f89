#include "ChatService/Groups/QKChatManagerChatroom.h"

#include "ChatService/Groups/QKGroupAsync.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/QKGroupRecords.h"
#include "ChatService/Groups/QKGroupRest.h"
#include "ChatService/Groups/StringGroupId.h"
#include "ChatService/Groups/XMPPGroupRecords.h"
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"
#include "ChatService/QKChatManagerChat/Receive/QKOfflineMessageBuffer.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;

namespace {

constexpr const char* kClass = "QKChatManagerChatroom";

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

QKErrorPtr busy() { return QKError::errorWithCode(QKErrorTooManyOperations, "QKErrorTooManyOperations_Cancelled"); }

// The chatroom completions run on the main queue.
template <class Result, class Work>
void onGlobalThenMain(Work work, std::function<void(const Result&, const QKErrorPtr&)> completion) {
    QKRunThenReport(std::move(work), QKCompletionReport(std::move(completion), nullptr));
}

}  // namespace

std::shared_ptr<QKChatManagerChatroom> QKChatManagerChatroom::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<QKChatManagerChatroom>* instance = nullptr;
    std::call_once(once, [] {
        instance = new std::shared_ptr<QKChatManagerChatroom>(create(QKChatManager::sharedInstance()));
        (*instance)->installLoginHooks(qkLibraryKey());
        QKChatManager::sharedInstance()->setChatrooms(*instance, qkLibraryKey());
    });
    return *instance;
}

std::shared_ptr<QKChatManagerChatroom> QKChatManagerChatroom::create(std::shared_ptr<QKChatManager> chatManager) {
    return std::make_shared<QKChatManagerChatroom>(std::move(chatManager));
}

QKChatManagerChatroom::QKChatManagerChatroom(std::shared_ptr<QKChatManager> chatManager)
    : chatManager_(std::move(chatManager)), xmppEvents_(std::make_unique<XmppEvents>(*this)) {}

QKChatManagerChatroom::~QKChatManagerChatroom() = default;

void QKChatManagerChatroom::installLoginHooks(QKLibraryKey) {
    std::weak_ptr<QKChatManagerChatroom> weak = weak_from_this();
    auto hooks = chatManager_->loginHooks();
    auto previousLeave = hooks.leaveAllJoinedChatrooms;
    hooks.leaveAllJoinedChatrooms = [weak, previousLeave] {
        if (previousLeave) previousLeave();
        if (auto self = weak.lock()) self->leaveAllJoinedChatrooms();
    };
    auto previousClear = hooks.clearMemoryInfo;
    hooks.clearMemoryInfo = [weak, previousClear] {
        if (previousClear) previousClear();
        if (auto self = weak.lock()) self->clearMemoryInfo();
    };
    chatManager_->setLoginHooks(std::move(hooks), qkLibraryKey());
    if (auto chat = chatManager_->chat()) {
        chat->receive(qkLibraryKey()).setChatroomJoinedTest([weak](const std::string& id) {
            auto self = weak.lock();
            return self && self->joinedChatroomById(id) != nullptr;
        });
        chat->receive(qkLibraryKey()).setLeavePendingChatrooms([weak] {
            if (auto self = weak.lock()) self->leavePendingChatrooms();
        });
    }
}

void QKChatManagerChatroom::clearMemoryInfo() {
    std::lock_guard lock(joinedChatroomsLock_);
    joinedChatroomsDictionary_.clear();
    leavingChatroomsDictionary_.clear();
}

// ---- Lists and information ----

std::optional<QKCursorResult<QKChatroomPtr>> QKChatManagerChatroom::fetchChatroomsFromServerWithCursor(
    const std::string&, std::int64_t, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (!chatManager_->isLoggedIn()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin));
        return std::nullopt;
    }
    if (!chatManager_->isConnected()) {
        QKSetError(error, QKError::errorWithCode(QKErrorServerNotReachable));
        return std::nullopt;
    }
    QKErrorPtr failure;
    auto answer = restGet("chatrooms", &failure);
    if (!answer || answer->empty()) {
        QKSetError(error, failure);
        return std::nullopt;
    }
    const auto* data = pj::array(*answer, "data");
    const QKUsernameConverter names;
    std::vector<QKChatroomPtr> list;
    for (const auto& entry : groupRoughInfoListFromDictionaries(data ? *data : platform::Json::array())) {
        auto chatroom = QKChatroom::chatroomWithId(names.key2GroupId(entry.groupJid));
        if (!chatroom) continue;
        auto driver = chatroom->group()->internal();
        // A joined chatroom keeps this part as its driver's delegate, or its kicks are lost.
        if (!joinedChatroomById(chatroom->chatroomId())) driver->setDelegate(nullptr);
        driver->setGroupSubject(entry.groupSubject);
        driver->setOwner(entry.owner);
        list.push_back(chatroom);
    }
    auto cursor = pj::value(*answer, "cursor") ? pj::asString(*pj::value(*answer, "cursor")) : std::nullopt;
    return QKCursorResult<QKChatroomPtr>::cursorResultWithList(std::move(list), cursor);
}

void QKChatManagerChatroom::asyncFetchChatroomsFromServerWithCursor(
    const std::string& cursor, std::int64_t pageSize, Completion<std::optional<QKCursorResult<QKChatroomPtr>>> completion) {
    auto self = shared_from_this();
    onGlobalThenMain<std::optional<QKCursorResult<QKChatroomPtr>>>(
        [self, cursor, pageSize](QKErrorPtr* error) { return self->fetchChatroomsFromServerWithCursor(cursor, pageSize, error); },
        std::move(completion));
}

QKChatroomPtr QKChatManagerChatroom::fetchChatroomInfo(const std::string& chatroomId, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    auto chatroom = QKChatroom::chatroomWithId(chatroomId);
    if (!chatroom) {
        QKSetError(error, QKError::errorWithCode(QKErrorChatroomInvalidIDNULL));
        return nullptr;
    }
    if (auto failure = chatroom->group()->internal()->fetchGroupInfoWithOccupants(true)) {
        QKSetError(error, failure);
        return nullptr;
    }
    return chatroom;
}

void QKChatManagerChatroom::asyncFetchChatroomInfo(const std::string& chatroomId, Completion<QKChatroomPtr> completion) {
    auto self = shared_from_this();
    onGlobalThenMain<QKChatroomPtr>([self, chatroomId](QKErrorPtr* error) { return self->fetchChatroomInfo(chatroomId, error); },
                                    std::move(completion));
}

std::optional<QKCursorResult<std::string>> QKChatManagerChatroom::fetchOccupantsForChatroom(const std::string& chatroomId,
                                                                                           const std::string&, std::int64_t,
                                                                                           QKErrorPtr* error) {
    QKSetError(error, nullptr);
    auto chatroom = QKChatroom::chatroomWithId(chatroomId);
    if (!chatroom) {
        QKSetError(error, QKError::errorWithCode(QKErrorChatroomInvalidIDNULL));
        return std::nullopt;
    }
    auto driver = chatroom->group()->internal();
    if (!driver->members()) {
        if (auto failure = driver->fetchGroupInfoWithOccupants(true)) {
            QKSetError(error, failure);
            return std::nullopt;
        }
    }
    auto list = driver->members().value_or(std::vector<std::string>{});
    if (!driver->owner().empty()) list.push_back(driver->owner());
    return QKCursorResult<std::string>::cursorResultWithList(std::move(list), std::nullopt);
}

void QKChatManagerChatroom::asyncFetchOccupantsForChatroom(const std::string& chatroomId, const std::string& cursor,
                                                           std::int64_t pageSize,
                                                           Completion<std::optional<QKCursorResult<std::string>>> completion) {
    auto self = shared_from_this();
    onGlobalThenMain<std::optional<QKCursorResult<std::string>>>([self, chatroomId, cursor, pageSize](QKErrorPtr* error) {
        return self->fetchOccupantsForChatroom(chatroomId, cursor, pageSize, error);
    }, std::move(completion));
}

// ---- Joining and leaving ----

QKChatroomPtr QKChatManagerChatroom::joinChatroom(const std::string& chatroomId, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    QKErrorPtr failure;
    if (!isValidGroupId(chatroomId)) failure = QKError::errorWithCode(QKErrorChatroomInvalidIDNULL);
    else if (!chatManager_->isLoggedIn()) failure = QKError::errorWithCode(QKErrorNotLogin);
    else if (!chatManager_->isConnected()) failure = QKError::errorWithCode(QKErrorServerNotReachable);
    if (failure) {
        QKSetError(error, failure);
        return nullptr;
    }
    if (auto joined = joinedChatroomById(chatroomId)) {
        QKSetError(error, joined->isBusy() ? busy() : QKError::errorWithCode(QKErrorChatroomJoined));
        return joined;
    }
    auto chatroom = QKChatroom::chatroomWithId(chatroomId);
    if (!chatroom->tryToBecomeBusy()) {
        QKSetError(error, busy());
        return chatroom;
    }
    {
        std::lock_guard lock(joinedChatroomsLock_);
        leavingChatroomsDictionary_.erase(chatroomId);
        joinedChatroomsDictionary_[chatroomId] = chatroom;
    }
    auto driver = chatroom->group()->internal();
    driver->setDelegate(shared_from_this());
    if ((failure = driver->joinWithNick(""))) {
        std::lock_guard lock(joinedChatroomsLock_);
        joinedChatroomsDictionary_.erase(chatroomId);
    } else {
        DXDBManager::sharedInstance().insertChatroom(groupRecord(*driver));
    }
    chatroom->setIsBusy(false);
    QKSetError(error, failure);
    return chatroom;
}

void QKChatManagerChatroom::asyncJoinChatroom(const std::string& chatroomId, Completion<QKChatroomPtr> completion) {
    auto self = shared_from_this();
    onGlobalThenMain<QKChatroomPtr>([self, chatroomId](QKErrorPtr* error) { return self->joinChatroom(chatroomId, error); },
                                    std::move(completion));
}

QKChatroomPtr QKChatManagerChatroom::leaveChatroom(const std::string& chatroomId, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (!isValidGroupId(chatroomId)) {
        QKSetError(error, QKError::errorWithCode(QKErrorChatroomInvalidIDNULL));
        return nullptr;
    }
    auto joined = joinedChatroomById(chatroomId);
    if (joined && joined->isBusy()) {
        QKSetError(error, busy());
        return joined;
    }
    if (joined) {
        std::lock_guard lock(joinedChatroomsLock_);
        leavingChatroomsDictionary_[chatroomId] = joined;
    }
    QKErrorPtr failure;
    if (!chatManager_->isLoggedIn()) failure = QKError::errorWithCode(QKErrorNotLogin);
    else if (!chatManager_->isConnected()) failure = QKError::errorWithCode(QKErrorServerNotReachable);
    if (failure) {
        QKSetError(error, failure);
        return nullptr;
    }
    if (!joined) {
        QKSetError(error, QKError::errorWithCode(QKErrorChatroomNotJoined));
        return nullptr;
    }
    if (!joined->tryToBecomeBusy()) {
        QKSetError(error, busy());
        return joined;
    }
    auto driver = joined->group()->internal();
    failure = driver->leaveGroup();
    if (!failure) {
        driver->setDelegate(nullptr);
        DXDBManager::sharedInstance().deleteChatroom(chatroomId, false);
        {
            std::lock_guard lock(joinedChatroomsLock_);
            joinedChatroomsDictionary_.erase(chatroomId);
            leavingChatroomsDictionary_.erase(chatroomId);
        }
        if (auto chat = chatManager_->chat())
            chat->receive(qkLibraryKey()).offlineMessageBuffer().clearOfflineMessagesForChatter(chatroomId);
    } else {
        QKLOG_ERROR(kClass, "leaveChatroom", std::string(kClass) + "::leaveChatroom -- can't leave the chatroom:" + chatroomId + ".");
    }
    joined->setIsBusy(false);
    QKSetError(error, failure);
    return joined;
}

void QKChatManagerChatroom::asyncLeaveChatroom(const std::string& chatroomId, Completion<QKChatroomPtr> completion) {
    auto self = shared_from_this();
    onGlobalThenMain<QKChatroomPtr>([self, chatroomId](QKErrorPtr* error) { return self->leaveChatroom(chatroomId, error); },
                                    std::move(completion));
}

QKChatroomPtr QKChatManagerChatroom::joinedChatroomById(const std::string& chatroomId) const {
    if (chatroomId.empty()) return nullptr;
    std::lock_guard lock(joinedChatroomsLock_);
    auto it = joinedChatroomsDictionary_.find(chatroomId);
    return it == joinedChatroomsDictionary_.end() ? nullptr : it->second;
}

std::vector<QKChatroomPtr> QKChatManagerChatroom::joinedChatrooms() const {
    std::lock_guard lock(joinedChatroomsLock_);
    std::vector<QKChatroomPtr> list;
    for (const auto& [id, chatroom] : joinedChatroomsDictionary_) list.push_back(chatroom);
    return list;
}

void QKChatManagerChatroom::leavePendingChatrooms(QKLibraryKey) { leavePendingChatrooms(); }

void QKChatManagerChatroom::leavePendingChatrooms() {
    std::map<std::string, QKChatroomPtr> pending;
    {
        std::lock_guard lock(joinedChatroomsLock_);
        pending = std::exchange(leavingChatroomsDictionary_, {});
    }
    for (const auto& [id, chatroom] : pending) {
        QKErrorPtr ignored;
        leaveChatroom(id, &ignored);
    }
}

void QKChatManagerChatroom::leaveAllJoinedChatrooms() {
    if (!chatManager_->isConnected()) return;
    auto& database = DXDBManager::sharedInstance();
    const auto account = loginAccount();
    auto rows = database.fetchAllChatroomsForAccount(account).value_or(std::vector<DXGroupRecord>{});
    for (const auto& row : rows) {
        if (auto chatroom = QKChatroom::chatroomWithId(row.groupId)) chatroom->group()->internal()->leaveGroup();
    }
    if (!rows.empty()) database.deleteAllChatroomsForLoginAccount(account);
    std::lock_guard lock(joinedChatroomsLock_);
    joinedChatroomsDictionary_.clear();
}

// ---- Events ----

void QKChatManagerChatroom::occupantDidJoin(const QKGroupPtr& group, const std::string& nickname) {
    auto chatroom = group ? joinedChatroomById(group->groupId()) : nullptr;
    if (chatroom && !nickname.empty()) {
        chatManager_->delegates().invoke(&QKChatManagerChatroomDelegate::occupantDidJoin, chatroom, nickname);
    }
}

void QKChatManagerChatroom::occupantDidLeave(const QKGroupPtr& group, const std::string& nickname) {
    auto chatroom = group ? joinedChatroomById(group->groupId()) : nullptr;
    if (chatroom && !nickname.empty()) {
        chatManager_->delegates().invoke(&QKChatManagerChatroomDelegate::occupantDidLeave, chatroom, nickname);
    }
}

void QKChatManagerChatroom::leftWithReason(const QKGroupPtr& group, std::int64_t reason) {
    auto chatroom = group ? joinedChatroomById(group->groupId()) : nullptr;
    if (!chatroom) return;
    chatManager_->delegates().invoke(&QKChatManagerChatroomDelegate::beKickedOutFromChatroom, chatroom, reason);
    std::lock_guard lock(joinedChatroomsLock_);
    joinedChatroomsDictionary_.erase(group->groupId());
}

void QKChatManagerChatroom::beKickedOutFromGroup(const QKGroupPtr& group) { leftWithReason(group, 1); }
void QKChatManagerChatroom::groupDidDestroy(const QKGroupPtr& group) { leftWithReason(group, 2); }

void QKChatManagerChatroom::didReceiveChatroomInvitationFrom(const std::string& room, const std::string& inviter,
                                                             const std::optional<std::string>& message,
                                                             const QKErrorPtr& error) {
    if (error) return;
    const QKUsernameConverter names;
    chatManager_->delegates().invoke(&QKChatManagerChatroomDelegate::didReceiveChatroomInvitationFrom,
                                     names.key2GroupId(room), names.key2Username(inviter), message.value_or(""));
}
