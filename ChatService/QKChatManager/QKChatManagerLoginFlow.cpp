// Login-flow category: login with its stages, log-off, automatic login and the stream's
// connection events.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/types/QKAsync.h"
#include "ChatService/QKChatManager/internal/QKStreamConnection.h"
#include "ChatService/QKDeviceManager.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "ChatService/Quorvix.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/SecureStore.h"
#include "Platform/Core/Text.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/QKSDKSettingsFile.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/database/DXLegacyStore.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;

namespace {
constexpr const char* kClass = "QKChatManager";
constexpr const char* kAutoLoginPrefix = "AutoLogin_";
constexpr const char* kLastLoginAccount = "LastLoginAccount";

// The password kept for the automatic login lives in the secure store only.
std::string passwordKey(const std::string& account) { return "chat.loginPassword." + account; }

std::int64_t logoffWaitSeconds() {
    auto seconds = platform::DeploymentSettings::number("chat.waits.logoffSeconds").value_or(20.0);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds));
}

QKChatManager::LoginHooks defaultHooks() {
    QKChatManager::LoginHooks hooks;
    hooks.openDatabase = [](const std::string& account) {
        std::string reason;
        bool opened = DXDBManager::sharedInstance().openDatabaseForAccount(account, {}, &reason);
        if (!opened) QKLOG_ERROR(kClass, "openDatabase", "failed: " + reason);
        return opened;
    };
    hooks.closeDatabase = [] { DXDBManager::sharedInstance().closeDatabase(); };
    hooks.importLegacyData = [](const std::string& account, bool discardGroups) {
        DXNoLegacyStore none;
        DXDBManager::sharedInstance().importDataToNewDatabase(
            account, none, discardGroups ? DXLegacyGroups::discard : DXLegacyGroups::import);
    };
    return hooks;
}

void callIf(const std::function<void()>& hook) {
    if (hook) hook();
}
}  // namespace

void QKChatManager::setLoginHooks(LoginHooks hooks) {
    auto defaults = defaultHooks();
    if (!hooks.openDatabase) hooks.openDatabase = defaults.openDatabase;
    if (!hooks.closeDatabase) hooks.closeDatabase = defaults.closeDatabase;
    if (!hooks.importLegacyData) hooks.importLegacyData = defaults.importLegacyData;
    std::lock_guard lock(mutex_);
    loginHooks_ = std::move(hooks);
}

QKChatManager::LoginHooks QKChatManager::loginHooks() const {
    {
        std::lock_guard lock(mutex_);
        if (loginHooks_.openDatabase) return loginHooks_;
    }
    return defaultHooks();
}

void QKChatManager::moveLoginState(QKLoginState state) {
    setLoginState(state);
    auto hooks = loginHooks();
    if (hooks.loginStateChanged) hooks.loginStateChanged(state);
}

platform::Json QKChatManager::loginWithUsername(const std::string& username, const std::string& password,
                                                QKErrorPtr* error) {
    if (username.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorInvalidUsernameNULL));
        return nullptr;
    }
    if (password.empty()) {
        QKSetError(error, QKError::errorWithCode(QKErrorInvalidPasswordNULL));
        return nullptr;
    }
    if (!QKDeviceManager::sharedInstance().isNetworkReachable()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNetworkNotConnected));
        return nullptr;
    }
    auto account = platform::lowercased(username);
    auto& config = QKConfigManager::shareManager();
    if (isLoggedIn() && config.loginAccount() == account) {
        QKSetError(error, nullptr);
        return loginInfo();
    }
    // One login at a time, and none while logged in as someone else or logging off.
    if (loginUnderWay_.exchange(true)) {
        QKSetError(error, QKError::errorWithCode(QKErrorTooManyOperations));
        return nullptr;
    }
    if (loginState() != QKLoginStateNotLoggedIn) {
        loginUnderWay_ = false;
        QKSetError(error, QKError::errorWithCode(QKErrorTooManyOperations));
        return nullptr;
    }
    hasFetchedMyGroupsFromServer_ = false;
    auto hooks = loginHooks();
    bool databaseOpen = false;
    auto fail = [&](QKErrorPtr failure, const char* stage) -> platform::Json {
        QKLOG_INFO(kClass, "loginWithUsername", std::string(stage) + " error:" + std::to_string(failure->errorCode()));
        if (databaseOpen) callIf(hooks.closeDatabase);
        QKPushManager::sharedInstance().clear();
        config.clearLoginInfo();
        moveLoginState(QKLoginStateNotLoggedIn);
        loginUnderWay_ = false;
        QKSetError(error, std::move(failure));
        return nullptr;
    };

    moveLoginState(QKLoginStateFetchingToken);
    config.setLoginInfo(account, password);
    QKErrorPtr failure;
    if (!config.fetchTokenFromServerWithError(&failure)) {
        if (!failure) failure = QKError::errorWithCode(QKErrorServerNotReachable);
        if (failure->errorCode() == QKErrorServerConnectionRefused) failure = QKError::errorWithCode(QKErrorServerNotReachable);
        return fail(failure, "token");
    }

    moveLoginState(QKLoginStateOpeningDatabase);
    if (!hooks.openDatabase(account)) return fail(QKError::errorWithCode(QKErrorDatabaseOpenFailure), "database");
    databaseOpen = true;
    importDataToNewDatabase();
    loadDataFromDatabase();

    moveLoginState(QKLoginStateFetchingIgnoredGroups);
    QKErrorPtr pushFailure;
    if (!QKPushManager::sharedInstance().fetchPushOptionsFromServer(&pushFailure) && pushFailure) {
        // The push options are not needed to chat: the login goes on with the defaults.
        QKLOG_WARN(kClass, "loginWithUsername", "push options error:" + std::to_string(pushFailure->errorCode()));
    }

    moveLoginState(QKLoginStateConnecting);
    auto connection = streamConnection();
    QKErrorPtr streamFailure = connection ? connection->login(account, password)
                                          : QKError::errorWithCode(QKErrorServerNotReachable);
    if (streamFailure) return fail(streamFailure, "stream");

    moveLoginState(QKLoginStateBindingDevice);
    QKErrorPtr bindFailure;
    QKPushManager::sharedInstance().bindDeviceToken(&bindFailure);
    delegates_.invoke(&QKChatManagerPushNotificationDelegate::didBindDeviceWithError, bindFailure);

    auto settings = config.settings();
    settings->setValue(kLastLoginAccount, account);
    if (auto stored = platform::SecureStore::standard()->setValue(platform::Json(password), passwordKey(account))) {
        QKLOG_WARN(kClass, "loginWithUsername", "cannot keep the login for the automatic login: " + stored.message());
    }
    moveLoginState(QKLoginStateLoggedIn);
    loginUnderWay_ = false;
    callIf(hooks.leaveAllJoinedChatrooms);
    QKLOG_INFO(kClass, "loginWithUsername", "logged in: " + account);
    QKSetError(error, nullptr);
    return loginInfo();
}

void QKChatManager::asyncLoginWithUsername(const std::string& username, const std::string& password) {
    QKRunInBackground([this, username, password] {
        QKErrorPtr error;
        auto info = loginWithUsername(username, password, &error);
        delegates_.invoke(&QKChatManagerLoginDelegate::didLoginWithInfo, info, error);
    });
}

void QKChatManager::asyncLoginWithUsername(const std::string& username, const std::string& password,
                                           LoginCompletion completion, QueuePtr queue) {
    QKRunInBackground([this, username, password, completion = std::move(completion), queue = QKCompletionQueue(queue)] {
        QKErrorPtr error;
        auto info = loginWithUsername(username, password, &error);
        if (completion) queue->async([=] { completion(info, error); });
    });
}

QKErrorPtr QKChatManager::importDataToNewDatabase() {
    auto account = QKConfigManager::shareManager().loginAccount();
    if (account.empty()) return QKError::errorWithCode(QKErrorNotLogin);
    auto hooks = loginHooks();
    if (hooks.importLegacyData) hooks.importLegacyData(account, hasFetchedMyGroupsFromServer_.load());
    return nullptr;
}

QKErrorPtr QKChatManager::loadDataFromDatabase() {
    auto account = QKConfigManager::shareManager().loginAccount();
    if (account.empty()) return QKError::errorWithCode(QKErrorNotLogin);
    auto hooks = loginHooks();
    if (hooks.loadData) hooks.loadData(account);
    return nullptr;
}

void QKChatManager::clearMemoryInfo() {
    auto hooks = loginHooks();
    callIf(hooks.clearMemoryInfo);
    hasFetchedMyGroupsFromServer_ = false;
}

platform::Json QKChatManager::logoffWithUnbindDeviceToken(bool unbindDeviceToken, QKErrorPtr* error) {
    auto previous = static_cast<QKLoginState>(loginState());
    if (previous == QKLoginStateLoggingOff) {
        QKSetError(error, QKError::errorWithCode(QKErrorTooManyOperations));
        return nullptr;
    }
    if (!isLoggedIn()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNotLogin));
        return nullptr;
    }
    if (unbindDeviceToken && !QKDeviceManager::sharedInstance().isNetworkReachable()) {
        QKSetError(error, QKError::errorWithCode(QKErrorNetworkNotConnected));
        return nullptr;
    }
    std::int64_t expected = previous;
    if (!loginState_.compare_exchange_strong(expected, QKLoginStateLoggingOff)) {
        QKSetError(error, QKError::errorWithCode(QKErrorTooManyOperations));
        return nullptr;
    }
    moveLoginState(QKLoginStateLoggingOff);
    auto& config = QKConfigManager::shareManager();
    auto account = config.loginAccount();
    if (unbindDeviceToken) {
        QKErrorPtr unbindFailure;
        if (!QKPushManager::sharedInstance().unbindDeviceToken(&unbindFailure)) {
            moveLoginState(previous);
            QKSetError(error, unbindFailure ? unbindFailure : QKError::errorWithCode(QKErrorFailure));
            return nullptr;
        }
    }
    auto hooks = loginHooks();
    callIf(hooks.leaveAllJoinedChatrooms);

    QKErrorPtr outcome;
    if (auto connection = streamConnection()) {
        struct Answer {
            std::mutex mutex;
            std::condition_variable condition;
            bool answered = false;
        };
        auto answer = std::make_shared<Answer>();
        connection->logoff([answer](const QKErrorPtr&) {
            std::lock_guard lock(answer->mutex);
            answer->answered = true;
            answer->condition.notify_all();
        });
        auto& clock = platform::Clock::shared();
        std::unique_lock lock(answer->mutex);
        bool answered = clock.waitUntil(answer->condition, lock, clock.now() + platform::seconds(logoffWaitSeconds()),
                                        [&] { return answer->answered; });
        lock.unlock();
        if (!answered) {
            outcome = QKError::errorWithCode(QKErrorServerTimeout);
            connection->disconnect();
        }
    }

    auto info = loginInfo();
    if (!account.empty()) {
        config.settings()->setValue(kAutoLoginPrefix + account, false);
        platform::SecureStore::standard()->removeValueForKey(passwordKey(account));
    }
    clearMemoryInfo();
    QKPushManager::sharedInstance().clear();
    callIf(hooks.closeDatabase);
    config.clearLoginInfo();
    moveLoginState(QKLoginStateNotLoggedIn);
    QKLOG_INFO(kClass, "logoffWithUnbindDeviceToken", outcome ? "logged off after a time-out" : "logged off");
    QKSetError(error, outcome);
    return info;
}

void QKChatManager::asyncLogoffWithUnbindDeviceToken(bool unbindDeviceToken) {
    QKRunInBackground([this, unbindDeviceToken] {
        QKErrorPtr error;
        logoffWithUnbindDeviceToken(unbindDeviceToken, &error);
        delegates_.invoke(&QKChatManagerLoginDelegate::didLogoffWithError, error);
    });
}

void QKChatManager::asyncLogoffWithUnbindDeviceToken(bool unbindDeviceToken, LoginCompletion completion,
                                                     QueuePtr queue) {
    QKRunInBackground([this, unbindDeviceToken, completion = std::move(completion), queue = QKCompletionQueue(queue)] {
        QKErrorPtr error;
        auto info = logoffWithUnbindDeviceToken(unbindDeviceToken, &error);
        if (completion) queue->async([=] { completion(info, error); });
    });
}

void QKChatManager::asyncAutoLogin() {
    QKRunInBackground([this] {
        auto account = QKConfigManager::shareManager().settings()->stringValue(kLastLoginAccount).value_or("");
        auto password = account.empty() ? std::nullopt : platform::SecureStore::standard()->stringForKey(passwordKey(account));
        QKErrorPtr error;
        platform::Json info;
        if (!password || password->empty()) {
            error = QKError::errorWithCode(QKErrorServerAuthenticationFailure);
        } else {
            info = loginWithUsername(account, *password, &error);
        }
        delegates_.invoke(&QKChatManagerLoginDelegate::willAutoLoginWithInfo, info, error);
        delegates_.invoke(&QKChatManagerLoginDelegate::didAutoLoginWithInfo, info, error);
    });
}

std::function<void()> QKChatManager::autoLoginStarter() {
    return [] { QKChatManager::sharedInstance()->asyncAutoLogin(); };
}

void QKChatManager::installAutoLoginStarter() { Quorvix::sharedInstance()->setAutoLoginStarter(autoLoginStarter()); }

void QKChatManager::xmppWillReconnect() {
    chatQueue_->async([this] { delegates_.invoke(&QKChatManagerLoginDelegate::willAutoReconnect); });
}

void QKChatManager::xmppDidReconnect() {
    chatQueue_->async([this] {
        callIf(loginHooks().handleReconnect);
        delegates_.invoke(&QKChatManagerLoginDelegate::didAutoReconnectFinishedWithError, QKErrorPtr());
    });
}

void QKChatManager::xmppDidFailToReconnect(const QKErrorPtr& error) {
    chatQueue_->async([this, error] {
        delegates_.invoke(&QKChatManagerLoginDelegate::didAutoReconnectFinishedWithError, error);
    });
}

void QKChatManager::xmppDidLoginFromOtherDevice() {
    chatQueue_->async([this] { delegates_.invoke(&QKChatManagerLoginDelegate::didLoginFromOtherDevice); });
}

void QKChatManager::xmppDidRemoveFromServer() {
    chatQueue_->async([this] { delegates_.invoke(&QKChatManagerLoginDelegate::didRemovedFromServer); });
}
