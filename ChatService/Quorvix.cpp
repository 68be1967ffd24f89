/*
 * Registers an app with the chat library and turns application events into work for the push,
 * device and chat managers. Both registrations check their input first, then copy the current
 * config, change the copy, store it and reset the host manager, so a refused call changes nothing.
 * Launch, push and foreground events then act on the login state and stream held by the chat
 * manager. The mutex guards the login starter, the background task fields and the foreground
 * counter, which are shared between event calls, the task's expiration block and the delayed
 * reconnect.
 */
#include "ChatService/Quorvix.h"

#include <algorithm>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManager/internal/QKStreamConnection.h"
#include "ChatService/QKDeviceManager.h"
#include "ChatService/QKPushManager/QKPushManager.h"
#include "Platform/Core/Bundle.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/QKHostManager.h"
#include "Utility/utils/QKLog.h"

namespace pj = platform::json;

namespace {
constexpr const char* kClass = "Quorvix";
constexpr const char* kVersion = "3.1.4";

double reconnectDelaySeconds() {
    return platform::DeploymentSettings::number("chat.waits.reconnectAfterForegroundSeconds").value_or(1.0);
}

// Domains and the host-list endpoint of the deployment.
void applyDeployment(QKSDKConfigModel& config) {
    // A setting that is absent leaves the value the config already holds, so the fallback is the
    // current config and not a constant.
    config.chatDomain = platform::DeploymentSettings::string("chat.chatDomain").value_or(config.chatDomain);
    config.groupDomain = platform::DeploymentSettings::string("chat.groupDomain").value_or(config.groupDomain);
    config.dnsUrl = platform::DeploymentSettings::string("chat.dnsUrl").value_or(config.dnsUrl);
}
}  // namespace

// The shared_ptr is allocated once and never deleted, so the object stays usable while other
// statics are destroyed at exit. Plain new is used because make_shared cannot reach the private
// constructor.
std::shared_ptr<Quorvix> Quorvix::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<Quorvix>* instance = nullptr;
    std::call_once(once, [] { instance = new std::shared_ptr<Quorvix>(new Quorvix()); });
    return *instance;
}

// Runs inside the call_once of sharedInstance(), so no manager may call Quorvix::sharedInstance()
// while it is being constructed: that nested call would wait for itself.
Quorvix::Quorvix() {
    QKDeviceManager::sharedInstance();
    QKPushManager::sharedInstance();
    QKChatManager::sharedInstance();
    setAutoLoginStarter(QKChatManager::autoLoginStarter(qkLibraryKey()), qkLibraryKey());
}

// Splits at the first '#', and both sides must be non-empty. For "org-1.a#app_2" the index is 7,
// giving "org-1.a" and "app_2". "org#" fails because 3 + 1 equals its size, and "org#app#x" fails
// because the second '#' stays in "app#x", where it is not an allowed character.
bool Quorvix::isValidAppKey(const std::string& appKey) {
    auto hash = appKey.find('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == appKey.size()) return false;
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    };
    auto organisation = appKey.substr(0, hash);
    auto application = appKey.substr(hash + 1);
    return std::all_of(organisation.begin(), organisation.end(), allowed) &&
           std::all_of(application.begin(), application.end(), allowed);
}

QKErrorPtr Quorvix::registerSDKWithAppKey(const std::string& appKey, const std::string& apnsCertName,
                                          const platform::Json& otherConfig) {
    if (!isValidAppKey(appKey)) {
        QKLOG_ERROR(kClass, "registerSDKWithAppKey", "error:malformed app key");
        return QKError::errorWithCode(QKErrorInvalidAppKey);
    }
    auto& manager = QKConfigManager::shareManager();
    QKSDKConfigModel config = manager.sdkConfig();
    config.appKey = appKey;
    config.apnsCertName = apnsCertName;
    // Undoes an earlier private registration, since the copied config may still carry that flag.
    config.isPrivateServer = false;
    config.enableConsoleLog = pj::boolean(otherConfig, QUORVIX_CONFIG_ENABLECONSOLELOGGER).value_or(false);
    applyDeployment(config);
    manager.setSdkConfig(config);
    // Comes after the config is stored; the other way round, a host lookup between the two calls
    // could still work from the old config.
    QKHostManager::shareManager().reset();
    QKLog::setConsoleEnabled(config.enableConsoleLog);
    QKLog::start();
    QKLOG_INFO(kClass, "registerSDKWithAppKey", "registered " + appKey + ", version " + kVersion);
    return nullptr;
}

QKErrorPtr Quorvix::registerPrivateServerWithParams(const platform::Json& params) {
    auto appKey = pj::string(params, QUORVIX_APPKEY).value_or("");
    // The key is judged before the addresses, so a call with both wrong reports the key error.
    if (!isValidAppKey(appKey)) return QKError::errorWithCode(QKErrorInvalidAppKey);
    auto apiAddress = pj::string(params, QUORVIX_API_ADDRESS).value_or("");
    auto imAddress = pj::string(params, QUORVIX_IM_ADDRESS).value_or("");
    if (apiAddress.empty() || imAddress.empty()) return QKError::errorWithCode(QKErrorIllegalURI);
    auto& manager = QKConfigManager::shareManager();
    QKSDKConfigModel config = manager.sdkConfig();
    config.appKey = appKey;
    config.apnsCertName = pj::string(params, QUORVIX_APNSCERTNAME).value_or("");
    config.isPrivateServer = true;
    config.privateRestAddress = apiAddress;
    config.privateImAddress = imAddress;
    // Missing values build on each other. With only the address "im" given, the port is 443, the
    // chat domain "im" and the group domain "conference.im". The chat domain must therefore be
    // settled before the group domain.
    config.privateImPort = static_cast<int>(pj::integer(params, QUORVIX_IM_PORT).value_or(443));
    config.chatDomain = pj::string(params, QUORVIX_CHAT_DOMAIN).value_or(imAddress);
    config.groupDomain = pj::string(params, QUORVIX_GROUP_DOMAIN).value_or("conference." + config.chatDomain);
    manager.setSdkConfig(config);
    QKHostManager::shareManager().reset();
    QKLog::start();
    QKLOG_INFO(kClass, "registerPrivateServerWithParams", "registered " + appKey + " on a private server");
    return nullptr;
}

std::shared_ptr<QKChatManager> Quorvix::chatManager() const { return QKChatManager::sharedInstance(); }
QKPushManager& Quorvix::pushManager() const { return QKPushManager::sharedInstance(); }
QKDeviceManager& Quorvix::deviceManager() const { return QKDeviceManager::sharedInstance(); }
std::string Quorvix::sdkVersion() const { return kVersion; }

// Replaces the previous starter; an empty function turns the automatic login off, because the
// launch code tests it before calling. The key argument is not read.
void Quorvix::setAutoLoginStarter(std::function<void()> starter, QKLibraryKey) {
    std::lock_guard lock(mutex_);
    autoLoginStarter_ = std::move(starter);
}

void Quorvix::didFinishLaunchingWithOptions(QKApplication*, const platform::Json&) {
    auto manager = chatManager();
    // Options are loaded before isAutoLoginEnabled() is asked below, so the answer can reflect
    // what was stored.
    manager->loadSDKOptionsFromDatabase();
    QKDeviceManager::sharedInstance().startMonitoring();
    std::function<void()> starter;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called after its release, so a starter may call
        // setAutoLoginStarter() without blocking on the mutex.
        starter = autoLoginStarter_;
    }
    if (manager->isAutoLoginEnabled() && starter) starter();
}

void Quorvix::didRegisterForRemoteNotificationsWithDeviceToken(QKApplication*, const std::string& deviceToken) {
    // The token is stored even when nobody is logged in; only the binding needs a login.
    QKPushManager::sharedInstance().setDeviceToken(deviceToken);
    auto manager = chatManager();
    if (manager->isLoggedIn()) manager->asyncBindDeviceToken();
}

void Quorvix::didFailToRegisterForRemoteNotificationsWithError(QKApplication*, const QKErrorPtr& error) {
    QKLOG_WARN(kClass, "didFailToRegisterForRemoteNotificationsWithError",
               "error:" + (error ? error->description() : std::string("unknown")));
    // Delegates get this fixed code whatever the platform reported; the original description, or
    // "unknown" for a null error, goes only to the log.
    auto failure = QKError::errorWithCode(QKErrorServerAPNSRegistrationFailure);
    chatManager()->delegates().invoke(&QKChatManagerPushNotificationDelegate::didBindDeviceWithError, failure);
}

void Quorvix::didReceiveRemoteNotification(QKApplication*, const platform::Json& userInfo) {
    chatManager()->delegates().invoke(&QKChatManagerPushNotificationDelegate::didReceiveRemoteNotification, userInfo);
}

void Quorvix::applicationDidEnterBackground(QKApplication* application) {
    if (application == nullptr) return;
    // Held across beginBackgroundTask() so that an expiration block on another thread waits until
    // backgroundTask_ has its id.
    std::lock_guard lock(mutex_);
    if (hasBackgroundTask_) return;
    backgroundApplication_ = application;
    hasBackgroundTask_ = true;
    backgroundTask_ = application->beginBackgroundTask([weak = std::weak_ptr<Quorvix>(sharedInstance())] {
        auto self = weak.lock();
        if (!self) return;
        QKLOG_INFO(kClass, "applicationDidEnterBackground", "background time is over; disconnecting");
        // Disconnects before taking the mutex, so the stream's own work does not run under it. The
        // task is ended last, since the process may be suspended after that.
        if (auto connection = self->chatManager()->streamConnection()) connection->disconnect();
        std::lock_guard lock(self->mutex_);
        if (self->hasBackgroundTask_ && self->backgroundApplication_ != nullptr) {
            self->backgroundApplication_->endBackgroundTask(self->backgroundTask_);
        }
        self->hasBackgroundTask_ = false;
    });
}

void Quorvix::applicationWillEnterForeground(QKApplication*) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (hasBackgroundTask_ && backgroundApplication_ != nullptr) backgroundApplication_->endBackgroundTask(backgroundTask_);
        // Clearing the flag under the same lock keeps a later expiration block from ending this
        // task a second time.
        hasBackgroundTask_ = false;
        // Counted even when logged out, so any return cancels a reconnect still waiting. Two
        // returns within the delay get, say, 1 and 2: the first block finds 2 and gives up, the
        // second reconnects.
        generation = ++foregroundGeneration_;
    }
    auto manager = chatManager();
    if (!manager->isLoggedIn()) return;
    manager->chatQueue()->after(platform::seconds(reconnectDelaySeconds()), [this, generation] {
        {
            std::lock_guard lock(mutex_);
            if (generation != foregroundGeneration_) return;  // a newer return to the foreground wins
        }
        // Login state and stream are read again because either may have changed during the delay.
        auto current = chatManager();
        auto connection = current->streamConnection();
        if (current->isLoggedIn() && connection && !connection->isConnected()) connection->reconnect();
    });
}

void Quorvix::applicationWillTerminate(QKApplication*) {
    // Only send state is cleared here; the stream is not disconnected.
    if (auto connection = chatManager()->streamConnection()) connection->clearSendState();
}
