#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ChatService/Base/QKError.h"
#include "Platform/Core/Json.h"

class QKLibraryKey;

class QKChatManager;
class QKPushManager;
class QKDeviceManager;

// Option and parameter keys of the registrations.
inline constexpr const char* QUORVIX_CONFIG_ENABLECONSOLELOGGER = "QUORVIX_CONFIG_ENABLECONSOLELOGGER";
inline constexpr const char* QUORVIX_APPKEY = "QUORVIX_APPKEY";
inline constexpr const char* QUORVIX_APNSCERTNAME = "QUORVIX_APNSCERTNAME";
inline constexpr const char* QUORVIX_API_ADDRESS = "QUORVIX_API_ADDRESS";
inline constexpr const char* QUORVIX_IM_ADDRESS = "QUORVIX_IM_ADDRESS";
inline constexpr const char* QUORVIX_GROUP_DOMAIN = "QUORVIX_GROUP_DOMAIN";
inline constexpr const char* QUORVIX_CHAT_DOMAIN = "QUORVIX_CHAT_DOMAIN";
inline constexpr const char* QUORVIX_IM_PORT = "QUORVIX_IM_PORT";

// What the library asks of the application it runs in (the app's application object adapts
// itself to this): background tasks that keep the process running for a while.
class QKApplication {
public:
    using TaskId = std::uint64_t;
    virtual ~QKApplication() = default;
    // `expiration` runs when the time granted is over.
    virtual TaskId beginBackgroundTask(std::function<void()> expiration) = 0;
    virtual void endBackgroundTask(TaskId task) = 0;
};

// The chat library's facade: registration, the managers, and the application events the app
// forwards. One object for the process; its managers are made with it.
class Quorvix {
public:
    static std::shared_ptr<Quorvix> sharedInstance();

    // Checks the app key ("org#app", error 1000 otherwise), keeps it with the certificate name,
    // applies the options and starts logging. Null on success.
    QKErrorPtr registerSDKWithAppKey(const std::string& appKey, const std::string& apnsCertName,
                                     const platform::Json& otherConfig);
    // A private server: fixed REST and chat hosts instead of the host lists.
    QKErrorPtr registerPrivateServerWithParams(const platform::Json& params);

    std::shared_ptr<QKChatManager> chatManager() const;
    QKPushManager& pushManager() const;
    QKDeviceManager& deviceManager() const;
    std::string sdkVersion() const;

    // ---- Forwarded application events ----
    // Loads the library's options and starts the automatic login when it is on.
    void didFinishLaunchingWithOptions(QKApplication* application, const platform::Json& launchOptions);
    void didRegisterForRemoteNotificationsWithDeviceToken(QKApplication* application, const std::string& deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(QKApplication* application, const QKErrorPtr& error);
    void didReceiveRemoteNotification(QKApplication* application, const platform::Json& userInfo);
    // Begins a background task; when it expires the stream is disconnected.
    void applicationDidEnterBackground(QKApplication* application);
    // Ends the background task and, while logged in, reconnects a second later.
    void applicationWillEnterForeground(QKApplication* application);
    // Clears the in-memory send state.
    void applicationWillTerminate(QKApplication* application);
    void applicationDidFinishLaunching(QKApplication*) {}
    void applicationDidBecomeActive(QKApplication*) {}
    void applicationWillResignActive(QKApplication*) {}
    void applicationDidReceiveMemoryWarning(QKApplication*) {}
    void applicationProtectedDataWillBecomeUnavailable(QKApplication*) {}
    void applicationProtectedDataDidBecomeAvailable(QKApplication*) {}

    // Library-internal: what starts the automatic login (the login flow plugs in here).
    void setAutoLoginStarter(std::function<void()> starter, QKLibraryKey);

    static bool isValidAppKey(const std::string& appKey);

private:
    Quorvix();

    mutable std::mutex mutex_;
    std::function<void()> autoLoginStarter_;
    QKApplication* backgroundApplication_ = nullptr;  // the app outlives the library's use of it
    QKApplication::TaskId backgroundTask_ = 0;
    bool hasBackgroundTask_ = false;
    std::uint64_t foregroundGeneration_ = 0;
};
