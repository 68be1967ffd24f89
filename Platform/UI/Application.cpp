/*
 * Runs the application's life cycle around one shared object. launch() stores the delegate, and
 * each state change is then passed first to that delegate and next to the notification center, so
 * code can follow events either way. Windows register themselves or are made key, and are held
 * weakly; rotateDevice() goes through them to find the root controllers willing to turn. URL
 * openings, background tasks and push registration are kept as plain records. reset() clears the
 * delegate, windows and records, so a new launch() can follow.
 */
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cctype>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/URLPolicy.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform {

// Defaults for a delegate that overrides nothing: launching succeeds, incoming URLs are declined
// and events are ignored.
bool ApplicationDelegate::willFinishLaunching(Application&, const Json&) { return true; }
bool ApplicationDelegate::didFinishLaunching(Application&, const Json&) { return true; }
void ApplicationDelegate::willResignActive(Application&) {}
void ApplicationDelegate::didEnterBackground(Application&) {}
void ApplicationDelegate::willEnterForeground(Application&) {}
void ApplicationDelegate::didBecomeActive(Application&) {}
void ApplicationDelegate::willTerminate(Application&) {}
void ApplicationDelegate::didReceiveMemoryWarning(Application&) {}
bool ApplicationDelegate::openURL(Application&, const std::string&, const std::string&) { return false; }
void ApplicationDelegate::didRegisterForRemoteNotifications(Application&, const std::string&) {}
void ApplicationDelegate::didFailToRegisterForRemoteNotifications(Application&, const std::string&) {}
void ApplicationDelegate::didReceiveRemoteNotification(Application&, const Json&) {}
// A mask with one bit, the same value reset() gives the status bar, so rotateDevice() refuses
// other orientations until a delegate widens it.
unsigned ApplicationDelegate::supportedInterfaceOrientations(Application&, Window*) { return 1 << 1; }

namespace {
std::shared_ptr<Application>& holder() {
    static std::shared_ptr<Application> app;
    return app;
}
}  // namespace

Application::Application() = default;

Application& Application::shared() {
    auto& h = holder();
    if (!h) h = std::shared_ptr<Application>(new Application());
    return *h;
}

// Calls shared() first so that the holder is filled before its pointer is returned.
std::shared_ptr<Responder> Application::sharedResponder() {
    shared();
    return holder();
}

void Application::post(const char* name) { NotificationCenter::defaultCenter().post(name); }

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate) { return launch(std::move(delegate), Json::object()); }

// The delegate finds the state inactive while it finishes launching and active in didBecomeActive.
// A false result is only reported to the caller; the application becomes active all the same.
bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const Json& options) {
    delegate_ = std::move(delegate);
    state_ = State::inactive;
    bool ok = true;
    if (delegate_) {
        const bool will = delegate_->willFinishLaunching(*this, options);
        // The call stands before `&& will` so that short-circuiting can't skip didFinishLaunching
        // when willFinishLaunching returned false.
        ok = delegate_->didFinishLaunching(*this, options) && will;
    }
    post(ApplicationDidFinishLaunchingNotification);
    state_ = State::active;
    if (delegate_) delegate_->didBecomeActive(*this);
    post(ApplicationDidBecomeActiveNotification);
    return ok;
}

// An active application passes through inactive first, so willResignActive comes before
// didEnterBackground; from inactive that step is left out. The state is set before each call, so
// listeners read the new one. A repeated call does nothing.
void Application::enterBackground() {
    if (state_ == State::background) return;
    if (state_ == State::active) {
        state_ = State::inactive;
        if (delegate_) delegate_->willResignActive(*this);
        post(ApplicationWillResignActiveNotification);
    }
    state_ = State::background;
    if (delegate_) delegate_->didEnterBackground(*this);
    post(ApplicationDidEnterBackgroundNotification);
}

// The way back: from background through inactive to active. From inactive, only didBecomeActive is
// sent.
void Application::enterForeground() {
    if (state_ == State::active) return;
    if (state_ == State::background) {
        state_ = State::inactive;
        if (delegate_) delegate_->willEnterForeground(*this);
        post(ApplicationWillEnterForegroundNotification);
    }
    state_ = State::active;
    if (delegate_) delegate_->didBecomeActive(*this);
    post(ApplicationDidBecomeActiveNotification);
}

void Application::terminate() {
    if (delegate_) delegate_->willTerminate(*this);
    post(ApplicationWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
    if (delegate_) delegate_->didReceiveMemoryWarning(*this);
    post(ApplicationDidReceiveMemoryWarningNotification);
}

// Returns owning pointers to the windows that still exist, so they stay alive while the caller
// loops over them.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windows_)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

// Null clears the key window, and registerWindow() then ignores it.
void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
    keyWindow_ = window;
    registerWindow(window, true);
}

void Application::registerWindow(const std::shared_ptr<Window>& window, bool) {
    if (!window) return;  // a window not owned by a shared pointer cannot be tracked
    // Windows don't sign off when destroyed; their dead entries are swept out here, at the next
    // registration. A window already listed keeps its place.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](auto& w) { return w.expired(); }), windows_.end());
    for (auto& w : windows_)
        if (w.lock() == window) return;
    windows_.push_back(window);
}

bool isOpenableURL(const std::string& url) { return urlpolicy::openableURL(url).has_value(); }

bool Application::canOpenURL(const std::string& url) const { return isOpenableURL(url); }

// Each attempt is recorded, refused ones included. The handler sees only URLs that passed the
// check, and its answer is returned; without a handler an allowed URL counts as opened.
bool Application::openURL(const std::string& url) {
    bool allowed = isOpenableURL(url);
    opened_.push_back({url, allowed});
    if (!allowed) return false;
    return urlHandler ? urlHandler(url) : true;
}

// False without a delegate, or when the delegate declines.
bool Application::handleIncomingURL(const std::string& url, const std::string& source) {
    return delegate_ && delegate_->openURL(*this, url, source);
}

// Ids come from a counter that reset() leaves alone, so an id from before a reset doesn't match a
// later task.
std::size_t Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    std::size_t id = nextTask_++;
    tasks_.push_back({id, std::move(expirationHandler)});
    return id;
}

void Application::endBackgroundTask(std::size_t id) {
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [id](const Task& t) { return t.id == id; }), tasks_.end());
}

std::size_t Application::runningBackgroundTaskCount() const { return tasks_.size(); }

void Application::expireBackgroundTasks() {
    // Loops over a copy because a handler may well call endBackgroundTask(), which erases from
    // `tasks_`. Tasks are not removed here, so one whose handler doesn't end it still counts as
    // running.
    auto tasks = tasks_;
    for (auto& t : tasks)
        if (t.expiration) t.expiration();
}

unsigned Application::supportedInterfaceOrientations(Window* window) {
    return delegate_ ? delegate_->supportedInterfaceOrientations(*this, window) : (1u << 1);
}

namespace {

// A controller and, parents first, every controller it presents or contains within its view
// (not a navigation stack's lower screens, nor unchosen tabs).
void forEachControllerShown(const std::shared_ptr<ViewController>& vc, const std::function<void(ViewController&)>& visit) {
    // Ends the recursion at the end of a presentation chain, and also covers a weak pointer that
    // no longer locks.
    if (!vc) return;
    visit(*vc);
    auto view = vc->viewIfLoaded();
    // The list is copied so that a visit may add or remove children without upsetting the loop.
    for (auto& child : std::vector<std::shared_ptr<ViewController>>(vc->childViewControllers())) {
        auto childView = child->viewIfLoaded();
        if (view && childView && childView->isDescendantOf(view.get())) forEachControllerShown(child, visit);
    }
    forEachControllerShown(vc->presentedViewController(), visit);
}

}  // namespace

namespace {

bool isLandscape(unsigned o) { return o == orientation::landscapeLeft || o == orientation::landscapeRight; }

// Between portrait and landscape the screen reports itself turned, as the phone does: its
// width and height trade places, and every window that filled it fills it again.
void turnScreen(unsigned from, unsigned to, const std::vector<std::shared_ptr<Window>>& windows) {
    // A turn from one landscape side to the other leaves the size as it is.
    if (isLandscape(from) == isLandscape(to)) return;
    auto& screen = Screen::main();
    // Taken before configure(), since the windows are compared with the old size below. A 320 x
    // 480 screen becomes 480 x 320, and only windows framed exactly {0, 0, 320, 480} are resized
    // with it.
    const Size old = screen.size();
    screen.configure({old.height, old.width}, screen.scale());
    for (auto& window : windows) {
        if (window->frame() != Rect{0, 0, old.width, old.height}) continue;
        window->setFrame(screen.bounds());
        if (auto root = window->rootViewController()) root->view()->setFrame(window->bounds());
    }
}

}  // namespace

// Turns the interface if at least one visible window's root controller agrees, and returns whether
// it did. The device orientation is stored and announced in either case.
bool Application::rotateDevice(unsigned orientation) {
    deviceOrientation = orientation;
    std::vector<std::shared_ptr<ViewController>> turning;
    if (orientation != statusBarOrientation) {
        for (auto& window : windows()) {
            auto root = window->rootViewController();
            if (!root || window->isHidden() || !root->shouldAutorotate()) continue;
            // The application and the controller must both allow the new orientation. With masks 2
            // and 6 and orientation 4, 2 & 6 & 4 is 0 and the window is passed over.
            if ((supportedInterfaceOrientations(window.get()) & root->supportedInterfaceOrientations() & orientation) == 0) continue;
            turning.push_back(root);
        }
    }
    // Whoever hears of the device's turn sees the screen as it will be.
    if (!turning.empty()) turnScreen(statusBarOrientation, orientation, windows());
    post(DeviceOrientationDidChangeNotification);
    if (turning.empty()) return false;
    // Saved because statusBarOrientation is overwritten below, while the delayed block still has
    // to report the old value. The will-rotate calls run before that change and so still read the
    // old orientation.
    unsigned from = statusBarOrientation;
    for (auto& root : turning)
        forEachControllerShown(root, [&](ViewController& vc) { vc.willRotateToInterfaceOrientation(orientation, rotationDuration); });
    statusBarOrientation = orientation;
    post(ApplicationDidChangeStatusBarOrientationNotification);
    // Weak, so that the wait doesn't keep a dismissed controller alive. The tree is walked anew
    // after the wait, so a controller shown meanwhile also gets the did-rotate call.
    std::vector<std::weak_ptr<ViewController>> roots(turning.begin(), turning.end());
    DispatchQueue::main()->after(seconds(rotationDuration), [roots, from] {
        for (auto& weak : roots)
            forEachControllerShown(weak.lock(), [from](ViewController& vc) { vc.didRotateFromInterfaceOrientation(from); });
    });
    return true;
}

// Only notes the request; the delegate hears of a token when deliverDeviceToken() is called.
void Application::registerForRemoteNotifications(unsigned types) {
    registeredForRemote_ = true;
    remoteNotificationTypes_ = types;
}

void Application::deliverDeviceToken(const std::string& token) {
    if (delegate_) delegate_->didRegisterForRemoteNotifications(*this, token);
}

void Application::deliverRemoteNotification(const Json& userInfo) {
    if (delegate_) delegate_->didReceiveRemoteNotification(*this, userInfo);
}

// Drops the handlers along with the rest, and tells neither the delegate nor the notification
// center. Orientation is set directly, without turnScreen(), so the screen and window frames are
// not touched.
void Application::reset() {
    delegate_.reset();
    keyWindow_.reset();
    windows_.clear();
    state_ = State::inactive;
    opened_.clear();
    tasks_.clear();
    urlHandler = nullptr;
    idleTimerDisabled = false;
    networkActivityIndicatorVisible = false;
    statusBarHidden = false;
    statusBarStyle = 0;
    applicationIconBadgeNumber = 0;
    statusBarOrientation = 1 << 1;
    deviceOrientation = 1 << 1;
    registeredForRemote_ = false;
    remoteNotificationTypes_ = 0;
}

}  // namespace platform
