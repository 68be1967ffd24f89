#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Core/JsonFwd.h"
#include "Platform/UI/Responder.h"

namespace platform {

class Application;
class Window;

// Names of the application's lifecycle notifications (object: none).
inline constexpr const char* ApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* ApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr const char* ApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* ApplicationDidChangeStatusBarOrientationNotification = "ApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* DeviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The launch in two steps: before the app's state is restored, then when it is ready. Both
    // answer whether the app takes the launch (and the address it may carry).
    virtual bool willFinishLaunching(Application& application, const Json& launchOptions);
    virtual bool didFinishLaunching(Application& application, const Json& launchOptions);
    virtual void willResignActive(Application& application);
    virtual void didEnterBackground(Application& application);
    virtual void willEnterForeground(Application& application);
    virtual void didBecomeActive(Application& application);
    virtual void willTerminate(Application& application);
    virtual void didReceiveMemoryWarning(Application& application);
    // An address handed to the app from outside; answers whether it was handled.
    virtual bool openURL(Application& application, const std::string& url, const std::string& sourceApplication);
    virtual void didRegisterForRemoteNotifications(Application& application, const std::string& deviceToken);
    virtual void didFailToRegisterForRemoteNotifications(Application& application, const std::string& error);
    virtual void didReceiveRemoteNotification(Application& application, const Json& userInfo);
    virtual unsigned supportedInterfaceOrientations(Application& application, Window* window);
};

// The kinds of remote notification an app asks to show, as bits.
namespace remoteNotificationType {
inline constexpr unsigned badge = 1 << 0;
inline constexpr unsigned sound = 1 << 1;
inline constexpr unsigned alert = 1 << 2;
}  // namespace remoteNotificationType

// The running app: its delegate, windows and key window, state, and the system services the
// screens reach through it. Addresses to open go through openURL, which opens only web
// addresses and phone numbers and records every request for tests.
class Application : public Responder {
public:
    enum class State { active, inactive, background };

    static Application& shared();
    std::shared_ptr<Responder> sharedResponder();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    // Lifecycle: launch runs willFinishLaunching and didFinishLaunching (both, whatever the first
    // answers; the launch is taken when both take it) then becomes active; the others move between
    // active and background with their delegate calls and notifications.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const Json& launchOptions);
    bool launch(std::shared_ptr<ApplicationDelegate> delegate);
    void enterBackground();
    void enterForeground();
    void terminate();
    void receiveMemoryWarning();
    State applicationState() const { return state_; }

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    std::vector<std::shared_ptr<Window>> windows() const;

    // Opening addresses. Allowed: http and https addresses, and tel/telprompt with a phone
    // number only. The handler (a runner's opener) gets allowed ones; none means "opened".
    struct OpenedURL {
        std::string url;
        bool allowed = false;
    };
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    const std::vector<OpenedURL>& openedURLs() const { return opened_; }
    std::function<bool(const std::string& url)> urlHandler;
    // An address handed to the app (from another app or a notification).
    bool handleIncomingURL(const std::string& url, const std::string& sourceApplication = "");

    // Background tasks: ended by the app, or expired (their handler runs) when the app ends them
    // late. Ids start at 1; 0 is "invalid".
    std::size_t beginBackgroundTask(std::function<void()> expirationHandler = {});
    void endBackgroundTask(std::size_t id);
    std::size_t runningBackgroundTaskCount() const;
    // Runs the expiration handlers of running tasks (the system's time ran out).
    void expireBackgroundTasks();

    bool idleTimerDisabled = false;
    bool networkActivityIndicatorVisible = false;
    bool statusBarHidden = false;
    int statusBarStyle = 0;
    long applicationIconBadgeNumber = 0;
    unsigned statusBarOrientation = 1 << 1;
    // The orientations the app allows for a window: the delegate's answer, else portrait.
    unsigned supportedInterfaceOrientations(Window* window);

    // The device turned to `orientation` (one bit of the orientation masks of ViewController.h):
    // posts the device's notification; then each window whose root controller may turn there
    // (the app's and the root's orientations allow it, and the root autorotates) rotates:
    // every controller on it hears willRotate now and didRotate after rotationDuration on the
    // clock, and the status bar follows. Between portrait and landscape the screen's width and
    // height trade places before the notification, and the windows that filled it follow.
    // Answers whether the interface rotated.
    static constexpr double rotationDuration = 0.4;
    bool rotateDevice(unsigned orientation);
    unsigned deviceOrientation = 1 << 1;

    // Remote notifications: registration is recorded with the kinds the app wants shown
    // (a bit set of RemoteNotificationType); a test delivers the answer.
    void registerForRemoteNotifications(unsigned types = 0);
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
    unsigned registeredRemoteNotificationTypes() const { return remoteNotificationTypes_; }
    void deliverDeviceToken(const std::string& token);
    void deliverRemoteNotification(const Json& userInfo);

    // Back to a fresh application (tests): no windows, no delegate, nothing recorded.
    void reset();

private:
    friend class Window;
    Application();
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void registerWindow(const std::shared_ptr<Window>& window, bool visible);
    void post(const char* name);

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::weak_ptr<Window> keyWindow_;
    std::vector<std::weak_ptr<Window>> windows_;
    State state_ = State::inactive;
    std::vector<OpenedURL> opened_;
    struct Task {
        std::size_t id;
        std::function<void()> expiration;
    };
    std::vector<Task> tasks_;
    std::size_t nextTask_ = 1;
    bool registeredForRemote_ = false;
    unsigned remoteNotificationTypes_ = 0;
};

// Whether an address from outside may be opened (the policy of URLPolicy.h).
bool isOpenableURL(const std::string& url);

}  // namespace platform
