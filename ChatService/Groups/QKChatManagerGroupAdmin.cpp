// The administrative operations of the chat manager's group part.
#include <algorithm>
#include <chrono>

#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/QKGroupRecords.h"
#include "ChatService/Groups/StringGroupId.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"
#include "ChatService/QKChatManagerChat/Receive/QKOfflineMessageBuffer.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Json.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

namespace {

// Blocking calls that create, leave, destroy and edit groups, checking login and connection before
// handing the request to the group's QKGroupInternal driver. A created group is added to
// loginGroupsDictionary_, and a successful leave or destroy takes it off the login list again; a
// leave that the group itself reports arrives through didLeaveWithReason. A null result mostly
// means that a check refused the call, while a driver failure still returns the group with the
// error filled in. Callers therefore have to read the error and not just test the pointer.
constexpr const char* kClass = "QKChatManagerGroup";

std::string loginAccount() { return QKConfigManager::shareManager().loginAccount(); }

// Takes the list by value, so the caller's list stays unchanged. Every occurrence of the name
// goes, but repeats of other names stay and count towards the user limit.
std::vector<std::string> withoutName(std::vector<std::string> names, const std::string& name) {
    std::erase(names, name);
    return names;
}

// A null error adds nothing to the text: for group 42 a refused leave logs
// "QKChatManagerGroup::leaveGroup -- can't leave the group:42."
void logError(const char* operation, const std::string& what, const QKErrorPtr& error) {
    QKLOG_ERROR(kClass, operation, std::string(kClass) + "::" + operation + " -- " + what +
                                       (error ? error->description() : std::string()) + ".");
}

}  // namespace

// ---- Creation ----

QKGroupPtr QKChatManagerGroup::createGroupWithSubject(const std::string& subject, const std::string& description,
                                                      const Names& invitees, const std::string& initialWelcomeMessage,
                                                      QKGroupStyleSettingPtr styleSetting, QKErrorPtr* error) {
    return createGroup(subject, description, invitees, initialWelcomeMessage, std::move(styleSetting), {}, false, error);
}

// Sends no invitees, so the limit check in createGroup counts the creator alone.
QKGroupPtr QKChatManagerGroup::createAnonymousGroupWithSubject(const std::string& subject, const std::string& description,
                                                               const std::string& initialWelcomeMessage,
                                                               const std::string& nickname,
                                                               QKGroupStyleSettingPtr styleSetting, QKErrorPtr* error) {
    return createGroup(subject, description, {}, initialWelcomeMessage, std::move(styleSetting), nickname, true, error);
}

// Only the style is set here; the user limit stays as QKGroupStyleSetting constructs it, and
// createGroup checks against that value.
QKGroupStyleSettingPtr QKChatManagerGroup::olderStyleSetting(QKGroupStyle style) {
    auto setting = std::make_shared<QKGroupStyleSetting>();
    setting->setGroupStyle(style);
    return setting;
}

QKGroupPtr QKChatManagerGroup::createPrivateGroupWithSubject(const std::string& subject, const std::string& description,
                                                             const Names& invitees, const std::string& welcome,
                                                             QKErrorPtr* error) {
    return createGroupWithSubject(subject, description, invitees, welcome, olderStyleSetting(QKGroupStyleOwnerInvitesOnly),
                                  error);
}

QKGroupPtr QKChatManagerGroup::createPublicGroupWithSubject(const std::string& subject, const std::string& description,
                                                            const Names& invitees, const std::string& welcome,
                                                            QKErrorPtr* error) {
    return createGroupWithSubject(subject, description, invitees, welcome, olderStyleSetting(QKGroupStyleOpenJoin), error);
}

// Common end of the creating calls. The description is taken by value because the anonymous branch
// overwrites it.
QKGroupPtr QKChatManagerGroup::createGroup(const std::string& subject, std::string description, const Names& invitees,
                                           const std::string& welcome, QKGroupStyleSettingPtr setting,
                                           const std::string& nickname, bool isAnonymous, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    if (!chatManager_->isLoggedIn()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin));
        return nullptr;
    }
    if (auto failure = checkConnection()) {
        QKSetError(error, failure);
        return nullptr;
    }
    const auto account = loginAccount();
    // The creator is removed from the invitees and counted once by the + 1 below, so listing
    // oneself does not use up two places.
    const auto others = withoutName(invitees, account);
    const std::uint64_t maximum = setting ? static_cast<std::uint64_t>(setting->groupMaxUsersCount()) : 0;
    // With a maximum of 3, two other invitees pass (3 < 3 is false) and three fail (3 < 4). A null
    // setting gives a maximum of 0, which is below even the creator alone, so it ends here and the
    // code further down can dereference setting.
    if (maximum < others.size() + 1) {
        QKSetError(error, QKError::errorWithCode(QKErrorServerMaxCountExceeded));
        return nullptr;
    }
    // Milliseconds since 1970, with 0.5 added so that the cast rounds instead of truncating:
    // 1000.1236 s becomes 1000123.6, then 1000124.1, then 1000124. This is the id the group starts
    // with when the request is made.
    const auto now = static_cast<long long>(platform::Clock::shared().secondsSince1970() * 1000.0 + 0.5);
    auto group = QKGroup::groupWithId(std::to_string(now));
    auto driver = group->internal();
    // Attached before the request, so the driver already has its delegate while the creation runs.
    driver->setDelegate(shared_from_this());
    QKErrorPtr failure;
    if (isAnonymous) {
        // Changes the object the caller passed in, since the pointer is shared; whatever style it
        // had is replaced.
        setting->setGroupStyle(QKGroupStyleAnonymous);
        // The caller's description is dropped for an anonymous group: "true" goes out with the
        // request and is also what the group and its database record keep.
        description = "true";
        failure = driver->createAnonymousGroupWithSubject(subject, description, nickname, welcome, setting);
    } else {
        failure = driver->createGroupWithSubject(subject, description, others, welcome, setting);
    }
    if (failure) {
        logError("createGroupWithSubject", "failed with error : ", failure);
        QKSetError(error, failure);
        // The group is returned with the error, but it is neither listed nor stored, and listeners
        // hear nothing.
        return group;
    }
    {
        // The lock covers only the insertion, so it is no longer held during the database write
        // and the listener call. The key is read from the group after the request, not taken from
        // the local timestamp.
        std::lock_guard lock(groupListLock_);
        loginGroupsDictionary_[group->groupId()] = group;
    }
    // These values must be on the driver before groupRecord reads it for the insert below.
    driver->setOwner(account);
    driver->setGroupSubject(subject);
    driver->setGroupDescription(description);
    driver->setGroupSetting(setting);
    DXDBManager::sharedInstance().insertGroup(groupRecord(*driver));
    fireGroupListUpdated();
    return group;
}

// ---- Leaving and destroying ----

QKGroupPtr QKChatManagerGroup::checkBeforeExitOrDestroy(const std::string& groupId, QKErrorPtr* error) {
    QKErrorPtr failure;
    QKGroupPtr group;
    if (!chatManager_->isLoggedIn()) failure = QKError::errorWithCode(QKErrorNotLogin);
    else if (!isValidGroupId(groupId)) failure = QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    else if ((failure = checkConnection())) {
    } else if (!(group = loginGroupById(groupId))) failure = QKError::errorWithCode(QKErrorNotFound);
    QKSetError(error, failure);
    if (failure) return nullptr;
    // This request's own leave notice must not come back as a leave event.
    group->internal()->setDelegate(nullptr);
    return group;
}

// Returns null if a check refused, the group with an error if the driver failed, and the group
// without an error once it is off the list.
QKGroupPtr QKChatManagerGroup::leaveOrDestroy(const std::string& groupId, const DriverOperation& operation,
                                              QKErrorPtr* error) {
    auto group = checkBeforeExitOrDestroy(groupId, error);
    if (!group) {
        logError("leaveGroup", "can't leave the group:" + groupId, nullptr);
        return nullptr;
    }
    auto failure = operation(*group->internal());
    if (failure) {
        // The group stays listed after a failure, so it needs its delegate again to report later
        // events.
        group->internal()->setDelegate(shared_from_this());
        logError("leaveGroup", "can't leave the group:" + groupId + " ", failure);
        QKSetError(error, failure);
        return group;
    }
    removeLoginGroupById(groupId, true);
    return group;
}

QKGroupPtr QKChatManagerGroup::leaveGroup(const std::string& groupId, QKErrorPtr* error) {
    return leaveOrDestroy(groupId, [](QKGroupInternal& driver) { return driver.exitGroup(); }, error);
}

QKGroupPtr QKChatManagerGroup::destroyGroup(const std::string& groupId, QKErrorPtr* error) {
    return leaveOrDestroy(groupId, [](QKGroupInternal& driver) { return driver.destroyGroup(); }, error);
}

// Handles a leave reported by the group. A listed group is removed and announced to listeners; for
// one no longer listed, only its conversation is deleted, if automatic deletion is on and the
// conversation exists. Buffered offline messages are cleared in both cases.
void QKChatManagerGroup::didLeaveWithReason(const QKGroupPtr& group, QKGroupLeaveReason reason) {
    if (!group) return;
    auto self = shared_from_this();
    // The lambda captures locals by reference, so this call must finish before the method returns;
    // an asynchronous dispatch would leave those references dangling.
    chatManager_->runOnChatQueueSync([&] {
        const auto id = group->groupId();
        if (loginGroupById(id)) {
            removeLoginGroupById(id, true);
            chatManager_->delegates().invoke(&QKChatManagerGroupDelegate::didLeave, group, std::int64_t{reason},
                                             QKErrorPtr());
        } else if (auto chat = chatManager_->chat();
                   chat && chatManager_->isAutoDeleteConversationWhenLeaveGroup() && chat->conversationForChatter(id)) {
            chat->removeConversationByChatter(id, true, true);
        }
        if (auto chat = chatManager_->chat())
            chat->receive(qkLibraryKey()).offlineMessageBuffer().clearOfflineMessagesForChatter(id);
    });
}

// ---- Occupants ----

QKGroupPtr QKChatManagerGroup::addOccupants(const Names& occupants, const std::string& groupId,
                                            const std::string& welcomeMessage, QKErrorPtr* error) {
    QKSetError(error, nullptr);
    QKErrorPtr failure;
    if (!chatManager_->isLoggedIn()) failure = QKError::errorWithCode(QKErrorNotLogin);
    else if ((failure = checkConnection())) {
    } else if (!isValidGroupId(groupId)) failure = QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    if (failure) {
        QKSetError(error, failure);
        return nullptr;
    }
    // The logged-in account cannot invite itself. If nobody else is left, the result is null with
    // no error set, so null alone does not mean failure here.
    const auto others = withoutName(occupants, platform::json::string(chatManager_->loginInfo(), "username").value_or(""));
    if (others.empty()) return nullptr;
    auto group = listedOrLiveGroup(groupId);
    auto driver = group->internal();
    // Refreshes the group first, because the limit check below relies on its current setting and
    // occupant count.
    if ((failure = driver->fetchGroupInfoWithOccupants(false))) {
        QKSetError(error, failure);
        return group;
    }
    auto setting = driver->groupSetting();
    const std::uint64_t maximum = setting ? static_cast<std::uint64_t>(setting->groupMaxUsersCount()) : 0;
    // With a maximum of 200 and 198 occupants, two invitees pass (200 < 200 is false) and three
    // fail (200 < 201). Without a setting the maximum is 0 and every invitation is refused.
    if (maximum < others.size() + static_cast<std::uint64_t>(driver->groupOccupantsCount())) {
        QKSetError(error, QKError::errorWithCode(QKErrorServerMaxCountExceeded));
        return group;
    }
    QKSetError(error, driver->invite(others, welcomeMessage));
    return group;
}

// The group is assigned only in the last check, so any failure returns null. A group that is not
// on the login list counts as a missing privilege here, whereas leaving one reports it as not
// found.
QKGroupPtr QKChatManagerGroup::listedGroupForChange(const std::string& groupId, QKErrorPtr* error) {
    QKErrorPtr failure;
    QKGroupPtr group;
    if (!chatManager_->isLoggedIn()) failure = QKError::errorWithCode(QKErrorNotLogin);
    else if ((failure = checkConnection())) {
    } else if (!isValidGroupId(groupId)) failure = QKError::errorWithCode(QKErrorGroupInvalidIDNULL);
    else if (!(group = loginGroupById(groupId))) failure = QKError::errorWithCode(QKErrorInsufficientPrivilege);
    QKSetError(error, failure);
    return group;
}

// Runs an occupant operation on a listed group. If the names hold only the logged-in account, the
// group is returned without an error and without a request.
QKGroupPtr QKChatManagerGroup::changeListedGroup(const Names& occupants, const std::string& groupId,
                                                 const std::function<QKErrorPtr(QKGroupInternal&, const Names&)>& operation,
                                                 QKErrorPtr* error) {
    auto group = listedGroupForChange(groupId, error);
    if (!group) return nullptr;
    const auto others = withoutName(occupants, platform::json::string(chatManager_->loginInfo(), "username").value_or(""));
    if (others.empty()) return group;
    QKSetError(error, operation(*group->internal(), others));
    return group;
}

// The stored record is replaced only after the driver succeeds, so a failed removal leaves the
// database as it was.
QKGroupPtr QKChatManagerGroup::removeOccupants(const Names& occupants, const std::string& groupId, QKErrorPtr* error) {
    return changeListedGroup(occupants, groupId, [](QKGroupInternal& driver, const Names& names) {
        auto failure = driver.removeOccupants(names);
        if (failure) logError("removeOccupants", "remove occupants failed, error:", failure);
        else DXDBManager::sharedInstance().replaceGroup(groupRecord(driver));
        return failure;
    }, error);
}

QKGroupPtr QKChatManagerGroup::blockOccupants(const Names& occupants, const std::string& groupId, QKErrorPtr* error) {
    return changeListedGroup(occupants, groupId, [](QKGroupInternal& driver, const Names& names) {
        return driver.blockOccupants(names);
    }, error);
}

QKGroupPtr QKChatManagerGroup::unblockOccupants(const Names& occupants, const std::string& groupId, QKErrorPtr* error) {
    return changeListedGroup(occupants, groupId, [](QKGroupInternal& driver, const Names& names) {
        return driver.unblockOccupants(names);
    }, error);
}

// ---- Subject and description ----

QKGroupPtr QKChatManagerGroup::changeListedText(const std::string& text, const std::string& groupId, bool subject,
                                                QKErrorPtr* error) {
    auto group = listedGroupForChange(groupId, error);
    if (!group) return nullptr;
    auto driver = group->internal();
    QKSetError(error, subject ? driver->changeSubject(text) : driver->changeDescription(text));
    return group;
}

QKGroupPtr QKChatManagerGroup::changeGroupSubject(const std::string& subject, const std::string& groupId, QKErrorPtr* error) {
    return changeListedText(subject, groupId, true, error);
}

QKGroupPtr QKChatManagerGroup::changeDescription(const std::string& description, const std::string& groupId,
                                                 QKErrorPtr* error) {
    return changeListedText(description, groupId, false, error);
}

// Always fails as not implemented, before any login or connection check.
QKGroupPtr QKChatManagerGroup::changePassword(const std::string&, const std::string&, QKErrorPtr* error) {
    QKSetError(error, QKError::errorWithCode(QKErrorFeatureNotImplemented));
    return nullptr;
}

QKGroupPtr QKChatManagerGroup::changeAffiliation(std::int64_t, const Names&, const std::string&, QKErrorPtr* error) {
    QKSetError(error, QKError::errorWithCode(QKErrorFeatureNotImplemented));
    return nullptr;
}
