#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Kit/AppServices.h"
#include "Platform/Core/Json.h"
#include "Platform/UI/Application.h"

namespace platform {
class View;
class Window;
class ReachabilityObserverToken;
class NotificationObserverToken;
}  // namespace platform

// The app's delegate: the launch order (device kind, network watcher, login flags, sharing
// registration, chat glue, common request parameters, the window rooted in the side menu), the
// incoming addresses for the sharing service, the orientations for full-screen video, the
// welcome picture and the one unsigned configuration request. One per process.
class AppDelegate : public platform::ApplicationDelegate,
                    public ChatGlueListener,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    static constexpr const char* kWelcomeFileName = "welcomepicture";

    // The delegate owns the app's services (the chat library among them) and installs its
    // own part in them (the welcome picture) at launch.
    explicit AppDelegate(AppServicesPtr services);
    ~AppDelegate() override;

    // The open SDK entry classes handed to the sharing service's QQ and WeChat targets.
    static constexpr const char* kQQEntryClass = "QQOpenSDK";
    static constexpr const char* kWeChatEntryClass = "WeChatOpenSDK";

    // Takes every launch and does nothing more: the whole start-up order runs in didFinishLaunching.
    bool willFinishLaunching(platform::Application&, const platform::Json&) override { return true; }
    bool didFinishLaunching(platform::Application& application, const platform::Json& launchOptions) override;
    // Connects the sharing service's targets (SMS, QQ, QQ zone, WeChat) with their settings.
    void initializePlat();
    // An incoming address without a source application; the sharing service's answer.
    bool handleOpenURL(const std::string& url);
    void willResignActive(platform::Application& application) override;
    bool openURL(platform::Application& application, const std::string& url, const std::string& sourceApplication) override;
    void didRegisterForRemoteNotifications(platform::Application& application, const std::string& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(platform::Application& application, const std::string& error) override;
    void didReceiveRemoteNotification(platform::Application& application, const platform::Json& userInfo) override;
    unsigned supportedInterfaceOrientations(platform::Application& application, platform::Window* window) override;

    bool Orientations() const { return orientations_; }
    void setOrientations(bool on) { orientations_ = on; }

    void showWelcomeView();
    // `finished` (optional) runs once the configuration and the picture are dealt with.
    void getWelcomeInfo(std::function<void()> finished = {});
    std::shared_ptr<platform::Window> window() const { return window_; }
    const AppServicesPtr& services() const { return services_; }
    std::shared_ptr<platform::View> welcomeView() const { return welcomeView_; }
    // "<Documents>/welcome".
    static std::string welcomeFolder();

    // ---- Chat glue ----
    void quorvixApplication(const platform::Json& launchOptions);
    void registerRemoteNotification();
    bool isSpecifyServer();
    void registerQuorvixNotification();
    void unRegisterQuorvixNotification();
    void setupNotifiers();
    // Chat glue events (main queue).
    void willAutoLoginWithInfo(const std::optional<std::string>& error) override;
    void didAutoLoginWithInfo(const std::optional<std::string>& error) override;
    void didReceiveBuddyRequest(const std::string& username, const std::string& message) override;
    void groupDidLeave(const std::string& groupId, const std::string& subject, int reason) override;
    void didReceiveRejectApplyToJoinGroupFrom(const std::string& groupId, const std::string& groupname,
                                              const std::string& reason) override;
    void didReceiveApplyToJoinGroup(const std::string& groupId, const std::string& groupname,
                                    const std::string& applyUsername, const std::string& reason,
                                    const std::optional<std::string>& error) override;
    void didAcceptInvitationFromGroup(const std::string& groupId, const std::string& subject, bool failed) override;
    void didBindDeviceWithError(const std::optional<std::string>& error) override;
    void didReceiveRemoteNotification(const platform::Json& userInfo) override;

private:
    // To the applications screen when there is one, else to the app's own list.
    void handOverApply(const platform::Json& apply);

    AppServicesPtr services_;
    std::shared_ptr<ChatLibrary> chat_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::View> welcomeView_;
    bool orientations_ = false;
    std::shared_ptr<platform::ReachabilityObserverToken> reachabilityToken_;
    std::vector<std::shared_ptr<platform::NotificationObserverToken>> notifiers_;
};

// An alert without title with the message and the single button "OK".
void ShowMessageAlert(const std::string& message);
// A text of the app's string table with each "%@" replaced by the next argument.
std::string localizedFormat(const std::string& key, std::initializer_list<std::string> arguments = {});
