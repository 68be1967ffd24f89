/*
 * Keeps the registration's configuration and the login values in memory behind one mutex and hands
 * out copies of them. A token fetch works on such a copy, talks to the server without the lock and
 * stores the result through setAccessToken, from which restToken builds its answer. Roster
 * versions go to the settings file instead, under a key per account. The mutex is not recursive,
 * so a method that holds it must not call another one that locks it.
 */
#include "Utility/DNS/QKConfigManager.h"

#include <algorithm>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Utility/DNS/QKSDKSettingsFile.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;

QKConfigManager& QKConfigManager::shareManager() {
    // Created once on first use and never deleted, so code that runs during process exit can still
    // reach it.
    static QKConfigManager* instance = new QKConfigManager();
    return *instance;
}

QKSDKConfigModel QKConfigManager::sdkConfig() const {
    std::lock_guard lock(mutex_);
    return config_;
}

void QKConfigManager::setSdkConfig(QKSDKConfigModel model) {
    std::lock_guard lock(mutex_);
    config_ = std::move(model);
}

std::string QKConfigManager::appkey() const {
    std::lock_guard lock(mutex_);
    return config_.appKey;
}

std::string QKConfigManager::urlAppkey() const {
    // appkey() locks and returns a copy, so the replacement needs no lock: "org#app" becomes
    // "org/app".
    auto key = appkey();
    std::replace(key.begin(), key.end(), '#', '/');
    return key;
}

std::string QKConfigManager::loginAccount() const {
    std::lock_guard lock(mutex_);
    return pj::string(loginInfo_, "username").value_or("");
}

platform::Json QKConfigManager::loginInfo() const {
    std::lock_guard lock(mutex_);
    return loginInfo_;
}

void QKConfigManager::setLoginInfo(const std::string& username, const std::string& password) {
    std::lock_guard lock(mutex_);
    // The old secrets must be read before loginInfo_ is replaced below, because the log needs
    // their text to forget them.
    if (auto old = pj::string(loginInfo_, "password")) QKLog::forgetSecret(*old);
    if (auto old = pj::string(loginInfo_, "token")) QKLog::forgetSecret(*old);
    // Registered after the old one is forgotten, so setting the same password again leaves it
    // registered.
    QKLog::registerSecret(password);
    // A fresh object also drops the token and the stream values of the previous login.
    loginInfo_ = platform::Json::object();
    loginInfo_["username"] = username;
    loginInfo_["password"] = password;
}

void QKConfigManager::setLoginInfoValue(const std::string& key, const platform::Json& value) {
    std::lock_guard lock(mutex_);
    // Nothing is registered with the log here; the password and the token have setters of their
    // own for that.
    loginInfo_[key] = value;
}

void QKConfigManager::setAccessToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    if (auto old = pj::string(loginInfo_, "token")) QKLog::forgetSecret(*old);
    QKLog::registerSecret(token);
    loginInfo_["token"] = token;
}

void QKConfigManager::clearLoginInfo() {
    std::lock_guard lock(mutex_);
    if (auto old = pj::string(loginInfo_, "password")) QKLog::forgetSecret(*old);
    if (auto old = pj::string(loginInfo_, "token")) QKLog::forgetSecret(*old);
    loginInfo_ = platform::Json::object();
}

std::string QKConfigManager::restToken() const {
    std::lock_guard lock(mutex_);
    auto token = pj::string(loginInfo_, "token");
    return token && !token->empty() ? "Bearer " + *token : std::string();
}

std::string QKConfigManager::rosterVersion() const {
    // loginAccount() has released the lock again by the time the settings file is used, so file
    // access does not hold up other callers.
    auto account = loginAccount();
    if (account.empty()) return {};
    return settings()->stringValue("RosterVersion_" + account).value_or("");
}

void QKConfigManager::setRosterVersion(const std::optional<std::string>& version) {
    auto account = loginAccount();
    if (account.empty()) return;
    // No version is stored as "", which rosterVersion() answers for a missing entry as well.
    settings()->setValue("RosterVersion_" + account, version.value_or(""));
}

std::string QKConfigManager::payloadKey() const {
    return platform::DeploymentSettings::requireString("chat.payloadKey");
}

std::shared_ptr<QKSDKSettingsFile> QKConfigManager::settings() const {
    return settings_.get(
        [this] { return std::make_shared<QKSDKSettingsFile>(QKSDKSettingsFile::defaultPath(), payloadKey()); });
}

bool QKConfigManager::fetchTokenFromServerWithError(QKErrorPtr* error) {
    // Works on a copy, because the request below blocks and must not hold mutex_.
    auto info = loginInfo();
    auto username = pj::string(info, "username").value_or("");
    auto password = pj::string(info, "password").value_or("");
    if (username.empty() || password.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin));
        return false;
    }
    platform::Json body = {{"grant_type", "password"}, {"username", username}, {"password", password}};
    QKErrorPtr failure;
    auto answer = XDHttpManager::shareManager().requestToken(body, &failure);
    if (!answer) {
        QKSetError(error, failure);
        return false;
    }
    // An answer without a usable token is an error of its own, and the token held so far stays in
    // place.
    auto token = pj::string(*answer, "access_token");
    if (!token || token->empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorInvalidTokenNULL));
        return false;
    }
    setAccessToken(*token);
    QKSetError(error, nullptr);
    return true;
}

void QKConfigManager::resetForTesting() {
    std::lock_guard lock(mutex_);
    config_ = {};
    loginInfo_ = platform::Json::object();
    settings_.reset();
}
