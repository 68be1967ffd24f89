/*
 * Connects the app's chat interface to the chat library in both directions. Calls from the app go
 * to the library's shared instance or its chat manager, and the library's events come back through
 * the delegate methods to one weakly held listener, with library types turned into plain strings
 * and numbers. In local-only mode the outgoing calls stop before they touch the library: login
 * reports success, logoff reports false and the rest do nothing or return empty. The object must
 * be owned by a shared_ptr before a listener is added.
 */
#include "App/ChatSeam/QuorvixChatLibrary.h"

#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroup.h"
#include "ChatService/XMPPConnection/QKXMPPStreamConnection.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "ChatService/Quorvix.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/UI/Application.h"

namespace {

// No value means no error, so a listener can tell success from an error whose description is
// empty.
std::optional<std::string> describe(const QKErrorPtr& error) {
    if (!error) return std::nullopt;
    return error->description();
}

class QuorvixChatLibrary : public ChatLibrary,
                           public IChatManagerDelegate,
                           public QKApplication,
                           public std::enable_shared_from_this<QuorvixChatLibrary> {
public:
    // The mode is fixed for the object's life. Each outgoing call tests it first, so a new one
    // that reaches the library needs the same test.
    explicit QuorvixChatLibrary(bool localOnly) : localOnly_(localOnly) {}

    void registerSDK(const std::string& appKey, const std::string& cert, const platform::Json& options) override {
        if (!localOnly_) Quorvix::sharedInstance()->registerSDKWithAppKey(appKey, cert, options);
    }
    void registerPrivateServer(const platform::Json& params) override {
        if (!localOnly_) Quorvix::sharedInstance()->registerPrivateServerWithParams(params);
    }
    void setIsAutoFetchBuddyList(bool on) override {
        if (!localOnly_) manager()->setIsAutoFetchBuddyList(on);
    }
    void setIsUseIp(bool on) override {
        if (!localOnly_) manager()->setIsUseIp(on);
    }
    void addListener(std::weak_ptr<ChatGlueListener> listener) override {
        // Replaces any earlier listener, and comes before the registration so that an event
        // arriving at once already finds its target.
        app = std::move(listener);
        // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the object, so this
        // can't be called from the constructor or on a stack instance.
        if (!localOnly_) manager()->addDelegate(std::static_pointer_cast<IChatManagerDelegate>(shared_from_this()), nullptr);
    }
    void removeListener() override {
        // The library is told to stop first; an event that still arrives after the reset finds no
        // listener and is dropped.
        if (!localOnly_) manager()->removeDelegate(this);
        app.reset();
    }
    void didFinishLaunchingWithOptions(const platform::Json& options) override {
        // The library gets this object as its application, which is how its background task
        // requests reach the methods further down.
        if (!localOnly_) Quorvix::sharedInstance()->didFinishLaunchingWithOptions(this, options);
    }
    void forward(AppEvent event) override {
        if (localOnly_) return;
        auto q = Quorvix::sharedInstance();
        // There is no default case, so a compiler that checks enum switches can point out an event
        // added later without a branch here.
        switch (event) {
            case AppEvent::didEnterBackground: q->applicationDidEnterBackground(this); break;
            case AppEvent::willEnterForeground: q->applicationWillEnterForeground(this); break;
            case AppEvent::didFinishLaunching: q->applicationDidFinishLaunching(this); break;
            case AppEvent::didBecomeActive: q->applicationDidBecomeActive(this); break;
            case AppEvent::willResignActive: q->applicationWillResignActive(this); break;
            case AppEvent::didReceiveMemoryWarning: q->applicationDidReceiveMemoryWarning(this); break;
            case AppEvent::willTerminate: q->applicationWillTerminate(this); break;
            case AppEvent::protectedDataWillBecomeUnavailable: q->applicationProtectedDataWillBecomeUnavailable(this); break;
            case AppEvent::protectedDataDidBecomeAvailable: q->applicationProtectedDataDidBecomeAvailable(this); break;
        }
    }
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) override {
        if (!localOnly_) Quorvix::sharedInstance()->didRegisterForRemoteNotificationsWithDeviceToken(this, token);
    }
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) override {
        if (!localOnly_)
            Quorvix::sharedInstance()->didFailToRegisterForRemoteNotificationsWithError(
                this, std::make_shared<QKError>(0, error));
    }
    void importDataToNewDatabase() override {
        if (!localOnly_) manager()->importDataToNewDatabase();
    }
    void loadDataFromDatabase() override {
        if (!localOnly_) manager()->loadDataFromDatabase();
    }
    void asyncFetchMyGroupsList() override {
        if (localOnly_) return;
        // The group part of the manager can be null, in which case the request is silently
        // skipped.
        if (auto groups = manager()->groups()) groups->asyncFetchMyGroupsList();
    }
    // An empty result has several causes: local-only mode, no group part, an unknown id or a group
    // whose subject is empty.
    std::string groupSubject(const std::string& groupId) override {
        if (localOnly_) return {};
        auto groups = manager()->groups();
        auto group = groups ? groups->loginGroupById(groupId) : nullptr;
        return group ? group->groupSubject() : std::string();
    }
    void login(const std::string& user, const std::string& password, std::function<void(bool)> done) override {
        if (localOnly_) {
            // Queued rather than called directly, so `done` doesn't run before login returns. It
            // is captured by copy because the reference parameter may be gone by the time the
            // block runs.
            platform::DispatchQueue::main()->async([done] { done(true); });
            return;
        }
        manager()->asyncLoginWithUsername(
            user, password,
            [done](const platform::Json& info, const QKErrorPtr& error) { done(!info.is_null() && !error); }, nullptr);
    }
    // Answers directly instead of through a callback. False doesn't always mean a failure:
    // local-only mode also gives it, having no session to end.
    bool logoff() override {
        if (localOnly_) return false;
        auto chat = manager();
        if (!chat) return false;
        QKErrorPtr error;
        // The error comes back through the pointer, so it is read only after the call, and the
        // same two-part rule as in login decides the result.
        const auto info = chat->logoffWithUnbindDeviceToken(true, &error);
        return !error && !info.is_null();
    }

    // Listener events.
    void willAutoLoginWithInfo(const platform::Json&, const QKErrorPtr& error) override {
        // lock() keeps the listener alive for the length of the call; if it is already gone, the
        // event is dropped. The other event methods work the same way.
        if (auto a = app.lock()) a->willAutoLoginWithInfo(describe(error));
    }
    void didAutoLoginWithInfo(const platform::Json&, const QKErrorPtr& error) override {
        if (auto a = app.lock()) a->didAutoLoginWithInfo(describe(error));
    }
    void didBindDeviceWithError(const QKErrorPtr& error) override {
        if (auto a = app.lock()) a->didBindDeviceWithError(describe(error));
    }
    void didReceiveRemoteNotification(const platform::Json& userInfo) override {
        if (auto a = app.lock()) a->didReceiveRemoteNotification(userInfo);
    }
    void didReceiveBuddyRequest(const std::string& username, const std::optional<std::string>& message) override {
        // A missing message and an empty one look the same to the listener.
        if (auto a = app.lock()) a->didReceiveBuddyRequest(username, message.value_or(""));
    }
    void didLeave(const GroupPtr& group, std::int64_t reason, const QKErrorPtr&) override {
        // Without a group there is no id to report, so the event is dropped. The error isn't
        // passed on, and the 64-bit reason is narrowed to int.
        if (auto a = app.lock(); a && group) a->groupDidLeave(group->groupId(), group->groupSubject(), static_cast<int>(reason));
    }
    void didReceiveRejectApplyToJoinGroupFrom(const std::string& owner, const std::string& groupname,
                                              const std::string& reason, const QKErrorPtr&) override {
        if (auto a = app.lock()) a->didReceiveRejectApplyToJoinGroupFrom(owner, groupname, reason);
    }
    void didReceiveApplyToJoinGroup(const std::string& groupId, const std::string& groupname,
                                    const std::string& applicant, const std::string& reason,
                                    const QKErrorPtr& error) override {
        if (auto a = app.lock()) a->didReceiveApplyToJoinGroup(groupId, groupname, applicant, reason, describe(error));
    }
    // Unlike didLeave, this goes through even without a group, with an empty id and subject, so
    // the listener still learns of a failure. The error is reduced to a yes or no.
    void didAcceptInvitationFromGroup(const GroupPtr& group, const QKErrorPtr& error) override {
        if (auto a = app.lock())
            a->didAcceptInvitationFromGroup(group ? group->groupId() : std::string(),
                                            group ? group->groupSubject() : std::string(), error != nullptr);
    }

    // The application object the library asks for background time.
    TaskId beginBackgroundTask(std::function<void()> expiration) override {
        // The returned id has to come back through endBackgroundTask; both go to the same
        // application object, so the ids match.
        return platform::Application::shared().beginBackgroundTask(std::move(expiration));
    }
    void endBackgroundTask(TaskId task) override { platform::Application::shared().endBackgroundTask(task); }

private:
    // Asked for afresh on each use and not cached. It can be null, as logoff allows for, and
    // calling it creates or touches the shared instance, so callers test localOnly_ first.
    std::shared_ptr<QKChatManager> manager() { return Quorvix::sharedInstance()->chatManager(); }
    bool localOnly_;
    std::weak_ptr<ChatGlueListener> app;  // main thread: set and read there only
};

}  // namespace

// Returns the object already owned by a shared_ptr, as addListener requires. In local-only mode
// the connection isn't installed either, so nothing of the library is set up.
std::shared_ptr<ChatLibrary> makeQuorvixChatLibrary(bool localOnly) {
    if (!localOnly) {
        // The chat manager talks to the service over the XMPP connection manager.
        QKXMPPStreamConnection::install();
    }
    return std::make_shared<QuorvixChatLibrary>(localOnly);
}
