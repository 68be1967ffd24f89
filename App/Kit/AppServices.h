#pragma once

#include <functional>
#include <memory>

#include "App/Kit/ChatLibrary.h"

namespace platform {
class HttpClient;
class ViewController;
}  // namespace platform

// What screens need from the rest of the app, handed to each screen when the scene table
// makes it. The application delegate owns the one of the process; tests make their own.
// Main thread only.
struct AppServices {
    // The backend's HTTP client; null: the shared one.
    std::shared_ptr<platform::HttpClient> backendClient;
    // The chat library; null: no chat (its login fails, its log-off does nothing).
    std::shared_ptr<ChatLibrary> chat;
    // The launch's welcome picture (installed by the application delegate).
    std::function<void()> showWelcomeView;
    // Lets the app turn to landscape (full-screen video) or keeps it upright (installed by the
    // application delegate; empty: the app stays as it is).
    std::function<void(bool)> setOrientations;
    // The applications screen's intake of the friend requests and group applications that the
    // chat glue receives (installed by the chat scenes); empty: the app's ApplyList keeps them.
    std::function<void(const platform::Json& apply)> addNewApply;
    // A camera list set up as a guest screen; nothing is pushed when it answers null.
    std::function<std::shared_ptr<platform::ViewController>()> makeGuestCameraList;

    // Services with nothing installed: the shared HTTP client and no chat.
    static std::shared_ptr<AppServices> none() { return std::make_shared<AppServices>(); }
};
using AppServicesPtr = std::shared_ptr<AppServices>;
