/*
 * Runs login and registration for a chat account. Both buttons pass through mayBeSent, then hand
 * copies of the typed texts to libraryCall, which reports to onLoggedIn or onRegistered. Error
 * codes become message keys in chatsettings, and showMessage displays the localized result. Only a
 * login goes on to change state: it updates the library, announces the new login state and stores
 * the user name that viewDidLoad fills in next time.
 */
#include "Chat/Contacts/Settings/LoginViewController.h"

#include "App/Kit/ViewSpecs.h"
#include "Chat/Contacts/Settings/SettingsRules.h"
#include "Chat/Contacts/Settings/SettingsViewController.h"
#include "Chat/Kit/ChatKeys.h"
#include "Chat/Kit/DismissKeyboard.h"
#include "Chat/Kit/LibraryCall.h"
#include "Chat/Kit/QKAlertView.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"

using namespace platform;

namespace {

// One key serves every account: the format is filled with the fixed word "username".
std::string lastLoginKey() { return chatKey::lastLogin("username"); }

void showMessage(const std::string& message) {
    std::make_shared<AlertView>("", message, localizedString("ok"), std::vector<std::string>{})->show();
}

}  // namespace

// buildControls must come first, since everything after it works on the fields and the switch it
// creates.
void LoginViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(localizedString("AppName"));
    view()->setBackgroundColor(Color::white());
    buildControls();
    setupForDismissKeyboard(self());
    auto delegate = std::static_pointer_cast<TextFieldDelegate>(self());
    usernameTextField_->delegate = delegate;
    passwordTextField_->delegate = delegate;
    if (auto last = lastLoginUsername()) usernameTextField_->setText(*last);
    // The switch starts from the library's own setting, which is the one useIpAction writes back
    // to, so this screen keeps no second copy.
    useIpSwitch_->setOn(chat()->isUseIp(), true);
}

// Lays the controls out at fixed heights, with widths taken from the root view as it is now.
// Margins are 20 points on both sides.
void LoginViewController::buildControls() {
    auto& root = *view();
    const double w = root.bounds().width();
    usernameTextField_ = addField(root, {.frame = {20, 40, w - 40, 40},
                                         .placeholder = localizedString("login.username"),
                                         .fontSize = 15,
                                         .leftInset = 8});
    passwordTextField_ = addField(root, {.frame = {20, 90, w - 40, 40},
                                         .placeholder = localizedString("login.password"),
                                         .fontSize = 15,
                                         .leftInset = 8});
    for (const auto& field : {usernameTextField_, passwordTextField_}) {
        field->layer().borderWidth = 0.5;
        field->layer().borderColor = Color::lightGray();
        field->layer().cornerRadius = 5;
    }
    passwordTextField_->secureTextEntry = true;
    usernameTextField_->returnKeyType = ReturnKeyType::next;
    passwordTextField_->returnKeyType = ReturnKeyType::go;
    addLabel(root, {.frame = {20, 145, w - 110, 31}, .text = localizedString("login.useIp"), .fontSize = 15});
    useIpSwitch_ = std::make_shared<Switch>();
    // The switch keeps its own default size and is only moved, so that its right edge lies 20
    // points from the view's edge.
    auto frame = useIpSwitch_->frame();
    useIpSwitch_->setFrame({w - 20 - frame.size.width, 145, frame.size.width, frame.size.height});
    useIpSwitch_->addTarget(self(), &LoginViewController::useIpAction, ControlEvent::valueChanged);
    root.addSubview(useIpSwitch_);
    // The two buttons share the width left after the margins of 20 and a gap of 10. With w = 320
    // each is 135 wide: register spans 20 to 155 and login 165 to 300.
    registerButton_ = addButton(root, {.frame = {20, 196, (w - 50) / 2, 40},
                                       .title = localizedString("login.register"),
                                       .titleColor = "#ffffff",
                                       .background = "#57bacd",
                                       .cornerRadius = 5});
    loginButton_ = addButton(root, {.frame = {30 + (w - 50) / 2, 196, (w - 50) / 2, 40},
                                    .title = localizedString("login.login"),
                                    .titleColor = "#ffffff",
                                    .background = "#2dc80e",
                                    .cornerRadius = 5});
    onTap(*registerButton_, &LoginViewController::doRegister);
    onTap(*loginButton_, &LoginViewController::doLogin);
}

void LoginViewController::useIpAction() { chat()->setUseIp(useIpSwitch_->isOn()); }

// Both fields share this delegate, so the field is told apart by its address. The password is
// cleared on every new start of editing the name, even if the name then stays the same.
bool LoginViewController::shouldBeginEditing(TextField& field) {
    if (&field == usernameTextField_.get()) passwordTextField_->setText("");
    return true;
}

// Return in the password field takes the same path as the login button, including its checks.
bool LoginViewController::shouldReturn(TextField& field) {
    if (&field == usernameTextField_.get()) {
        passwordTextField_->becomeFirstResponder();
    } else if (&field == passwordTextField_.get()) {
        passwordTextField_->resignFirstResponder();
        doLogin();
    }
    return true;
}

// Spaces count as text here, because nothing is trimmed.
bool LoginViewController::isEmpty() {
    if (!usernameTextField_->text().empty() && !passwordTextField_->text().empty()) return false;
    QKAlertView::showAlertWithTitle(localizedString("prompt"),
                                    localizedString("login.inputNameAndPswd"), {},
                                    localizedString("ok"), {});
    return true;
}

// The order matters to the user: with an empty field the keyboard stays up for more typing, while
// a name refused as Chinese has already closed it. Only the user name gets that second check, not
// the password.
bool LoginViewController::mayBeSent() {
    if (isEmpty()) return false;
    view()->endEditing(true);
    if (chatsettings::isChinese(usernameTextField_->text())) {
        QKAlertView::showAlertWithTitle(localizedString("login.nameNotSupportZh"), "", {},
                                        localizedString("ok"), {});
        return false;
    }
    return true;
}

void LoginViewController::doLogin() {
    if (!mayBeSent()) return;
    // As typed: neither trimmed nor lower-cased.
    loginWithUsername(usernameTextField_->text(), passwordTextField_->text());
}

// The texts are copied into the request, so later edits in the fields cannot change what is being
// registered.
void LoginViewController::doRegister() {
    if (!mayBeSent()) return;
    libraryCall(
        *this, {.hud = "register.ongoing", .hintOnError = false},
        [chat = chat(), username = usernameTextField_->text(),
         password = passwordTextField_->text()](auto answer) {
            chat->registerAccount(username, password, std::move(answer));
        },
        &LoginViewController::onRegistered);
}

// Success and failure share this path: no error is passed on as code 0, which maps to
// "register.success", while code 1007 maps to "register.repeat".
void LoginViewController::onRegistered(const std::string&, const QKErrorPtr& error) {
    // A registration does not log in.
    showMessage(localizedString(chatsettings::registrationErrorText(error ? error->errorCode() : 0).key));
}

void LoginViewController::loginWithUsername(const std::string& username, const std::string& password) {
    libraryCall(
        *this, {.hud = "login.ongoing", .hintOnError = false},
        [chat = chat(), username, password](auto answer) {
            chat->login(username, password, std::move(answer));
        },
        &LoginViewController::onLoggedIn);
}

// An answer without an error but with an empty user name also counts as a failed login; it is
// looked up as code 0 and shows "login.fail".
void LoginViewController::onLoggedIn(const std::string& username, const QKErrorPtr& error) {
    if (error || username.empty()) {
        const auto text = chatsettings::loginErrorText(error ? error->errorCode() : 0);
        // The key is empty only for codes 404 and 1005, which can only come from an error object,
        // so error is not null when its description is read. A new empty key for code 0 would
        // break that.
        showMessage(text.key.empty() ? error->description() : localizedString(text.key));
        return;
    }
    // Reached only after a successful login. The account's data is requested before the
    // notification is posted, so observers run after that call has been made.
    chat()->setAutoLoginEnabled(true);
    chat()->loadAccountData();
    NotificationCenter::defaultCenter().post(SettingsViewController::kLoginStateChange, {},
                                             Json{{"loginState", true}});
    saveLastLoginUsername();
}

// Stores the name the library reports, not the text in the field. If the library reports none, the
// name stored earlier stays.
void LoginViewController::saveLastLoginUsername() {
    const auto username = chat()->loginUsername();
    if (username.empty()) return;
    auto defaults = UserDefaults::standard();
    defaults->setString(username, lastLoginKey());
    defaults->synchronize();
}

// An empty stored value is treated like a missing one, so a returned name has at least one
// character.
std::optional<std::string> LoginViewController::lastLoginUsername() {
    auto value = UserDefaults::standard()->stringForKey(lastLoginKey());
    if (!value || value->empty()) return std::nullopt;
    return value;
}
