#pragma once
// The program's one applications screen, made when first needed (by then a chat user is
// usually logged in, whose stored list it loads). The profile scenes make it and hand it the
// app's chat glue; the contact scenes read its list (the badge, the friend search's repeat
// check) and clear it at logout. Main thread only.

#include <memory>

#include "Chat/Contacts/Applications/ApplyViewController.h"
#include "Chat/Scenes/SceneChatRoutes.h"

class SharedApplyScreen {
public:
    explicit SharedApplyScreen(std::weak_ptr<SceneChatRoutes> routes) : routes_(std::move(routes)) {}
    std::shared_ptr<ApplyViewController> get() {
        auto routes = routes_.lock();
        if (!screen_ && routes) screen_ = std::make_shared<ApplyViewController>(routes->app(), routes->context());
        return screen_;
    }

private:
    std::weak_ptr<SceneChatRoutes> routes_;
    std::shared_ptr<ApplyViewController> screen_;
};
