#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "ChatService/Base/QKMulticastDelegate.h"
#include "ChatService/Base/QKChatManagerDefines.h"
#include "ChatService/Base/QKError.h"
#include "ChatService/Base/QKPushNotificationOptions.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"

class QKStreamConnection;
class QKSemaphoreTracker;
class QKUsernameConverter;
class QKChatManagerChat;
class QKChatManagerBuddy;
class QKChatManagerGroup;
class QKChatManagerChatroom;
class QKChatManagerRobot;

// The pass key of the library-internal setters below: only qkLibraryKey()
// ("ChatService/QKChatManager/internal/QKLibraryKey.h", inside the library) makes one.
class QKLibraryKey {
    QKLibraryKey() = default;
    friend QKLibraryKey qkLibraryKey();
};

// The chat manager: one object for the process whose operations are spread over category files
// by concern (QKChatManager*.cpp): the base (listeners, queues, state), login, setting options
// and push notifications here; chat, conversations, buddies, groups and chatrooms come with
// their own categories.
//
// Threads: blocking operations run on the caller's thread (never the main thread for those that
// speak to the server); "async" operations run them on the global queue and report through the
// listeners, or through a completion on the given queue (main when none). Internal state that
// the chat stream changes belongs to "chat_queue". Fields below are thread-safe unless marked.
class QKChatManager {
public:
    using LoginCompletion = std::function<void(const platform::Json& loginInfo, const QKErrorPtr& error)>;
    using RegisterCompletion =
        std::function<void(const std::string& username, const std::string& password, const QKErrorPtr& error)>;
    using PushOptionsCompletion = std::function<void(const QKPushNotificationOptionsPtr& options, const QKErrorPtr& error)>;
    using IgnoredGroupsCompletion =
        std::function<void(const std::vector<std::string>& ignoredGroupIds, const QKErrorPtr& error)>;
    using QueuePtr = std::shared_ptr<platform::DispatchQueue>;

    static std::shared_ptr<QKChatManager> sharedInstance();
    ~QKChatManager();
    QKChatManager(const QKChatManager&) = delete;
    QKChatManager& operator=(const QKChatManager&) = delete;

    // ---- Base ----
    // A null queue means the main queue. The listener is held weakly.
    void addDelegate(const std::shared_ptr<IChatManagerDelegate>& delegate, QueuePtr delegateQueue);
    void removeDelegate(const IChatManagerDelegate* delegate);
    QKMulticastDelegate<QKChatManagerDelegate>& delegates() { return delegates_; }

    const QueuePtr& chatQueue() const { return chatQueue_; }
    const QueuePtr& sendMessageQueue() const { return sendMessageQueue_; }
    // Runs `block` on "chat_queue": in place when already there, else synchronously.
    void runOnChatQueueSync(const std::function<void()>& block);
    bool isOnChatQueue() const;

    // Library-internal helpers ("ChatService/QKChatManager/internal/"): the waits on named
    // server answers, and the user name and address conversions.
    QKSemaphoreTracker& semaphoreTracker() { return *semaphoreTracker_; }
    const QKUsernameConverter& usernameConverter() const { return *usernameConverter_; }

    // 0 not logged in, 1 to 5 a login under way, 6 logged in, 7 logging off, 8 counted as
    // logged in. Read without a lock by the send pipeline.
    std::int64_t loginState() const { return loginState_.load(std::memory_order_relaxed); }
    // Library-internal: the login and log-off flows move the state.
    void setLoginState(QKLoginState state, QKLibraryKey) { loginState_.store(state, std::memory_order_relaxed); }
    bool isLoggedIn() const;
    bool isConnected() const;

    // The chat-stream connection (library-internal; set by the connection manager).
    void setStreamConnection(std::shared_ptr<QKStreamConnection> connection, QKLibraryKey);
    std::shared_ptr<QKStreamConnection> streamConnection() const;

    // ---- The parts ----
    // Each part is there once the library's stream connection is installed
    // (QKXMPPStreamConnection::install()), null before; each part plugs itself in (library-internal
    // setters). Nothing outside the library reaches a part but through these.
    // Sending, conversations and attachments ("ChatService/QKChatManagerChat/QKChatManagerChat.h").
    std::shared_ptr<QKChatManagerChat> chat() const;
    void setChat(const std::shared_ptr<QKChatManagerChat>& chat, QKLibraryKey);
    // Buddies, friend requests and the block list ("ChatService/Buddies/QKChatManagerBuddy.h").
    std::shared_ptr<QKChatManagerBuddy> buddies() const;
    void setBuddies(const std::shared_ptr<QKChatManagerBuddy>& buddies, QKLibraryKey);
    // The group list and group administration ("ChatService/Groups/QKChatManagerGroup.h").
    std::shared_ptr<QKChatManagerGroup> groups() const;
    void setGroups(const std::shared_ptr<QKChatManagerGroup>& groups, QKLibraryKey);
    // Chatrooms ("ChatService/Groups/QKChatManagerChatroom.h").
    std::shared_ptr<QKChatManagerChatroom> chatrooms() const;
    void setChatrooms(const std::shared_ptr<QKChatManagerChatroom>& chatrooms, QKLibraryKey);
    // Robots ("ChatService/Robots/QKChatManagerRobot.h").
    std::shared_ptr<QKChatManagerRobot> robots() const;
    void setRobots(const std::shared_ptr<QKChatManagerRobot>& robots, QKLibraryKey);

    // ---- Login ----
    // {"username"} of the current login, or null when the login lacks its user name, password
    // or token. The password and the token stay inside the library.
    platform::Json loginInfo() const;
    // Registers an account over REST. Errors: 1003, 1004, 1007 (taken), 1023, 1024, 1025, 1036.
    bool registerNewAccount(const std::string& username, const std::string& password, QKErrorPtr* error);
    void asyncRegisterNewAccount(const std::string& username, const std::string& password);
    void asyncRegisterNewAccount(const std::string& username, const std::string& password,
                                 RegisterCompletion completion, QueuePtr queue);

    // ---- Login flow (QKChatManagerLoginFlow.cpp) ----
    // Logs in: REST token (state 1), account database (2), push options and ignored groups
    // (3), chat stream (4), push binding (5), logged in (6). Returns the login information,
    // null with `error` set on failure: 1023/1024 (empty name/password), 1036 (no network),
    // 1009 (a login or log-off is under way), 1005 or 404 (credentials), 1003, 1004, 1500.
    platform::Json loginWithUsername(const std::string& username, const std::string& password, QKErrorPtr* error);
    void asyncLoginWithUsername(const std::string& username, const std::string& password);
    void asyncLoginWithUsername(const std::string& username, const std::string& password,
                                LoginCompletion completion, QueuePtr queue);
    // Logs off: 1009 while a log-off runs, 1002 when nobody is logged in, 1036 when asked to
    // unbind without network (all refused at once, null). Unbinds the push token first when
    // asked (stops with its error), leaves the chatrooms, closes the stream and waits for the
    // answer up to `chat.waits.logoffSeconds` (20 s; 1004 after it, the local log-off still
    // completes), then clears the login. Returns a copy of the last login information.
    platform::Json logoffWithUnbindDeviceToken(bool unbindDeviceToken, QKErrorPtr* error);
    void asyncLogoffWithUnbindDeviceToken(bool unbindDeviceToken);
    void asyncLogoffWithUnbindDeviceToken(bool unbindDeviceToken, LoginCompletion completion, QueuePtr queue);
    // The one-time import of the legacy store into the open account database, and the load of
    // the account's conversations and groups (once per login); 1002 without a login account.
    QKErrorPtr importDataToNewDatabase();
    QKErrorPtr loadDataFromDatabase();
    // The automatic login with the stored account and password. The account is used at once,
    // also without network, in state 8 ("counted as logged in"), announced by
    // willAutoLoginWithInfo; the server side follows in the background, retried every
    // `chat.waits.autoLoginRetrySeconds` (10 s) while the service is out of reach, and
    // didAutoLoginWithInfo reports its end (refused credentials end the login).
    void asyncAutoLogin();
    // Plugs asyncAutoLogin into the facade's launch handling.
    static void installAutoLoginStarter(QKLibraryKey);
    // What the facade runs at launch when automatic login is on.
    static std::function<void()> autoLoginStarter(QKLibraryKey);

    // Library-internal stream events (the connection adapter calls them from any thread; they
    // are handled on "chat_queue").
    void xmppWillReconnect(QKLibraryKey);
    void xmppDidReconnect(QKLibraryKey);
    void xmppDidFailToReconnect(const QKErrorPtr& error, QKLibraryKey);
    void xmppDidLoginFromOtherDevice(QKLibraryKey);
    void xmppDidRemoveFromServer(QKLibraryKey);

    // Library-internal seams the later categories fill in.
    struct LoginHooks {
        // Account database steps (defaults: the account database of Utility/database).
        std::function<bool(const std::string& account)> openDatabase;
        std::function<void()> closeDatabase;
        std::function<void(const std::string& account, bool discardGroups)> importLegacyData;
        std::function<void(const std::string& account)> loadData;
        // The login has finished (logged in): the buddies load and are fetched.
        std::function<void()> didFinishLogin;
        // Leaves the joined chatrooms (login end and log-off).
        std::function<void()> leaveAllJoinedChatrooms;
        // Sends what waited for the stream, before the reconnect is reported.
        std::function<void()> handleReconnect;
        // The log-off clean-up of the in-memory state of the other categories.
        std::function<void()> clearMemoryInfo;
        // Observes every login-state change (diagnostics, tests).
        std::function<void(QKLoginState)> loginStateChanged;
    };
    void setLoginHooks(LoginHooks hooks, QKLibraryKey);
    LoginHooks loginHooks() const;

    // ---- Setting options ----
    // Reads the stored options from the settings file.
    void loadSDKOptionsFromDatabase();
    bool isAutoLoginEnabled() const;
    // Changes and stores the flag only while a user is logged in.
    void setIsAutoLoginEnabled(bool enabled);
    bool isUseIp() const;
    void setIsUseIp(bool useIp);
    bool isAutoFetchBuddyList() const { return isAutoFetchBuddyList_.load(); }
    // Writes the setting only when the value changes.
    void setIsAutoFetchBuddyList(bool enabled);
    bool isAutoDeleteConversationWhenLeaveGroup() const { return isAutoDeleteConversationWhenLeaveGroup_.load(); }
    // In memory only; YES again after every load of the options.
    void setIsAutoDeleteConversationWhenLeaveGroup(bool enabled) { isAutoDeleteConversationWhenLeaveGroup_ = enabled; }
    bool isAutoAcceptGroupInvitation() const { return isAutoAcceptGroupInvitation_.load(); }
    void setIsAutoAcceptGroupInvitation(bool enabled) { isAutoAcceptGroupInvitation_ = enabled; }
    bool shouldSendDeliveryNotification() const { return shouldSendDeliveryNotification_.load(); }
    void enableDeliveryNotification() { shouldSendDeliveryNotification_ = true; }
    void disableDeliveryNotification() { shouldSendDeliveryNotification_ = false; }
    bool hasFetchedMyGroupsFromServer() const { return hasFetchedMyGroupsFromServer_.load(); }
    // Library-internal: the group part records its first fetch.
    void setHasFetchedMyGroupsFromServer(bool fetched, QKLibraryKey) { hasFetchedMyGroupsFromServer_ = fetched; }

    // ---- Push notifications ----
    QKPushNotificationOptionsPtr pushNotificationOptions() const;
    QKPushNotificationOptionsPtr updatePushOptions(const QKPushNotificationOptions& options, QKErrorPtr* error);
    void asyncUpdatePushOptions(const QKPushNotificationOptions& options);
    void asyncUpdatePushOptions(const QKPushNotificationOptions& options, PushOptionsCompletion completion, QueuePtr queue);
    // While logged in and different from the current one, the nickname is sent first and kept
    // only when that succeeds; while logged out it is kept at once.
    void setApnsNickname(const std::string& nickname);
    std::string apnsNickname() const;
    std::vector<std::string> ignoreGroupPushNotification(const std::string& groupId, bool isIgnore, QKErrorPtr* error);
    void asyncIgnoreGroupPushNotification(const std::string& groupId, bool isIgnore);
    void asyncIgnoreGroupPushNotification(const std::string& groupId, bool isIgnore, IgnoredGroupsCompletion completion,
                                          QueuePtr queue);
    std::vector<std::string> ignoredGroupIds() const;
    // Binds the push token of the device to the login account; the result goes to the
    // listeners as didBindDeviceWithError.
    void asyncBindDeviceToken();

private:
    QKChatManager();

    QKMulticastDelegate<QKChatManagerDelegate> delegates_;
    QueuePtr chatQueue_;
    QueuePtr sendMessageQueue_;
    const std::unique_ptr<QKSemaphoreTracker> semaphoreTracker_;
    const std::unique_ptr<QKUsernameConverter> usernameConverter_;
    std::atomic<std::int64_t> loginState_{QKLoginStateNotLoggedIn};
    std::atomic<bool> isAutoFetchBuddyList_{false};
    std::atomic<bool> isAutoAcceptGroupInvitation_{true};
    std::atomic<bool> isAutoDeleteConversationWhenLeaveGroup_{true};
    std::atomic<bool> shouldSendDeliveryNotification_{false};
    std::atomic<bool> hasFetchedMyGroupsFromServer_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<QKStreamConnection> streamConnection_;  // guarded by mutex_
    // Weak: the messaging part holds the chat manager, and lives for the process.
    std::weak_ptr<QKChatManagerChat> chat_;  // guarded by mutex_
    std::weak_ptr<QKChatManagerBuddy> buddies_;  // guarded by mutex_; the part holds the manager
    std::weak_ptr<QKChatManagerGroup> groups_;          // guarded by mutex_; the part holds the manager
    std::weak_ptr<QKChatManagerChatroom> chatrooms_;    // guarded by mutex_; the part holds the manager
    std::weak_ptr<QKChatManagerRobot> robots_;          // guarded by mutex_; the part holds the manager
    LoginHooks loginHooks_;                                  // guarded by mutex_
    std::atomic<bool> loginUnderWay_{false};
    std::atomic<bool> databaseOpen_{false};
    std::atomic<bool> dataLoaded_{false};
    // Counts automatic logins and log-offs: a background connection goes on only while it is
    // the latest.
    std::atomic<std::uint64_t> autoLoginGeneration_{0};
    void moveLoginState(QKLoginState state);
    void clearMemoryInfo();

    // Stages of a login (QKChatManagerLoginFlow.cpp).
    enum class StageReporting { moveLoginState, keepLoginState };
    bool beginLogin();
    QKErrorPtr fetchLoginToken(const std::string& account, const std::string& password);
    QKErrorPtr openAccountData(const std::string& account);
    QKErrorPtr connectSession(const std::string& account, const std::string& password, StageReporting reporting);
    void finishLogin(const std::string& account, const std::string& password);
    // A login that failed: the account's database closes, nothing of the login is left.
    void abandonLogin(const QKErrorPtr& failure);
    void autoLogin();
    void connectAutoLogin(const std::string& account, const std::string& password, std::uint64_t generation);
};

using IChatManager = QKChatManager;
