#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {
class ViewController;
}

// What the login screen asks of the rest of the app, installed by the application delegate at
// launch: the chat login, the launch's welcome picture and the guest camera list. Tests put
// fakes here. Main thread only.
struct LoginHooks {
    // Logs the chat account in; `done(true)` on success, always once, on the main queue.
    using ChatLogin = std::function<void(const std::string& username, const std::string& password,
                                         std::function<void(bool ok)> done)>;
    ChatLogin chatLogin;
    std::function<void()> showWelcomeView;
    // A camera list set up as a guest screen; nothing is pushed when it answers null.
    std::function<std::shared_ptr<platform::ViewController>()> makeGuestCameraList;

    static LoginHooks& shared();
};

// "telprompt:" only ever carries a phone number: digits with an optional leading "+", after
// "-", spaces and parentheses are stripped. Empty when the text is anything else.
std::string dialableNumber(const std::string& text);
