#pragma once

#include <functional>
#include <memory>
#include <string>

#include "App/Backend/BackendRequest.h"

namespace platform {
class ViewController;
}
class ViewControllerHUD;

// The call site of a screen's backend requests: its HUD, its list's refresh view, its action
// button and its navigation controller. It keeps the screen alive while a request runs.
class ScreenCallSite : public backend::BackendCallSite {
public:
    // `hud` is the screen itself (a ViewController that also inherits ViewControllerHUD).
    ScreenCallSite(std::shared_ptr<platform::ViewController> screen, ViewControllerHUD& hud,
                   std::function<void()> endRefreshing = {}, std::function<void()> enableActionButton = {});

    void showRequestHud() override;
    void hideRequestHud() override;
    void endRefreshing() override;
    void showFailureToast(const std::string& text) override;
    void popToRootScreen() override;

private:
    std::shared_ptr<platform::ViewController> screen_;
    ViewControllerHUD& hud_;  // part of screen_, which this object keeps alive
    std::function<void()> endRefreshing_;
    std::function<void()> enableActionButton_;
};

// The session-lost road's screens: a new login screen (the scene "BB_LoginViewController" of
// the nib registry) in a new navigation controller, presented from the key window's top-most
// screen; the toast bar with the logo.
class LoginScreenPresenter : public backend::LoginPresenter {
public:
    static constexpr const char* kLoginScreenName = "BB_LoginViewController";

    void presentLoginScreen(std::function<void()> presented) override;
    bool isLoginScreenUp() const override;
    void showToastBar(const std::string& text) override;

private:
    std::weak_ptr<platform::ViewController> presented_;
};
