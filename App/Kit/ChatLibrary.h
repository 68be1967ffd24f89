#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Json.h"

// The chat user name of a backend user: every user logs into the chat library as "velto_"
// followed by the backend user id, so a member of the class address books is found in the chat
// by this name (and the chat screens keep that member's display entry under it).
inline std::string chatUsernameOfUserId(const std::string& userId) { return "velto_" + userId; }

// The chat library's glue events for the app (the application delegate implements them), on the
// main queue. Errors are given by their description.
class ChatGlueListener {
public:
    virtual ~ChatGlueListener() = default;
    virtual void willAutoLoginWithInfo(const std::optional<std::string>& error) = 0;
    virtual void didAutoLoginWithInfo(const std::optional<std::string>& error) = 0;
    virtual void didBindDeviceWithError(const std::optional<std::string>& error) = 0;
    virtual void didReceiveRemoteNotification(const platform::Json& userInfo) = 0;
    virtual void didReceiveBuddyRequest(const std::string& username, const std::string& message) = 0;
    // reason: 1 removed by the owner, 2 left by own request, 3 the group was destroyed.
    virtual void groupDidLeave(const std::string& groupId, const std::string& subject, int reason) = 0;
    virtual void didReceiveRejectApplyToJoinGroupFrom(const std::string& groupId, const std::string& groupname,
                                                      const std::string& reason) = 0;
    virtual void didReceiveApplyToJoinGroup(const std::string& groupId, const std::string& groupname,
                                            const std::string& applyUsername, const std::string& reason,
                                            const std::optional<std::string>& error) = 0;
    virtual void didAcceptInvitationFromGroup(const std::string& groupId, const std::string& subject, bool failed) = 0;
};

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
    // The listener (held weakly) gets the glue events from now on, on the main queue, until
    // removeListener().
    virtual void addListener(std::weak_ptr<ChatGlueListener> listener) = 0;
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
