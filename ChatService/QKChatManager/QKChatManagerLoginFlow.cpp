// Login-flow category: login with its stages, log-off, automatic login and the stream's
// connection events.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/Base/QKAsync.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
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

// Whole seconds, never below one: the fraction is cut off before the minimum applies, so 2.9 gives
// 2, and 0.5 gives 0, which becomes 1. Without a setting the wait is 20 seconds.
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

// The three database hooks fall back to the defaults when left empty, so a caller may replace just
// one of them. This also keeps the stored openDatabase non-empty, which loginHooks() takes as the
// sign that hooks were set. The remaining hooks may stay empty, and their callers test for that.
void QKChatManager::setLoginHooks(LoginHooks hooks, QKLibraryKey) {
    auto defaults = defaultHooks();
    if (!hooks.openDatabase) hooks.openDatabase = defaults.openDatabase;
    if (!hooks.closeDatabase) hooks.closeDatabase = defaults.closeDatabase;
    if (!hooks.importLegacyData) hooks.importLegacyData = defaults.importLegacyData;
    std::lock_guard lock(mutex_);
    loginHooks_ = std::move(hooks);
}

// Hands out a copy, so hooks run without mutex_ held and may themselves lead back to this method.
// While the stored openDatabase is empty, the defaults are built afresh for each call.
QKChatManager::LoginHooks QKChatManager::loginHooks() const {
    {
        std::lock_guard lock(mutex_);
        if (loginHooks_.openDatabase) return loginHooks_;
    }
    return defaultHooks();
}

void QKChatManager::moveLoginState(QKLoginState state) {
    setLoginState(state, qkLibraryKey());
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
    // Compared in lowercase, so "Alice" succeeds at once, without a token request, while "alice"
    // is logged in. Another account falls through to beginLogin, which refuses it because the
    // state is not QKLoginStateNotLoggedIn.
    if (isLoggedIn() && config.loginAccount() == account) {
        QKSetError(error, nullptr);
        return loginInfo();
    }
    if (!beginLogin()) {
        QKSetError(error, QKError::errorWithCode(QKErrorTooManyOperations));
        return nullptr;
    }
    hasFetchedMyGroupsFromServer_ = false;
    moveLoginState(QKLoginStateFetchingToken);
    // The order matters: fetchLoginToken stores the login account, which the import and load steps
    // of openAccountData read back, and the stream connects only when the account's data is open.
    // The first failure skips the remaining stages, and abandonLogin undoes what was done.
    QKErrorPtr failure = fetchLoginToken(account, password);
    if (!failure) {
        moveLoginState(QKLoginStateOpeningDatabase);
        failure = openAccountData(account);
    }
    if (!failure) failure = connectSession(account, password, StageReporting::moveLoginState);
    if (failure) {
        abandonLogin(failure);
        QKSetError(error, std::move(failure));
        return nullptr;
    }
    finishLogin(account, password);
    QKSetError(error, nullptr);
    return loginInfo();
}

// The exchange returns the former value, so of two simultaneous callers just one sees false and
// goes on. When the state then forbids a login, the flag is given back at once, since no login
// follows that would clear it. After success, finishLogin, abandonLogin or a log-off clears it.
bool QKChatManager::beginLogin() {
    // One login at a time, and none while logged in as someone else or logging off.
    if (loginUnderWay_.exchange(true)) return false;
    if (loginState() != QKLoginStateNotLoggedIn) {
        loginUnderWay_ = false;
        return false;
    }
    return true;
}

QKErrorPtr QKChatManager::fetchLoginToken(const std::string& account, const std::string& password) {
    auto& config = QKConfigManager::shareManager();
    // Stored before the fetch, which takes no credentials as arguments. openAccountData depends on
    // the account set here as well.
    config.setLoginInfo(account, password);
    QKErrorPtr failure;
    if (config.fetchTokenFromServerWithError(&failure)) return nullptr;
    QKLOG_INFO(kClass, "loginWithUsername", "token error:" + std::to_string(failure ? failure->errorCode() : 0));
    // A fetch that fails without giving an error counts as an unreachable server, so a null return
    // from this method means success alone.
    if (!failure || failure->errorCode() == QKErrorServerConnectionRefused) {
        return QKError::errorWithCode(QKErrorServerNotReachable);
    }
    return failure;
}

// Needs the login account in the configuration: the import and load steps look it up there and do
// nothing when it is empty. Their results are not passed on, so only a database that does not open
// fails this stage.
QKErrorPtr QKChatManager::openAccountData(const std::string& account) {
    auto hooks = loginHooks();
    if (!hooks.openDatabase(account)) return QKError::errorWithCode(QKErrorDatabaseOpenFailure);
    databaseOpen_ = true;
    dataLoaded_ = false;  // a newly opened database loads once
    importDataToNewDatabase();
    loadDataFromDatabase();
    return nullptr;
}

// Returns null once the stream is logged in; problems with push options or device binding do not
// fail the login. With keepLoginState the stages are not announced, and connectAutoLogin relies on
// that: it takes any state other than QKLoginStateCountedAsLoggedIn as the sign that its login has
// ended.
QKErrorPtr QKChatManager::connectSession(const std::string& account, const std::string& password,
                                         StageReporting reporting) {
    auto stage = [&](QKLoginState state) {
        if (reporting == StageReporting::moveLoginState) moveLoginState(state);
    };
    stage(QKLoginStateFetchingIgnoredGroups);
    QKErrorPtr pushFailure;
    if (!QKPushManager::sharedInstance().fetchPushOptionsFromServer(&pushFailure) && pushFailure) {
        // The push options are not needed to chat: the login goes on with the defaults.
        QKLOG_WARN(kClass, "loginWithUsername", "push options error:" + std::to_string(pushFailure->errorCode()));
    }

    stage(QKLoginStateConnecting);
    auto connection = streamConnection();
    // Having no connection object counts as an unreachable server, which isTransient accepts, so
    // an automatic login tries again later.
    QKErrorPtr streamFailure = connection ? connection->login(account, password)
                                          : QKError::errorWithCode(QKErrorServerNotReachable);
    if (streamFailure) {
        QKLOG_INFO(kClass, "loginWithUsername", "stream error:" + std::to_string(streamFailure->errorCode()));
        return streamFailure;
    }

    stage(QKLoginStateBindingDevice);
    QKErrorPtr bindFailure;
    QKPushManager::sharedInstance().bindDeviceToken(&bindFailure);
    delegates_.invoke(&QKChatManagerPushNotificationDelegate::didBindDeviceWithError, bindFailure);
    return nullptr;
}

void QKChatManager::finishLogin(const std::string& account, const std::string& password) {
    auto settings = QKConfigManager::shareManager().settings();
    // The account name and the stored password are the pair that autoLogin looks up. Failing to
    // store the password is just logged, as the present login is complete without it.
    settings->setValue(kLastLoginAccount, account);
    if (auto stored = platform::SecureStore::standard()->setValue(platform::Json(password), passwordKey(account))) {
        QKLOG_WARN(kClass, "loginWithUsername", "cannot keep the login for the automatic login: " + stored.message());
    }
    moveLoginState(QKLoginStateLoggedIn);
    loginUnderWay_ = false;
    callIf(loginHooks().didFinishLogin);
    callIf(loginHooks().leaveAllJoinedChatrooms);
    QKLOG_INFO(kClass, "loginWithUsername", "logged in: " + account);
}

void QKChatManager::abandonLogin(const QKErrorPtr& failure) {
    QKLOG_INFO(kClass, "loginWithUsername", "login abandoned, error:" + std::to_string(failure->errorCode()));
    // The exchange lets the clean-up run once and skips it for a login that failed before its
    // database opened, for example on the token. Memory is cleared before the database closes, the
    // same order as in the log-off.
    if (databaseOpen_.exchange(false)) {
        clearMemoryInfo();
        callIf(loginHooks().closeDatabase);
    }
    QKPushManager::sharedInstance().clear();
    QKConfigManager::shareManager().clearLoginInfo();
    moveLoginState(QKLoginStateNotLoggedIn);
    // Cleared last, so a new login can begin only after the old account's data and credentials
    // have been cleared.
    loginUnderWay_ = false;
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
    // Both login paths reset the groups flag before the database opens, so the import they trigger
    // asks for legacy groups to be imported. If the flag is set by the time of a later call, they
    // are discarded instead.
    if (hooks.importLegacyData) hooks.importLegacyData(account, hasFetchedMyGroupsFromServer_.load());
    return nullptr;
}

// The flag is set before the loadData hook runs, so a second request, even one that arrives during
// the load, returns null at once. openAccountData and clearMemoryInfo reset it.
QKErrorPtr QKChatManager::loadDataFromDatabase() {
    auto account = QKConfigManager::shareManager().loginAccount();
    if (account.empty()) return QKError::errorWithCode(QKErrorNotLogin);
    // Once per login: the application asks again when an automatic login is about to complete.
    if (dataLoaded_.exchange(true)) return nullptr;
    auto hooks = loginHooks();
    if (hooks.loadData) hooks.loadData(account);
    return nullptr;
}

void QKChatManager::clearMemoryInfo() {
    auto hooks = loginHooks();
    callIf(hooks.clearMemoryInfo);
    hasFetchedMyGroupsFromServer_ = false;
    dataLoaded_ = false;
}

// The checks and the unbinding can still refuse and leave the user logged in. After that the local
// clean-up runs whatever the server answers: a time-out returns QKErrorServerTimeout together with
// the login information, and the user is logged off all the same.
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
    // Two log-offs may both pass the checks above; the exchange lets one through and the other
    // gets QKErrorTooManyOperations. It also fails if the state moved on in between, for instance
    // when finishLogin turned an offline login into a full one.
    if (!loginState_.compare_exchange_strong(expected, QKLoginStateLoggingOff)) {
        QKSetError(error, QKError::errorWithCode(QKErrorTooManyOperations));
        return nullptr;
    }
    // The state has this value already; the call is needed for the loginStateChanged hook, which
    // the exchange bypasses.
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
        // Shared ownership, because the callback may arrive after the wait has timed out and this
        // method has returned; it then still finds a live mutex.
        auto answer = std::make_shared<Answer>();
        connection->logoff([answer](const QKErrorPtr&) {
            std::lock_guard lock(answer->mutex);
            answer->answered = true;
            answer->condition.notify_all();
        });
        auto& clock = platform::Clock::shared();
        std::unique_lock lock(answer->mutex);
        // The predicate covers an answer that comes before the wait begins, when the notification
        // would go unheard, and wake-ups without an answer.
        bool answered = clock.waitUntil(answer->condition, lock, clock.now() + platform::seconds(logoffWaitSeconds()),
                                        [&] { return answer->answered; });
        // Released before disconnect(): should that answer the pending log-off on this thread, the
        // callback needs the same mutex.
        lock.unlock();
        if (!answered) {
            outcome = QKError::errorWithCode(QKErrorServerTimeout);
            connection->disconnect();
        }
    }

    // Read now, because clearLoginInfo below would leave nothing to return.
    auto info = loginInfo();
    if (!account.empty()) {
        // For "alice" this sets AutoLogin_alice to false. The last login account stays recorded,
        // but with its password removed autoLogin is refused.
        config.settings()->setValue(kAutoLoginPrefix + account, false);
        platform::SecureStore::standard()->removeValueForKey(passwordKey(account));
    }
    ++autoLoginGeneration_;  // a background connection of an automatic login ends here
    clearMemoryInfo();
    QKPushManager::sharedInstance().clear();
    callIf(hooks.closeDatabase);
    databaseOpen_ = false;
    config.clearLoginInfo();
    moveLoginState(QKLoginStateNotLoggedIn);
    loginUnderWay_ = false;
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

void QKChatManager::asyncAutoLogin() { QKRunInBackground([this] { autoLogin(); }); }

// The stored account is used at once, offline (state 8, "counted as logged in"): its database
// opens and its conversations load, and willAutoLoginWithInfo goes out; the server side follows
// in the background, again after `chat.waits.autoLoginRetrySeconds` for as long as the service
// cannot be reached, and didAutoLoginWithInfo reports its end. Refused credentials end the
// login (didAutoLoginWithInfo with the error).
void QKChatManager::autoLogin() {
    auto account = QKConfigManager::shareManager().settings()->stringValue(kLastLoginAccount).value_or("");
    auto password = account.empty() ? std::nullopt : platform::SecureStore::standard()->stringForKey(passwordKey(account));
    // Sends both events, so a listener that waits for didAutoLoginWithInfo after
    // willAutoLoginWithInfo gets its end in the refused cases too.
    auto refuse = [this](QKErrorPtr error) {
        delegates_.invoke(&QKChatManagerLoginDelegate::willAutoLoginWithInfo, platform::Json(), error);
        delegates_.invoke(&QKChatManagerLoginDelegate::didAutoLoginWithInfo, platform::Json(), error);
    };
    if (!password || password->empty()) return refuse(QKError::errorWithCode(QKErrorServerAuthenticationFailure));
    if (!beginLogin()) return refuse(QKError::errorWithCode(QKErrorTooManyOperations));
    hasFetchedMyGroupsFromServer_ = false;
    // Set here because openAccountData needs the account, and fetchLoginToken, which stores it in
    // an ordinary login, runs only later on this path.
    QKConfigManager::shareManager().setLoginInfo(account, *password);
    if (auto failure = openAccountData(account)) {
        abandonLogin(failure);
        return refuse(failure);
    }
    // Gives this automatic login a number of its own. A log-off or a newer automatic login raises
    // the counter, so a retry still waiting with the old number ends at its next check.
    const auto generation = ++autoLoginGeneration_;
    // loginUnderWay_ stays set while the account is used offline; finishLogin, abandonLogin or the
    // log-off clears it.
    moveLoginState(QKLoginStateCountedAsLoggedIn);
    delegates_.invoke(&QKChatManagerLoginDelegate::willAutoLoginWithInfo, platform::Json{{"username", account}},
                      QKErrorPtr());
    connectAutoLogin(account, *password, generation);
}

namespace {
// Failures that say nothing about the account: the service or the network is away for now.
bool isTransient(const QKErrorPtr& error) {
    switch (error->errorCode()) {
        case QKErrorServerNotReachable:
        case QKErrorServerTimeout:
        case QKErrorNetworkNotConnected:
        case QKErrorServerConnectionRefused:
            return true;
        default:
            // Codes 500 to 599 count as passing trouble too, so 503 leads to another attempt.
            return error->errorCode() >= 500 && error->errorCode() < 600;
    }
}

platform::Clock::Duration autoLoginRetryDelay() {
    auto seconds = platform::DeploymentSettings::number("chat.waits.autoLoginRetrySeconds").value_or(10.0);
    // The floor of 0.1 seconds keeps a setting of zero or below from turning the retries into a
    // busy loop. Fractions are not cut to whole seconds here, unlike in logoffWaitSeconds.
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(std::max(0.1, seconds)));
}
}  // namespace

void QKChatManager::connectAutoLogin(const std::string& account, const std::string& password,
                                     std::uint64_t generation) {
    // Both tests are needed. The state changes at the start of a log-off, while the number is
    // raised only near its end; the number in turn tells this login from a later automatic one
    // that is in the same offline state.
    auto current = [&] { return autoLoginGeneration_ == generation && loginState() == QKLoginStateCountedAsLoggedIn; };
    if (!current()) return;
    QKErrorPtr failure = QKDeviceManager::sharedInstance().isNetworkReachable()
                             ? fetchLoginToken(account, password)
                             : QKError::errorWithCode(QKErrorNetworkNotConnected);
    if (!failure) failure = connectSession(account, password, StageReporting::keepLoginState);
    if (!current()) {
        // Logged off meanwhile: what this attempt opened is not wanted any more.
        if (!failure) {
            if (auto connection = streamConnection()) connection->disconnect();
        }
        return;
    }
    if (!failure) {
        finishLogin(account, password);
        delegates_.invoke(&QKChatManagerLoginDelegate::didAutoLoginWithInfo, loginInfo(), QKErrorPtr());
        return;
    }
    if (isTransient(failure)) {
        QKLOG_INFO(kClass, "autoLogin", "offline, trying again later; error:" + std::to_string(failure->errorCode()));
        // Captured by value, as the retry runs after this call has returned. The generation stays
        // the same, so the first check of the next attempt drops it if the user has logged off.
        // The database stays open between attempts.
        platform::DispatchQueue::global()->after(autoLoginRetryDelay(), [this, account, password, generation] {
            connectAutoLogin(account, password, generation);
        });
        return;
    }
    abandonLogin(failure);
    delegates_.invoke(&QKChatManagerLoginDelegate::didAutoLoginWithInfo, platform::Json(), failure);
}

std::function<void()> QKChatManager::autoLoginStarter(QKLibraryKey) {
    return [] { QKChatManager::sharedInstance()->asyncAutoLogin(); };
}

void QKChatManager::installAutoLoginStarter(QKLibraryKey key) {
    Quorvix::sharedInstance()->setAutoLoginStarter(autoLoginStarter(key), key);
}

// The stream's events are handed to chatQueue_, so the stream does not wait here for the listeners
// to finish.
void QKChatManager::xmppWillReconnect(QKLibraryKey) {
    chatQueue_->async([this] { delegates_.invoke(&QKChatManagerLoginDelegate::willAutoReconnect); });
}

void QKChatManager::xmppDidReconnect(QKLibraryKey) {
    chatQueue_->async([this] {
        // The hook is called before the listeners hear of the success. A null error marks that
        // success; xmppDidFailToReconnect sends the same event with its error and leaves the hook
        // out.
        callIf(loginHooks().handleReconnect);
        delegates_.invoke(&QKChatManagerLoginDelegate::didAutoReconnectFinishedWithError, QKErrorPtr());
    });
}

void QKChatManager::xmppDidFailToReconnect(const QKErrorPtr& error, QKLibraryKey) {
    chatQueue_->async([this, error] {
        delegates_.invoke(&QKChatManagerLoginDelegate::didAutoReconnectFinishedWithError, error);
    });
}

void QKChatManager::xmppDidLoginFromOtherDevice(QKLibraryKey) {
    chatQueue_->async([this] { delegates_.invoke(&QKChatManagerLoginDelegate::didLoginFromOtherDevice); });
}

void QKChatManager::xmppDidRemoveFromServer(QKLibraryKey) {
    chatQueue_->async([this] { delegates_.invoke(&QKChatManagerLoginDelegate::didRemovedFromServer); });
}
