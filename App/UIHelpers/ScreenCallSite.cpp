/*
 * Connects the backend's request handling to the visible screen. One class passes a request's
 * events to the screen's HUD, its optional callbacks and its navigation controller; the other puts
 * up the login screen when a session is lost and reports whether it is still there. The presenter
 * remembers that login screen only weakly, so its answer follows the real state of the screen and
 * doesn't keep it alive.
 */
#include "App/UIHelpers/ScreenCallSite.h"

#include "App/UIHelpers/ToastBar.h"
#include "App/UIHelpers/ViewControllerHUD.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

ScreenCallSite::ScreenCallSite(std::shared_ptr<platform::ViewController> screen, ViewControllerHUD& hud,
                               std::function<void()> endRefreshing, std::function<void()> enableActionButton)
    : screen_(std::move(screen)),
      hud_(hud),
      endRefreshing_(std::move(endRefreshing)),
      enableActionButton_(std::move(enableActionButton)) {}

// No text is passed, so the HUD shows without a label; the text is optional and not merely empty.
void ScreenCallSite::showRequestHud() { hud_.showHudInView(screen_->view(), std::nullopt); }

void ScreenCallSite::hideRequestHud() { hud_.hideHud(); }

void ScreenCallSite::endRefreshing() {
    // Screens without a refreshing list leave this callback empty, and calling an empty
    // std::function would throw.
    if (endRefreshing_) endRefreshing_();
}

void ScreenCallSite::showFailureToast(const std::string& text) {
    showLogoToastBar(text);
    // The button comes back on failure so that the user can try again.
    if (enableActionButton_) enableActionButton_();
    hud_.hideHud();
}

void ScreenCallSite::popToRootScreen() {
    // A screen that is in no navigation controller has nothing to pop.
    if (auto navigation = screen_->navigationController()) navigation->popToRootViewController(true);
}

void LoginScreenPresenter::presentLoginScreen(std::function<void()> presented) {
    auto window = platform::Application::shared().keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    // The login screen is made before either result is checked, so its factory runs even when
    // there is no screen to present from.
    auto login = platform::NibRegistry::shared().instantiateViewController(kLoginScreenName, kLoginScreenName);
    if (!top || !login) {
        // Nothing to present from (or no login screen): the rest of the road still runs.
        if (presented) presented();
        return;
    }
    auto navigation = std::make_shared<platform::NavigationController>(login);
    // The navigation controller is remembered, not the login screen inside it, because it is the
    // one being presented and dismissed.
    presented_ = navigation;
    // The callback is moved into the presentation; together with the early return above, each path
    // hands it on or runs it once.
    top->presentViewController(navigation, true, std::move(presented));
}

bool LoginScreenPresenter::isLoginScreenUp() const {
    // A login screen on its way out no longer stands for this session loss: a takeover met by
    // its own address books takes the road again.
    auto navigation = presented_.lock();
    // All three must hold: the controller still exists, something presents it, and it isn't being
    // dismissed. Existence alone isn't enough, as other owners may hold it after it has left the
    // screen.
    return navigation && navigation->presentingViewController() != nullptr && !navigation->isBeingDismissed();
}

void LoginScreenPresenter::showToastBar(const std::string& text) { showLogoToastBar(text); }
