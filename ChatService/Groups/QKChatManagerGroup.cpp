/*
 * Builds the user's group list from two sources, the account database and the server's joined
 * groups, and answers queries about public and single groups. loadForLogin, run from the login
 * hooks, fills loginGroupsDictionary_; fetchMyGroupsListWithError later merges the server's answer
 * into it and writes the differences to the database. Queries about one group prefer the listed
 * object and fall back to QKGroup::groupWithId, and what they fetch is stored only for a listed
 * group. The dictionary is shared between threads under groupListLock_, a plain mutex, so code
 * holding it must not call groupList, loginGroupById or fireGroupListUpdated. Blocking forms clear
 * the caller's error first and then report a failure through it.
 */
#include "ChatService/Groups/QKChatManagerGroup.h"

#include <algorithm>
#include <chrono>

#include "ChatService/Conversations/QKConversation.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/QKGroupRest.h"
#include "ChatService/Groups/QKGroupRecords.h"
#include "ChatService/Groups/StringGroupId.h"
#include "ChatService/Groups/XMPPGroupRecords.h"
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"
#include "ChatService/QKChatManagerChat/Receive/QKOfflineMessageBuffer.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/PercentEncoding.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;

namespace {

constexpr const char* kClass = "QKChatManagerGroup";
// The limit sent with each request when the whole public listing is collected; it sizes a page and
// does not cap the total.
constexpr int kPublicPageSize = 500;

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }


// Dereferences every entry, so the groups passed in must not be null.
std::vector<DXGroupRecord> recordsOf(const std::vector<QKGroupPtr>& groups) {
    std::vector<DXGroupRecord> records;
    for (const auto& group : groups) records.push_back(groupRecord(*group->internal()));
    return records;
}

}  // namespace

// ---- Creation ----

std::shared_ptr<QKChatManagerGroup> QKChatManagerGroup::sharedInstance() {
    // The shared_ptr itself lives on the heap and is not deleted, so the part is not torn down by
    // static destruction at exit. Hooks are installed only after create has returned, because
    // weak_from_this yields an empty pointer until a shared_ptr owns the object.
    static std::once_flag once;
    static std::shared_ptr<QKChatManagerGroup>* instance = nullptr;
    std::call_once(once, [] {
        instance = new std::shared_ptr<QKChatManagerGroup>(create(QKChatManager::sharedInstance()));
        (*instance)->installLoginHooks(qkLibraryKey());
        QKChatManager::sharedInstance()->setGroups(*instance, qkLibraryKey());
    });
    return *instance;
}

std::shared_ptr<QKChatManagerGroup> QKChatManagerGroup::create(std::shared_ptr<QKChatManager> chatManager) {
    return std::make_shared<QKChatManagerGroup>(std::move(chatManager));
}

// Members are initialised in declaration order, so chatManager_ is already set when the adapter is
// built over *this. shared_from_this cannot be used yet at this point.
QKChatManagerGroup::QKChatManagerGroup(std::shared_ptr<QKChatManager> chatManager)
    : chatManager_(std::move(chatManager)), xmppEvents_(std::make_unique<XmppEvents>(*this)) {}

// Defined here, where XmppEvents is a complete type; the unique_ptr to it could not be destroyed
// from the public header, which only declares the class.
QKChatManagerGroup::~QKChatManagerGroup() = default;

// Wraps the hooks already set instead of replacing them: the earlier one runs first, then this
// part's step. Each call adds another layer, so a second call would load and clear twice. The
// lambdas hold weak pointers, so the hooks do not keep the part alive and do nothing for it once
// it is gone.
void QKChatManagerGroup::installLoginHooks(QKLibraryKey) {
    std::weak_ptr<QKChatManagerGroup> weak = weak_from_this();
    auto hooks = chatManager_->loginHooks();
    auto previousLoad = hooks.loadData;
    hooks.loadData = [weak, previousLoad](const std::string& account) {
        if (previousLoad) previousLoad(account);
        if (auto self = weak.lock()) self->loadForLogin();
    };
    auto previousClear = hooks.clearMemoryInfo;
    hooks.clearMemoryInfo = [weak, previousClear] {
        if (previousClear) previousClear();
        if (auto self = weak.lock()) self->clearMemoryInfo();
    };
    chatManager_->setLoginHooks(std::move(hooks), qkLibraryKey());
    // A group sender's nickname, for the payload of group messages.
    QKMessagePayload::setGroupNicknameLookup([weak](const std::string& username, const std::string& groupId) {
        // A missing part, group or occupant ends in nullopt, so the payload code must cope with
        // having no nickname.
        auto self = weak.lock();
        auto group = self ? self->loginGroupById(groupId) : nullptr;
        auto occupant = group ? group->occupantWithUsername(username) : nullptr;
        return occupant ? occupant->nickname() : std::nullopt;
    });
    // In an anonymous group the room knows the user by the own nickname; in others by the
    // account name.
    if (auto chat = chatManager_->chat()) {
        // Installed only if the chat part exists at this moment; the lookup is not added later by
        // itself. A group that is not listed or has no setting yet gives nullopt, the same answer
        // as a group that is not anonymous.
        chat->receive(qkLibraryKey()).setOwnRoomNickLookup([weak](const std::string& groupId) -> std::optional<std::string> {
            auto self = weak.lock();
            auto group = self ? self->loginGroupById(groupId) : nullptr;
            auto setting = group ? group->groupSetting() : nullptr;
            if (!setting || setting->groupStyle() != QKGroupStyleAnonymous) return std::nullopt;
            auto occupant = group->occupantWithUsername(loginAccount());
            return occupant ? occupant->nickname() : std::nullopt;
        });
    }
}

void QKChatManagerGroup::loadForLogin() {
    auto groups = loadAllMyGroupsFromDatabaseWithAppend2Chat(true);
    // With no records from the database the list stays as it was and no delegate is set.
    if (!groups) return;
    // Groups are not joined at login: their rooms are only attached to the stream.
    for (const auto& group : *groups) group->internal()->setDelegate(shared_from_this());
}

// Empties the list in one step under the lock, then detaches the drivers from the local copy, so
// no driver is called while the lock is held. Another thread sees either the full list or an empty
// one.
void QKChatManagerGroup::clearMemoryInfo() {
    std::map<std::string, QKGroupPtr> groups;
    {
        std::lock_guard lock(groupListLock_);
        groups = std::exchange(loginGroupsDictionary_, {});
    }
    for (const auto& [id, group] : groups) {
        auto driver = group->internal();
        driver->setDelegate(nullptr);
        driver->unregisterNotifications();
    }
    // A static call, not tied to the groups detached above.
    QKGroup::cancelAllPendingOperations();
}

// ---- The group list ----

QKChatManagerGroup::Groups QKChatManagerGroup::groupList() const {
    std::lock_guard lock(groupListLock_);
    Groups groups;
    for (const auto& [id, group] : loginGroupsDictionary_) groups.push_back(group);
    return groups;
}

QKGroupPtr QKChatManagerGroup::loginGroupById(const std::string& groupId) const {
    if (groupId.empty()) return nullptr;
    std::lock_guard lock(groupListLock_);
    auto it = loginGroupsDictionary_.find(groupId);
    return it == loginGroupsDictionary_.end() ? nullptr : it->second;
}

void QKChatManagerGroup::resetLoginGroups(const Groups& groups, QKLibraryKey) { resetLoginGroups(groups); }

// Replaces the whole list. Null groups and groups without an id are dropped, and of two groups
// with the same id the later one stays.
void QKChatManagerGroup::resetLoginGroups(const Groups& groups) {
    std::lock_guard lock(groupListLock_);
    loginGroupsDictionary_.clear();
    for (const auto& group : groups) {
        if (group && !group->groupId().empty()) loginGroupsDictionary_[group->groupId()] = group;
    }
}

// Takes the list lock through groupList, so it must be called with the lock released.
void QKChatManagerGroup::fireGroupListUpdated() {
    chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::didUpdateGroupList, groupList(), QKErrorPtr());
}

// Takes the group off the list first, so the list sent to the listeners no longer has it. The
// database and the listeners are touched only if the group was listed, but the conversation is
// removed by setting even for a group that was not, which also clears one left over from earlier.
void QKChatManagerGroup::removeLoginGroupById(const std::string& groupId, bool append2Chat) {
    if (!chatManager_->isLoggedIn() || groupId.empty()) return;
    bool listed = false;
    {
        std::lock_guard lock(groupListLock_);
        listed = loginGroupsDictionary_.erase(groupId) > 0;
    }
    const bool deleteConversation = chatManager_->isAutoDeleteConversationWhenLeaveGroup();
    if (listed) {
        DXDBManager::sharedInstance().deleteGroup(groupId, deleteConversation);
        if (append2Chat) fireGroupListUpdated();
    }
    auto chat = chatManager_->chat();
    if (deleteConversation && chat && chat->conversationForChatter(groupId)) {
        chat->removeConversationByChatter(groupId, true, append2Chat);
    }
}

// Nullopt means the database gave no answer and the list is untouched; an empty result is an
// answer and empties the list. Records that groupFromRecord cannot turn into a group are skipped.
std::optional<QKChatManagerGroup::Groups> QKChatManagerGroup::loadAllMyGroupsFromDatabaseWithAppend2Chat(bool append2Chat) {
    auto records = DXDBManager::sharedInstance().fetchAllGroupsForAccount(loginAccount());
    if (!records) return std::nullopt;
    Groups groups;
    for (const auto& record : *records) {
        if (auto group = groupFromRecord(record)) groups.push_back(group);
    }
    resetLoginGroups(groups);
    if (append2Chat) fireGroupListUpdated();
    return groups;
}

// ---- Lists over REST ----

QKErrorPtr QKChatManagerGroup::checkConnection() const {
    if (!chatManager_->isConnected()) return QKError::errorWithCode(QKErrorServerNotReachable);
    return nullptr;
}

// Replaces the list with the server's, keeping the group objects already known so that pointers
// held elsewhere stay current. Every failure after the login test still returns the present list,
// so a caller must look at the error to tell a refreshed list from an old one.
std::optional<QKChatManagerGroup::Groups> QKChatManagerGroup::fetchMyGroupsListWithError(QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (!chatManager_->isLoggedIn()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin));
        return std::nullopt;
    }
    if (auto failure = checkConnection()) {
        QKSetError(error, failure);
        return groupList();
    }
    // The name becomes a segment of the request path, hence the encoding.
    const auto username = pj::string(chatManager_->loginInfo(), "username").value_or(loginAccount());
    QKErrorPtr failure;
    auto answer = restGet("users/" + platform::percentEncode(username) + "/joined_chatgroups", &failure);
    // Set for an answer without entries too: the server was asked and did reply.
    if (answer) chatManager_->setHasFetchedMyGroupsFromServer(true, qkLibraryKey());
    // An answer without entries is no error, and it leaves list and database as they are instead
    // of deleting every group.
    if (!answer || !hasEntries(*answer)) {
        QKSetError(error, answer ? nullptr : failure);
        return groupList();
    }
    const auto* data = pj::array(*answer, "data");
    const auto entries = groupRoughInfoListFromDictionaries(data ? *data : platform::Json::array());
    const QKUsernameConverter names;
    auto self = shared_from_this();
    auto& database = DXDBManager::sharedInstance();
    {
        // Held across the database and the conversations: group list, database, conversations.
        std::lock_guard lock(groupListLock_);
        // Sorts the groups by moving them out of the old map. With A and B listed and B and C in
        // the answer, B leaves old and is updated, C is created and added, and A, still in old at
        // the end, has vanished and is deleted. The lock hides the half-built list from other
        // threads.
        auto old = std::exchange(loginGroupsDictionary_, {});
        Groups added, updated;
        for (const auto& entry : entries) {
            const auto id = names.key2GroupId(entry.groupJid);
            if (id.empty()) continue;
            QKGroupPtr group;
            QKGroupStyleSettingPtr setting;
            if (auto it = old.find(id); it != old.end()) {
                group = it->second;
                old.erase(it);
                // Puts the known setting back on a kept group; for a new group the setting stays
                // null.
                setting = group->groupSetting();
                updated.push_back(group);
            } else {
                group = QKGroup::groupWithId(id);
                if (!group) continue;
                added.push_back(group);
            }
            auto driver = group->internal();
            driver->setGroupSubject(entry.groupSubject);
            driver->setGroupSetting(setting);
            // Makes this part the receiver of the group's room events, for new and kept groups
            // alike.
            driver->setDelegate(self);
            loginGroupsDictionary_[group->groupId()] = group;
        }
        // Whatever is still in old was not in the server's answer. The database call does not
        // remove conversations here; that follows separately and only if the setting asks for it.
        if (!old.empty()) {
            std::vector<std::string> vanished;
            for (const auto& [id, group] : old) vanished.push_back(id);
            database.deleteGroupIds(vanished, false);
            auto chat = chatManager_->chat();
            if (chat && chatManager_->isAutoDeleteConversationWhenLeaveGroup()) {
                chat->removeConversationsByChatters(vanished, false, true);
            }
        }
        if (!added.empty()) database.insertGroups(recordsOf(added));
        if (!updated.empty()) database.updateGroupsInfo(recordsOf(updated));
    }
    // Outside the block above on purpose: groupList takes the same lock, which is not recursive.
    return groupList();
}

// Turns the entries under "data" into groups, skipping ids that give none. It looks into the list
// for each entry, so the caller must not hold the list lock.
std::optional<QKChatManagerGroup::Groups> QKChatManagerGroup::groupsFromEntries(const platform::Json& answer) {
    const auto* data = pj::array(answer, "data");
    const QKUsernameConverter names;
    Groups groups;
    for (const auto& entry : groupRoughInfoListFromDictionaries(data ? *data : platform::Json::array())) {
        auto group = QKGroup::groupWithId(names.key2GroupId(entry.groupJid));
        if (!group) continue;
        // Only a group that is not listed loses its delegate; a listed one that also appears in a
        // public listing must keep sending its events here.
        if (!loginGroupById(group->groupId())) group->internal()->setDelegate(nullptr);
        group->internal()->setGroupSubject(entry.groupSubject);
        groups.push_back(group);
    }
    return groups;
}

// Follows the cursor from page to page until the server gives none, an empty one or one already
// used. With cursors "0", "a", "a" it asks for two pages and stops. A request that fails on a
// later page discards the pages already collected.
std::optional<QKChatManagerGroup::Groups> QKChatManagerGroup::fetchAllPublicGroupsWithError(QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (auto failure = checkConnection()) {
        QKSetError(error, failure);
        return std::nullopt;
    }
    platform::Json collected = platform::Json::array();
    std::string cursor = "0";
    std::vector<std::string> seen;
    for (;;) {
        seen.push_back(cursor);
        QKErrorPtr failure;
        auto answer = restGet("publicchatgroups?limit=" + std::to_string(kPublicPageSize) +
                                  "&cursor=" + platform::percentEncode(cursor),
                              &failure);
        if (!answer) {
            QKSetError(error, failure);
            return std::nullopt;
        }
        if (!hasEntries(*answer)) return std::nullopt;
        if (const auto* data = pj::array(*answer, "data")) {
            for (const auto& entry : *data) collected.push_back(entry);
        }
        auto next = pj::value(*answer, "cursor") ? pj::asString(*pj::value(*answer, "cursor")) : std::nullopt;
        // A cursor seen before would ask for the same pages again: the listing ends there.
        if (!next || next->empty() || std::find(seen.begin(), seen.end(), *next) != seen.end()) break;
        cursor = *next;
    }
    auto groups = groupsFromEntries(platform::Json{{"data", collected}}).value_or(Groups{});
    // A page that came twice lists its groups once.
    Groups unique;
    for (const auto& group : groups) {
        // Compares pointers, not ids, and keeps the first occurrence, so the server's order is
        // preserved. Each group is checked against all kept before it, which grows quadratically
        // with the listing.
        if (std::none_of(unique.begin(), unique.end(), [&](const auto& seen) { return seen == group; })) unique.push_back(group);
    }
    return unique;
}

std::optional<QKCursorResult<QKGroupPtr>> QKChatManagerGroup::fetchPublicGroupsFromServerWithCursor(
    const std::string& cursor, std::int64_t pageSize, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (auto failure = checkConnection()) {
        QKSetError(error, failure);
        return std::nullopt;
    }
    std::string path = "publicchatgroups";
    // A page size below 1 sends neither limit nor cursor, so the given cursor is ignored. Size 20
    // with cursor "c1" asks for publicchatgroups?limit=20&cursor=c1, size 0 for plain
    // publicchatgroups.
    if (pageSize >= 1) {
        path += "?limit=" + std::to_string(pageSize);
        if (!cursor.empty()) path += "&cursor=" + platform::percentEncode(cursor);
    }
    QKErrorPtr failure;
    auto answer = restGet(path, &failure);
    if (!answer) {
        QKSetError(error, failure);
        return std::nullopt;
    }
    if (!hasEntries(*answer)) return std::nullopt;
    // Handed back with the page so the caller can pass it in for the next one; nullopt when the
    // answer carries none.
    auto next = pj::value(*answer, "cursor") ? pj::asString(*pj::value(*answer, "cursor")) : std::nullopt;
    return QKCursorResult<QKGroupPtr>::cursorResultWithList(groupsFromEntries(*answer).value_or(Groups{}), next);
}

// ---- One group's information ----

QKGroupPtr QKChatManagerGroup::listedOrLiveGroup(const std::string& groupId) const {
    if (auto listed = loginGroupById(groupId)) return listed;
    return QKGroup::groupWithId(groupId);
}

// Shared frame of both fetchGroupInfo forms: the caller's operation does the request on the driver
// and returns null on success. The listed group is looked up apart from the fallback because only
// a listed group's record is written back.
QKGroupPtr QKChatManagerGroup::refreshGroup(const std::string& groupId, const DriverOperation& refresh,
                                            QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (auto failure = checkConnection()) {
        QKSetError(error, failure);
        return nullptr;
    }
    auto listed = loginGroupById(groupId);
    auto group = listed ? listed : QKGroup::groupWithId(groupId);
    // An id that cannot be a group's is reported, not answered with nothing at all.
    if (!group) {
        QKSetError(error, QKError::errorWithCode(QKErrorGroupInvalidIDNULL));
        return nullptr;
    }
    if (auto failure = refresh(*group->internal())) {
        QKSetError(error, failure);
        return nullptr;
    }
    if (listed) DXDBManager::sharedInstance().replaceGroup(groupRecord(*group->internal()));
    return group;
}

QKGroupPtr QKChatManagerGroup::fetchGroupInfo(const std::string& groupId, QKErrorPtr* error) {
    return refreshGroup(groupId, [](QKGroupInternal& driver) { return driver.fetchGroupInfo(); }, error);
}

QKGroupPtr QKChatManagerGroup::fetchGroupInfo(const std::string& groupId, bool includesOccupantList, QKErrorPtr* error) {
    return refreshGroup(groupId, [includesOccupantList](QKGroupInternal& driver) {
        return driver.fetchGroupInfoWithOccupants(includesOccupantList);
    }, error);
}

std::optional<QKChatManagerGroup::Names> QKChatManagerGroup::fetchOccupantList(const std::string& groupId,
                                                                              QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (auto failure = checkConnection()) {
        QKSetError(error, failure);
        return std::nullopt;
    }
    auto listed = loginGroupById(groupId);
    auto group = listed ? listed : QKGroup::groupWithId(groupId);
    if (!group) {
        QKSetError(error, QKError::errorWithCode(QKErrorGroupInvalidIDNULL));
        return std::nullopt;
    }
    if (auto failure = group->internal()->fetchOccupantsList()) {
        QKSetError(error, failure);
        return std::nullopt;
    }
    // Stores the occupants alone, whereas refreshGroup replaces the whole record.
    if (listed) DXDBManager::sharedInstance().updateGroupOccupants(groupRecord(*group->internal()));
    Names names;
    // The owner comes first, then the members: owner "o" with members "a" and "b" gives "o", "a",
    // "b". Members not known count as none.
    if (!group->owner().empty()) names.push_back(group->owner());
    for (const auto& member : group->internal()->members().value_or(Names{})) names.push_back(member);
    return names;
}

std::optional<QKChatManagerGroup::Names> QKChatManagerGroup::fetchGroupBansList(const std::string& groupId,
                                                                               QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (auto failure = checkConnection()) {
        QKSetError(error, failure);
        return std::nullopt;
    }
    auto group = listedOrLiveGroup(groupId);
    if (!group) {
        QKSetError(error, QKError::errorWithCode(QKErrorGroupInvalidIDNULL));
        return std::nullopt;
    }
    auto driver = group->internal();
    // The owner is fetched only if not known yet. The call's own result is not looked at: if it
    // fails, the owner stays empty and the test below refuses.
    if (driver->owner().empty()) driver->fetchGroupOwner();
    const auto username = pj::string(chatManager_->loginInfo(), "username").value_or("");
    // The ban list is requested only for the group's owner. The test for an empty owner is needed
    // by itself: with the username missing from the login info both would be "" and compare equal.
    if (driver->owner().empty() || driver->owner() != username) {
        QKSetError(error, QKError::errorWithCode(QKErrorInsufficientPrivilege));
        return std::nullopt;
    }
    if (auto failure = driver->fetchGroupBans()) {
        QKSetError(error, failure);
        return std::nullopt;
    }
    // The list is consulted after the fetch here, and only a group listed at that moment has its
    // bans stored.
    if (loginGroupById(groupId)) DXDBManager::sharedInstance().updateGroupBans(groupRecord(*driver));
    return driver->bans().value_or(Names{});
}

