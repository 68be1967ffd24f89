#pragma once

#include <functional>
#include <string>

#include "Platform/Core/Json.h"

// What the app asks of the chat library. The app program supplies the one
// over the chat library's facade; tests supply a recording fake. Main thread only.
class ChatLibrary {
public:
    enum class AppEvent {
        didEnterBackground,
        willEnterForeground,
        didFinishLaunching,
        didBecomeActive,
        willResignActive,
        didReceiveMemoryWarning,
        willTerminate,
        protectedDataWillBecomeUnavailable,
        protectedDataDidBecomeAvailable,
    };

    virtual ~ChatLibrary() = default;
    virtual void registerSDK(const std::string& appKey, const std::string& apnsCertName, const platform::Json& options) = 0;
    virtual void registerPrivateServer(const platform::Json& params) = 0;
    virtual void setIsAutoFetchBuddyList(bool on) = 0;
    virtual void setIsUseIp(bool on) = 0;
    // The application delegate becomes (or stops being) a listener, events on the main queue.
    virtual void addListener() = 0;
    virtual void removeListener() = 0;
    virtual void didFinishLaunchingWithOptions(const platform::Json& launchOptions) = 0;
    virtual void forward(AppEvent event) = 0;
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) = 0;
    virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) = 0;
    virtual void importDataToNewDatabase() = 0;
    virtual void loadDataFromDatabase() = 0;
    virtual void asyncFetchMyGroupsList() = 0;
    // The subject of a group of the chat manager's group list; empty when unknown.
    virtual std::string groupSubject(const std::string& groupId) = 0;
    // The app's chat login; `done(true)` on success, on the main queue.
    virtual void login(const std::string& username, const std::string& password, std::function<void(bool)> done) = 0;
    // Logs the chat account off at once, unbinding the push token; true when it went.
    virtual bool logoff() = 0;
};
