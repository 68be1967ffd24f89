/*
 * Keeps the push token, options and ignored groups in memory and carries changes to the account's
 * REST record. The server operations share one path: find the login account, check the input, send
 * the request, and change the local state only once an answer is there. The mutex is not held
 * during a request, so getters do not wait for the network. Errors come back through the
 * out-parameter, which is set to null on success so that an old error in the caller's variable
 * does not linger.
 */
#include "ChatService/QKPushManager/QKPushManager.h"

#include <algorithm>

#include "Platform/Core/Json.h"
#include "Platform/Core/PercentEncoding.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;

namespace {

constexpr const char* kClass = "QKPushManager";

// The calls below pass no headers of their own: the REST client adds the login's token to every
// call to the REST host.

// The login account, or empty after setting error 1002.
std::optional<std::string> accountOrError(QKErrorPtr* error) {
    auto account = QKConfigManager::shareManager().loginAccount();
    if (account.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin, "QKErrorNotLogin"));
        return std::nullopt;
    }
    return account;
}

}  // namespace

QKPushManager& QKPushManager::sharedInstance() {
    static QKPushManager* instance = new QKPushManager();
    return *instance;
}

// options_ starts with an empty object and is only ever replaced by another new one, so
// pushNotificationOptions() never returns null.
QKPushManager::QKPushManager() : options_(std::make_shared<QKPushNotificationOptions>()) {}

QKPushNotificationOptionsPtr QKPushManager::pushNotificationOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

std::vector<std::string> QKPushManager::ignoredGroupIds() const {
    std::lock_guard lock(mutex_);
    return ignoredGroupIds_;
}

void QKPushManager::setIgnoredGroupIds(std::vector<std::string> groupIds) {
    std::lock_guard lock(mutex_);
    ignoredGroupIds_ = std::move(groupIds);
}

std::string QKPushManager::deviceToken() const {
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

void QKPushManager::setDeviceToken(std::string token) {
    std::lock_guard lock(mutex_);
    deviceToken_ = std::move(token);
}

bool QKPushManager::bindDeviceToken(QKErrorPtr* error) {
    auto account = accountOrError(error);
    if (!account) return false;
    // Works on a copy, so a setDeviceToken() from another thread does not alter the request under
    // way.
    auto token = deviceToken();
    // Having no token counts as success, and no request is sent.
    if (token.empty()) {
        QKSetError(error, nullptr);
        return true;
    }
    platform::Json body = {{"device_token", token},
                           {"cert_name", QKConfigManager::shareManager().sdkConfig().apnsCertName}};
    QKErrorPtr failure;
    auto answer = XDHttpManager::shareManager().httpWithApiAfterAppkey(
        "users/" + platform::percentEncode(*account) + "/devices", XDHttpMethodPOST, {}, body, -1, 3, &failure);
    if (!answer) {
        QKLOG_WARN(kClass, "bindDeviceToken", "error:" + std::to_string(failure->errorCode()));
        QKSetError(error, failure);
        return false;
    }
    QKSetError(error, nullptr);
    return true;
}

bool QKPushManager::unbindDeviceToken(QKErrorPtr* error) {
    auto account = accountOrError(error);
    if (!account) return false;
    auto token = deviceToken();
    if (token.empty()) {
        QKSetError(error, nullptr);
        return true;
    }
    QKErrorPtr failure;
    auto answer = XDHttpManager::shareManager().httpWithApiAfterAppkey(
        "users/" + platform::percentEncode(*account) + "/devices/" + platform::percentEncode(token), XDHttpMethodDELETE,
        {}, nullptr, -1, 3, &failure);
    // A token the server no longer knows is unbound all the same.
    if (!answer && failure->errorCode() != QKErrorNotFound) {
        QKLOG_WARN(kClass, "unbindDeviceToken", "error:" + std::to_string(failure->errorCode()));
        QKSetError(error, failure);
        return false;
    }
    QKSetError(error, nullptr);
    return true;
}

QKPushNotificationOptionsPtr QKPushManager::updatePushOptions(const QKPushNotificationOptions& options,
                                                              QKErrorPtr* error) {
    auto account = accountOrError(error);
    if (!account) return nullptr;
    // Checked before sending, so bad hours leave both the server's record and the current options
    // as they were.
    if (!options.hasValidHours()) {
        QKSetError(error, QKError::errorWithCode(QKErrorFailure));
        return nullptr;
    }
    QKErrorPtr failure;
    auto answer = XDHttpManager::shareManager().httpWithApiAfterAppkey(
        "users/" + platform::percentEncode(*account), XDHttpMethodPUT, {}, options.updateBody(), -1, 3, &failure);
    if (!answer) {
        QKSetError(error, failure);
        return nullptr;
    }
    // Starts from an empty object rather than the old options, so a field that the server's record
    // lacks ends up unset instead of keeping a stale value.
    auto updated = std::make_shared<QKPushNotificationOptions>();
    if (const auto* record = QKPushNotificationOptions::userRecordOf(*answer)) updated->applyUserRecord(*record);
    {
        std::lock_guard lock(mutex_);
        // Swaps the pointer instead of editing the object, so anyone still holding the earlier
        // options keeps them unchanged.
        options_ = updated;
    }
    QKSetError(error, nullptr);
    return updated;
}

std::vector<std::string> QKPushManager::readIgnored(const platform::Json& record) const {
    std::vector<std::string> ids;
    // A record without the array gives an empty list, and entries that yield no string are
    // skipped.
    if (const auto* groups = pj::array(record, "ignored_groups")) {
        for (const auto& group : *groups) {
            if (auto id = pj::asString(group)) ids.push_back(*id);
        }
    }
    return ids;
}

bool QKPushManager::fetchPushOptionsFromServer(QKErrorPtr* error) {
    auto account = accountOrError(error);
    if (!account) return false;
    QKErrorPtr failure;
    auto answer = XDHttpManager::shareManager().httpWithApiAfterAppkey(
        "users/" + platform::percentEncode(*account), XDHttpMethodGET, {}, nullptr, -1, 3, &failure);
    if (!answer) {
        QKSetError(error, failure);
        return false;
    }
    auto options = std::make_shared<QKPushNotificationOptions>();
    std::vector<std::string> ignored;
    if (const auto* record = QKPushNotificationOptions::userRecordOf(*answer)) {
        options->applyUserRecord(*record);
        ignored = readIgnored(*record);
    }
    // Options and groups are replaced together under one lock. A failed request has returned by
    // now, so it leaves both untouched.
    std::lock_guard lock(mutex_);
    options_ = options;
    ignoredGroupIds_ = std::move(ignored);
    QKSetError(error, nullptr);
    return true;
}

std::vector<std::string> QKPushManager::ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                                                    QKErrorPtr* error) {
    auto account = accountOrError(error);
    // The early returns hand back the current list, not an empty one, so a caller has to look at
    // the error to learn that nothing changed.
    if (!account) return ignoredGroupIds();
    if (groupId.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorGroupInvalidIDNULL));
        return ignoredGroupIds();
    }
    QKErrorPtr failure;
    auto answer = XDHttpManager::shareManager().httpWithApiAfterAppkey(
        "users/" + platform::percentEncode(*account) + "/push_groups/" + platform::percentEncode(groupId),
        XDHttpMethodPUT, {}, platform::Json{{"ignore", ignore}}, -1, 3, &failure);
    if (!answer) {
        QKSetError(error, failure);
        return ignoredGroupIds();
    }
    // Held to the end of the method. That is why the last line returns the member directly:
    // ignoredGroupIds() would lock the same mutex a second time.
    std::lock_guard lock(mutex_);
    // The server's list wins when the answer has one. The array is tested for here because
    // readIgnored() returns an empty list when it is missing, which would wipe the known ids.
    if (const auto* record = QKPushNotificationOptions::userRecordOf(*answer); record && pj::array(*record, "ignored_groups")) {
        ignoredGroupIds_ = readIgnored(*record);
    } else {
        // Removing first keeps the id from appearing twice. With g1 and g2 in the list, ignoring
        // g1 again gives g2, g1, and switching it back on leaves g2.
        std::erase(ignoredGroupIds_, groupId);
        if (ignore) ignoredGroupIds_.push_back(groupId);
    }
    QKSetError(error, nullptr);
    return ignoredGroupIds_;
}

void QKPushManager::clear() {
    std::lock_guard lock(mutex_);
    // A new object again, so options handed out earlier keep their values after log-off.
    options_ = std::make_shared<QKPushNotificationOptions>();
    ignoredGroupIds_.clear();
}
