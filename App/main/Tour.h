#pragma once

#include <string>

// The demonstration account the tour logs in with (a parent of the backend seed).
inline constexpr const char* kTourUser = "13900000001";
inline constexpr const char* kTourPassword = "123456";

// The headless tour of the app's main road, in two parts: launch, guide pages, a parent's login,
// the home screen and the open side menu; then, once another device has logged the same account
// in, the takeover road: the menu's home row meets "UserStatusIsSame", the login screen comes
// back with the takeover notice, and the side menu logs the chat account off.
std::string kindergartenTour();
std::string kindergartenTourAfterTakeover();
