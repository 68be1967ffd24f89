#pragma once
// The base of the chat screens: made with the app's services and the chat context, and laying
// out their content themselves: content never goes under the navigation bar or the tool and tab
// bars, whatever their translucency.

#include <utility>

#include "App/Kit/AppScreen.h"
#include "Chat/Kit/ChatContext.h"
#include "Platform/UI/ViewController.h"

template <class Self>
class BaseViewController : public AppScreen<Self> {
public:
    explicit BaseViewController(AppServicesPtr services = nullptr, ChatContext context = {})
        : AppScreen<Self>(std::move(services)), context_(std::move(context)) {}

    // Subclasses call this first in their own viewDidLoad.
    void viewDidLoad() override {
        AppScreen<Self>::viewDidLoad();
        this->edgesForExtendedLayout = platform::RectEdge::none;
    }

    const ChatContext& chatContext() const { return context_; }
    const ChatServicesPtr& chat() const { return context_.chat; }
    // Null when the screen was made without routes.
    ChatRoutes* routes() const { return context_.routes.get(); }

private:
    ChatContext context_;
};
