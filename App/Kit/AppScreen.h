#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "App/Backend/BackendRequest.h"
#include "App/Kit/AppServices.h"
#include "App/Kit/BindWeakly.h"
#include "App/UIHelpers/ScreenCallSite.h"
#include "App/UIHelpers/ViewControllerHUD.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ViewController.h"

// The base of the app's screens. `Self` names its class once (`static constexpr const char*
// kClassName`), which is also the name the scene table registers. Everything a screen hands
// out (control targets, gestures, observers, timers, backend answers) holds it weakly: once
// the screen is gone, nothing of it runs. `Base` is the controller the screen is: a plain view
// controller, or one that holds others (a tab bar controller, a navigation controller).
//
//     class BB_ExampleViewController : public AppScreen<BB_ExampleViewController> {
//     public:
//         static constexpr const char* kClassName = "BB_ExampleViewController";
//         using AppScreen::AppScreen;
//         ...
//     };
template <class Self, class Base = platform::ViewController>
class AppScreen : public Base, public ViewControllerHUD {
public:
    explicit AppScreen(AppServicesPtr services = nullptr)
        : services_(services ? std::move(services) : AppServices::none()) {}

    std::string className() const override { return Self::kClassName; }
    const AppServicesPtr& services() const { return services_; }

    std::shared_ptr<Self> self() { return std::static_pointer_cast<Self>(this->sharedController()); }
    std::weak_ptr<Self> weakSelf() { return self(); }

    // bindWeakly on the screen: gestures, observers, timers and answers do nothing once the
    // screen is gone.
    template <class Method>
    auto bind(Method method) {
        return bindWeakly(weakSelf(), method);
    }
    // With every argument of the method bound now (see bindWeakly).
    template <class Method, class First, class... Rest>
    auto bind(Method method, First first, Rest... rest) {
        return bindWeakly(weakSelf(), method, std::move(first), std::move(rest)...);
    }

    // Calls `method` on touch up inside.
    template <class Method>
    void onTap(platform::Control& control, Method method) {
        control.addAction(platform::ControlEvent::touchUpInside, bind(method), this);
    }

    // Observes a notification for the screen's lifetime.
    template <class Method>
    void observe(std::string_view name, Method method) {
        platform::NotificationCenter::defaultCenter().addObserver(weakSelf(), name, {}, bind(method));
    }

    // Sends a backend call; `onAnswer` gets every answer that does not take the session-lost
    // road, while the screen lives. The HUD shows over the screen's view when `call.showHud`
    // is set; the failure form of the call decides what a failed transfer does.
    template <class Method>
    platform::HttpRequestHandle request(backend::BackendCall call, Method onAnswer) {
        call.onAnswer = bind(onAnswer);
        return send(std::move(call));
    }
    // The same with a typed answer: `parse(answer.result)` is what `onAnswer` gets.
    template <class Parser, class Method>
    platform::HttpRequestHandle request(backend::BackendCall call, Parser parse, Method onAnswer) {
        call.onAnswer = [handle = bind(onAnswer), parse](const backend::BackendAnswer& answer) {
            handle(parse(answer.result));
        };
        return send(std::move(call));
    }

protected:
    // What `request` sends through, with the screen as the call's site. Lists give their
    // own site (with the refresh views).
    platform::HttpRequestHandle send(backend::BackendCall call,
                                     std::function<void()> endRefreshing = {}) {
        auto site = std::make_shared<ScreenCallSite>(this->sharedController(), *this, std::move(endRefreshing));
        return backend::BackendRequest::send(std::move(site), std::move(call), services_->backendClient);
    }

private:
    AppServicesPtr services_;
};
