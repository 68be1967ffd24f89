#pragma once
// The chat client's own login and registration of a chat account (user name and password), and
// the switch for the library's IP access. Its controls are laid out in code by view specs. A
// successful login turns automatic login on, loads the account's data, posts
// "loginStateChange" and remembers the user name for the next time the screen loads; failures
// show the texts of the error table and keep what was typed. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Chat/Kit/BaseViewController.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TextInput.h"

class LoginViewController : public BaseViewController<LoginViewController>,
                            public platform::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "LoginViewController";
    using BaseViewController::BaseViewController;

    void viewDidLoad() override;

    void doLogin();
    void doRegister();
    void useIpAction();

    // The user name of the last successful login from this screen, or none.
    static std::optional<std::string> lastLoginUsername();

    const std::shared_ptr<platform::TextField>& usernameTextField() const { return usernameTextField_; }
    const std::shared_ptr<platform::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<platform::Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<platform::Button>& registerButton() const { return registerButton_; }
    const std::shared_ptr<platform::Switch>& useIpSwitch() const { return useIpSwitch_; }

    // Starting to edit the user name clears the password; Return moves on, then logs in.
    bool shouldBeginEditing(platform::TextField& field) override;
    bool shouldReturn(platform::TextField& field) override;

private:
    void buildControls();
    // True (after saying so) when a field is empty.
    bool isEmpty();
    // The checks both buttons make; false when the typed name may not be sent.
    bool mayBeSent();
    void loginWithUsername(const std::string& username, const std::string& password);
    void onLoggedIn(const std::string& username, const QKErrorPtr& error);
    void onRegistered(const std::string& username, const QKErrorPtr& error);
    void saveLastLoginUsername();

    std::shared_ptr<platform::TextField> usernameTextField_;
    std::shared_ptr<platform::TextField> passwordTextField_;
    std::shared_ptr<platform::Button> registerButton_;
    std::shared_ptr<platform::Button> loginButton_;
    std::shared_ptr<platform::Switch> useIpSwitch_;
};
