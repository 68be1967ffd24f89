#pragma once
// Script snippets the tour's parts share, so a change of the login form or the menu is made once.

#include <string>

// From the login screen: types the account and password over what the fields hold (a login
// screen after a logout shows the last account), logs in and waits until the login screen has
// gone and the home screen has settled.
inline std::string tourLogIn(const std::string& user, const std::string& password) {
    return "clear tag=101\ntype \"" + user + "\"\nclear tag=102\ntype \"" + password +
           "\"\ntap text=\"登录\"\nwait-gone \"先去逛逛\" timeout=30\nwait 1\n";
}

// From the home screen: opens the side menu (its button sits at the navigation bar's left).
inline std::string tourOpenMenu() { return "tap at=22,42\nwait 1\n"; }
// Opens the side menu and picks the row titled `title`.
inline std::string tourMenuRow(const std::string& title) {
    return tourOpenMenu() + "wait-text \"" + title + "\" timeout=10\ntap text=\"" + title + "\"\nwait 2\n";
}

// From the home screen: the menu's header (its accessibility label "menuHeader") opens the
// personal information screen, whose logout button brings the login screen back.
inline std::string tourLogOut() {
    return tourOpenMenu() + "tap label=menuHeader\nwait 1\ntap text=\"退出登录\"\nwait-text \"先去逛逛\"\nwait 1\n";
}

// From the home screen: logs out and in again as another account.
inline std::string tourSwitchTo(const std::string& user, const std::string& password) {
    return tourLogOut() + tourLogIn(user, password);
}
