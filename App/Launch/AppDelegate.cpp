/*
 * Runs the app's start-up and then routes system and chat events. didFinishLaunching resets the
 * stored flags, registers sharing, installs the delegate's callbacks in the shared services,
 * connects the chat library and finally raises the window. From then on application notifications
 * are forwarded to the chat library, while its listener calls become alerts or entries in the list
 * of applications. showWelcomeView displays the stored welcome picture and starts the
 * configuration request that may replace it for a later showing. The chat library is optional:
 * chat_ may be null, and each call on it is guarded.
 */
#include "App/Launch/AppDelegate.h"

#include <filesystem>

#include "App/Backend/Answers.h"
#include "App/Backend/BackendAddress.h"
#include "App/Backend/BackendRequest.h"
#include "App/Backend/parameter_Dict.h"
#include "App/Launch/ApplyList.h"
#include "App/Launch/BrivaAPIClient.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/BindWeakly.h"
#include "App/UIHelpers/ScreenCallSite.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Device/SharingService.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/Net/Reachability.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<log::Logger> appLog() { return log::logger("app"); }
std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// A setting that is absent yields the fallback, which is an empty string unless the caller passes
// one, so callers get no separate signal for a missing key.
std::string setting(std::string_view name, std::string fallback = {}) {
    return DeploymentSettings::string(name).value_or(std::move(fallback));
}

// titleKey is looked up in the string table but message is shown as it stands, so callers localise
// the message first.
void alert(const std::string& titleKey, const std::string& message) {
    auto& strings = LocalizedStrings::main();
    auto view = std::make_shared<AlertView>(strings.string(titleKey), message, strings.string("ok"),
                                            std::vector<std::string>{});
    view->show();
}

// Both auto-login callbacks end here on an error. The notification carries false under "object",
// so observers learn of the failed login as well as the user.
void autoLoginFailed() {
    NotificationCenter::defaultCenter().post(notificationName::loginStateChange, {}, Json{{"object", false}});
    alert("prompt", LocalizedStrings::main().string("login.errorAutoLogin"));
}

}  // namespace

// Scans the text once from left to right, and inserted arguments are not scanned again, so a user
// name containing "%@" stays literal. Placeholders beyond the last argument are copied unchanged:
// "%@ joined %@" with the single argument "Ann" gives "Ann joined %@". Surplus arguments are
// ignored.
std::string localizedFormat(const std::string& key, std::initializer_list<std::string> arguments) {
    auto text = LocalizedStrings::main().string(key);
    std::string out;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "%@") == 0 && next != arguments.end()) {
            out += *next++;
            // Steps over the "@"; the loop's own increment steps over the "%".
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void ShowMessageAlert(const std::string& message) {
    auto view = std::make_shared<AlertView>("", message, "OK", std::vector<std::string>{});
    view->show();
}

// chat_ is read from the services_ member because the parameter may already have been moved from.
// This relies on services_ being declared before chat_ in the class, since members are initialised
// in declaration order.
AppDelegate::AppDelegate(AppServicesPtr services)
    : services_(services ? std::move(services) : AppServices::none()), chat_(services_->chat) {}
AppDelegate::~AppDelegate() = default;

std::string AppDelegate::welcomeFolder() { return AppFolders::documents() + "/welcome"; }

bool AppDelegate::didFinishLaunching(Application&, const Json& launchOptions) {
    auto model = Device::current().model;
    appLog()->info("deviceType = {}", model);
    defaults()->setString(model.find("iPad") != std::string::npos ? "1" : "0", userDefault::isiPad);
    BrivaAPIClient::sharedClient();
    // Both flags go back to "0" at each launch, whatever the previous run stored. They are kept as
    // strings, like the iPad flag above.
    defaults()->setString("0", userDefault::islogin);
    defaults()->setString("0", userDefault::isanquan);
    defaults()->synchronize();
    SharingService::shared().registerApp(setting("app.sharing.appKey"));
    initializePlat();

    // The delegate owns the services: they hold it weakly.
    services_->showWelcomeView = bindWeakly(weak_from_this(), &AppDelegate::showWelcomeView);
    services_->setOrientations = bindWeakly(weak_from_this(), &AppDelegate::setOrientations);
    backend::SessionLostRoad::shared().setPresenter(std::make_shared<LoginScreenPresenter>());

    quorvixApplication(launchOptions);

    parameter_Dict::store(parameter_Dict::getGeneralParameters(1));

    window_ = std::make_shared<Window>(Screen::main().bounds());
    window_->setBackgroundColor(Color::white());
    auto menu = NibRegistry::shared().instantiateViewController("Main_iPhone", "leftView");
    // If the storyboard gives no menu, the window still appears, without a root controller, and
    // the launch still reports success.
    if (menu) window_->setRootViewController(NavigationController::withRoot(menu));
    window_->makeKeyAndVisible();
    return true;
}

void AppDelegate::willResignActive(Application& application) {
    NotificationCenter::defaultCenter().post("applicationWillEnterForeground:", NotificationObject(&application));
}

void AppDelegate::initializePlat() {
    auto& sharing = SharingService::shared();
    // QQ and QZone are connected with the same app id, so it is read once.
    const auto qqAppId = setting("app.sharing.qqAppId");
    sharing.connectSMS();
    sharing.connectQQ(qqAppId, kQQEntryClass);
    sharing.connectQZone(qqAppId, setting("app.sharing.qzoneAppSecret"));
    sharing.connectWeChat(setting("app.sharing.wechatAppId"), setting("app.sharing.wechatAppSecret"),
                          kWeChatEntryClass);
}

bool AppDelegate::handleOpenURL(const std::string& url) {
    return SharingService::shared().handleOpenURL(url, this);
}

bool AppDelegate::openURL(Application&, const std::string& url, const std::string& sourceApplication) {
    return SharingService::shared().handleOpenURL(url, sourceApplication, this);
}

unsigned AppDelegate::supportedInterfaceOrientations(Application&, Window*) {
    // 26 is 2 + 8 + 16, so the wider mask still contains the bit of the narrow one: switching
    // orientations_ on adds choices and takes none away.
    return orientations_ ? 26u : 2u;
}

// ---- Welcome picture and server configuration ----

void AppDelegate::showWelcomeView() {
    // A second call while the first animation is running takes the old picture down at once, so
    // two never lie on top of each other.
    if (welcomeView_) welcomeView_->removeFromSuperview();
    auto name = defaults()->stringForKey(userDefault::WelcomePicName).value_or("");
    // The name is stored only after a download has been decoded and moved into place, so an empty
    // name means the bundled "Default" picture is used.
    Image picture = name.empty() ? Image::named("Default") : Image::fromFile(welcomeFolder() + "/" + name);
    auto bounds = Screen::main().bounds();
    welcomeView_ = std::make_shared<View>(bounds);
    if (window_) {
        window_->addSubview(welcomeView_);
        // The login screen asks for the picture while it is about to appear, before its view
        // is in the window: raise the picture over it once that presentation has put it there.
        DispatchQueue::main()->async([window = std::weak_ptr<Window>(window_), view = welcomeView_] {
            // Does nothing if the window is gone or the view has already left it, for instance
            // because a later call replaced it.
            if (auto w = window.lock(); w && view->superview() == w) w->bringSubviewToFront(view);
        });
    }
    auto imageView = std::make_shared<ImageView>(picture);
    imageView->setFrame(bounds);
    welcomeView_->addSubview(imageView);
    // Full opacity and the untransformed size are the starting state; the animation runs from here
    // to one and a half times the size and alpha 0 within three seconds.
    imageView->setAlpha(1);
    imageView->setTransform(AffineTransform());
    auto view = welcomeView_;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    View::animate(3.0, [imageView] {
        imageView->setTransform(AffineTransform::scaling(1.5, 1.5));
        imageView->setAlpha(0);
    }, [imageView, view, weak](bool) {
        imageView->removeFromSuperview();
        view->removeFromSuperview();
        // A newer call may have put another view into welcomeView_ by now, so the member is
        // cleared only if it still holds this animation's view. The weak pointer lets the delegate
        // go away while the animation runs.
        if (auto s = weak.lock(); s && s->welcomeView_ == view) s->welcomeView_.reset();
    });
    // The picture on screen has been loaded by now, so whatever this request downloads is first
    // seen at a later call.
    getWelcomeInfo();
}

// Asks for the configuration, stores what it contains and then, if it names a picture, downloads
// that. Each way out calls done, so finished tells the caller that the work has ended, not that it
// succeeded.
void AppDelegate::getWelcomeInfo(std::function<void()> finished) {
    auto done = [finished] {
        if (finished) finished();
    };
    // The token doubles as a "started" flag. This method runs at each showing of the welcome
    // picture, but the observer is added and monitoring started only once per delegate. The
    // callback is delivered on the main queue because it shows a toast.
    if (!reachabilityToken_) {
        reachabilityToken_ = Reachability::shared().addObserver(
            [](ReachabilityStatus status) {
                switch (status.reachability) {
                    case NetworkReachability::notDetermined: showLogoToastBar("未知网络"); break;
                    case NetworkReachability::notReachable: showLogoToastBar("无网络"); break;
                    case NetworkReachability::cellular: showLogoToastBar("蜂窝数据"); break;
                    case NetworkReachability::wifi: showLogoToastBar("WiFi"); break;
                }
            },
            DispatchQueue::main());
        Reachability::shared().startMonitoring();
    }
    auto client = HttpClient::shared();
    client->send(backend::backendCall(HttpRequest::get(backend::loadConfigUrl())), [done](HttpResponse response) {
        // The acceptance rule of every backend answer: status, content type, a JSON body.
        if (const auto refusal = jsonResponseRefusal(response)) {
            appLog()->warn("Error: {}", *refusal);
            done();
            return;
        }
        auto body = json::parse(response.body);
        if (!body || !body->is_object()) return done();
        const Json* result = json::array(*body, "result");
        if (!result || result->empty()) return done();
        const auto config = answers::loadConfig(*result);
        // An answer without a value keeps the stored one.
        if (!config.telephone.empty()) defaults()->setString(config.telephone, userDefault::serviceTel);
        if (!config.serverIp.empty()) backend::acceptServerAddress(config.serverIp);
        defaults()->synchronize();
        const std::string& pictureUrl = config.welcomePic;
        if (pictureUrl.empty()) return done();
        // The error_code forms of the file functions are used from here on, so a file system
        // failure does not throw inside a network callback.
        std::error_code ec;
        fs::create_directories(welcomeFolder(), ec);
        auto target = welcomeFolder() + "/" + kWelcomeFileName;
        // The download goes to "welcomepicture.download" beside the real file, so a broken
        // transfer cannot damage the picture in use.
        auto fresh = target + ".download";
        HttpClient::shared()->send(HttpRequest::download(pictureUrl, fresh), [target, fresh, done](HttpResponse picture) {
            std::error_code error;
            // Only a picture that arrived whole and decodes replaces the old one.
            if (!picture.succeeded() || Image::fromFile(fresh).isEmpty()) {
                fs::remove(fresh, error);
                appLog()->warn("Error: welcome picture not updated");
                return done();
            }
            // Both paths are in the same folder, so the rename swaps the new picture in without
            // copying it. The name is stored only after that has worked, which keeps
            // showWelcomeView from looking for a file that was not put there.
            fs::rename(fresh, target, error);
            if (error) return done();
            defaults()->setString(kWelcomeFileName, userDefault::WelcomePicName);
            defaults()->synchronize();
            appLog()->info("欢迎图片更新成功");
            done();
        });
    });
}

// ---- Chat glue ----

void AppDelegate::quorvixApplication(const Json& launchOptions) {
    if (launchOptions.is_object() && launchOptions.contains("remoteNotification")) {
        didReceiveRemoteNotification(launchOptions["remoteNotification"]);
    }
    registerRemoteNotification();
    // isSpecifyServer has to stay the first operand: besides answering, it registers the private
    // server and writes user defaults, and the latter should happen even without a chat library.
    // When it returns true, the normal registration is skipped so the library is not registered
    // twice.
    if (!isSpecifyServer() && chat_) {
        chat_->registerSDK(setting("app.chat.appKey"), setting("app.chat.apnsCertName"),
                           Json{{"QUORVIX_CONFIG_ENABLECONSOLELOGGER", true}});
    }
    if (chat_) chat_->setIsAutoFetchBuddyList(true);
    // The listener is attached before the library handles the launch, so events it raises during
    // that call already reach the delegate.
    registerQuorvixNotification();
    if (chat_) chat_->didFinishLaunchingWithOptions(launchOptions);
    setupNotifiers();
}

void AppDelegate::registerRemoteNotification() {
    Application::shared().applicationIconBadgeNumber = 0;
    Application::shared().registerForRemoteNotifications(
        remoteNotificationType::alert | remoteNotificationType::badge | remoteNotificationType::sound);
}

// Returns true when the debug server is enabled, which tells quorvixApplication to leave out the
// normal registration. Otherwise it only settles the "use IP" preference and returns false.
bool AppDelegate::isSpecifyServer() {
    auto d = defaults();
    // The debug server is a developer setting: a user default anything can write does not
    // switch the chat library to another server.
    if (DeploymentSettings::boolean("app.debugServer.enable").value_or(false)) {
        // A value already in user defaults wins. If there is none, the deployment setting is used
        // and written back, so from the next run on the stored copy decides, even if the setting
        // has changed since.
        auto read = [&](const char* key, const char* settingName) {
            auto value = d->stringForKey(key);
            if (!value) {
                value = setting(settingName);
                d->setString(*value, key);
            }
            return *value;
        };
        auto appKey = read("identifier_appkey", "app.debugServer.appKey");
        auto imServer = read("identifier_imserver", "app.debugServer.imServer");
        auto imPort = read("identifier_import", "app.debugServer.imPort");
        auto restServer = read("identifier_restserver", "app.debugServer.restServer");
        d->synchronize();
        if (chat_) {
            chat_->registerPrivateServer(Json{{"QUORVIX_APPKEY", appKey},
                                              {"QUORVIX_APNSCERTNAME", setting("app.debugServer.apnsCertName")},
                                              {"QUORVIX_API_ADDRESS", restServer},
                                              {"QUORVIX_IM_ADDRESS", imServer},
                                              {"QUORVIX_GROUP_DOMAIN", setting("app.debugServer.groupDomain")},
                                              {"QUORVIX_CHAT_DOMAIN", setting("app.debugServer.chatDomain")},
                                              {"QUORVIX_IM_PORT", imPort}});
        }
        return true;
    }
    // The raw object is fetched to tell "not stored yet" from a stored false, which the bool alone
    // would not show. Only a missing value is filled in with true, so a choice of false survives.
    auto useIp = d->objectForKey(userDefault::identifier_userip_enable);
    if (!useIp.is_null()) {
        if (chat_) chat_->setIsUseIp(d->boolForKey(userDefault::identifier_userip_enable));
    } else {
        d->setBool(true, userDefault::identifier_userip_enable);
        d->synchronize();
    }
    return false;
}

void AppDelegate::registerQuorvixNotification() {
    // Removing first makes it harmless to call this again: the delegate does not end up attached
    // twice.
    unRegisterQuorvixNotification();
    // shared_from_this needs the delegate to be held by a shared_ptr already, so this cannot be
    // called from the constructor.
    if (chat_) chat_->addListener(std::static_pointer_cast<ChatGlueListener>(shared_from_this()));
}

void AppDelegate::unRegisterQuorvixNotification() {
    if (chat_) chat_->removeListener();
}

// Adds one observer per table row, so that, for example, the did-enter-background notification
// reaches the library as E::didEnterBackground. Call it once per delegate: the tokens are appended
// to notifiers_, and a second call would forward each event twice.
void AppDelegate::setupNotifiers() {
    using E = ChatLibrary::AppEvent;
    const std::pair<const char*, E> events[] = {
        {ApplicationDidEnterBackgroundNotification, E::didEnterBackground},
        {ApplicationWillEnterForegroundNotification, E::willEnterForeground},
        {ApplicationDidFinishLaunchingNotification, E::didFinishLaunching},
        {ApplicationDidBecomeActiveNotification, E::didBecomeActive},
        {ApplicationWillResignActiveNotification, E::willResignActive},
        {ApplicationDidReceiveMemoryWarningNotification, E::didReceiveMemoryWarning},
        {ApplicationWillTerminateNotification, E::willTerminate},
        {"ApplicationProtectedDataWillBecomeUnavailable", E::protectedDataWillBecomeUnavailable},
        {"ApplicationProtectedDataDidBecomeAvailable", E::protectedDataDidBecomeAvailable},
    };
    // The observers hold the library weakly, so they do not keep it alive; once it is gone the
    // notifications are ignored.
    std::weak_ptr<ChatLibrary> chat = chat_;
    for (const auto& [name, event] : events) {
        // Inside the capture, event is copied under its own name because C++17 does not allow a
        // structured binding to be captured directly.
        notifiers_.push_back(NotificationCenter::defaultCenter().addObserverForName(
            name, {}, nullptr, [chat, event = event](const Notification&) {
                if (auto c = chat.lock()) c->forward(event);
            }));
    }
}

void AppDelegate::didRegisterForRemoteNotifications(Application&, const std::string& deviceToken) {
    if (chat_) chat_->didRegisterForRemoteNotificationsWithDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(Application&, const std::string& error) {
    // The library hears of the failure before the user does; without a library the alert still
    // appears.
    if (chat_) chat_->didFailToRegisterForRemoteNotificationsWithError(error);
    alert("apns.failToRegisterApns", error);
}

void AppDelegate::didReceiveRemoteNotification(Application&, const Json& userInfo) {
    didReceiveRemoteNotification(userInfo);
}

// Shows the whole payload as JSON indented by four spaces. Notifications that arrive while the app
// runs and the one that launched it both end here.
void AppDelegate::didReceiveRemoteNotification(const Json& userInfo) { alert("apns.content", userInfo.dump(4)); }

void AppDelegate::willAutoLoginWithInfo(const std::optional<std::string>& error) {
    if (error) {
        autoLoginFailed();
        return;
    }
    if (chat_) {
        // The import comes before the load, so the data just brought into the new database is
        // included in what is loaded.
        chat_->importDataToNewDatabase();
        chat_->loadDataFromDatabase();
    }
    alert("prompt", LocalizedStrings::main().string("login.beginAutoLogin"));
}

void AppDelegate::didAutoLoginWithInfo(const std::optional<std::string>& error) {
    if (error) {
        autoLoginFailed();
        return;
    }
    // The group list is requested only after the login has succeeded; an error has already
    // returned above.
    if (chat_) chat_->asyncFetchMyGroupsList();
    alert("prompt", LocalizedStrings::main().string("login.endAutoLogin"));
}

void AppDelegate::didReceiveBuddyRequest(const std::string& username, const std::string& message) {
    // A request without a sender could not be answered, so it is dropped. If only the message is
    // empty, a standard sentence with the sender's name takes its place.
    if (username.empty()) return;
    auto text = message.empty() ? localizedFormat("friend.somebodyAddWithName", {username}) : message;
    handOverApply(Json{{"title", username}, {"username", username}, {"applyMessage", text}, {"applyStyle", 0}});
}

void AppDelegate::groupDidLeave(const std::string& groupId, const std::string& subject, int reason) {
    // Only reason 1 is reported, with the text for being removed from the group; other reasons
    // pass silently.
    if (reason != 1) return;
    // The library is asked for the name only if the event brought none. Without a library the name
    // stays empty.
    auto name = subject.empty() && chat_ ? chat_->groupSubject(groupId) : subject;
    ShowMessageAlert(localizedFormat("group.beKicked", {name}));
}

void AppDelegate::didReceiveRejectApplyToJoinGroupFrom(const std::string&, const std::string& groupname,
                                                       const std::string& reason) {
    // A given reason replaces the standard sentence, so the group name is then not added.
    alert("prompt", reason.empty() ? localizedFormat("group.beRefusedToJoin", {groupname}) : reason);
}

void AppDelegate::didReceiveApplyToJoinGroup(const std::string& groupId, const std::string& groupname,
                                             const std::string& applyUsername, const std::string& reason,
                                             const std::optional<std::string>& error) {
    if (groupId.empty() || applyUsername.empty()) return;
    // The two texts take a different number of arguments: without a reason the applicant and the
    // group, with one the reason as the third.
    auto message = reason.empty() ? localizedFormat("group.applyJoin", {applyUsername, groupname})
                                  : localizedFormat("group.applyJoinWithName", {applyUsername, groupname, reason});
    // On an error the request is not handed over; its sentence is built into the failure text
    // instead, so the user can see which application it was.
    if (error) {
        alert("error", localizedFormat("group.sendApplyFail", {message, *error}));
        return;
    }
    // A group application carries applyStyle 2 and the group's id, whereas a friend request
    // carries 0 and no group.
    handOverApply(Json{{"title", groupname},
                       {"username", applyUsername},
                       {"groupId", groupId},
                       {"groupname", groupname},
                       {"applyMessage", message},
                       {"applyStyle", 2}});
}

void AppDelegate::handOverApply(const Json& apply) {
    // A handler installed in the services takes the request alone. The shared list is used only
    // when there is none, so a request is not entered twice.
    if (services_ && services_->addNewApply) return services_->addNewApply(apply);
    ApplyList::shareController().addNewApply(apply);
}

void AppDelegate::didAcceptInvitationFromGroup(const std::string& groupId, const std::string& subject, bool failed) {
    if (failed) return;
    // The group id stands in for a missing subject, so the sentence does not end up without a
    // name.
    alert("prompt", localizedFormat("group.agreedAndJoined", {subject.empty() ? groupId : subject}));
}

void AppDelegate::didBindDeviceWithError(const std::optional<std::string>& error) {
    // A successful binding stays silent; only a failure is shown, and the error text itself is not
    // included.
    if (error) ShowMessageAlert(LocalizedStrings::main().string("apns.failToBindDeviceToken"));
}
