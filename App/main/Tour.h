#pragma once

#include <string>

// The headless tour of the app's main road: launch, guide pages, a parent's login, the menu,
// the home screen, and the takeover road back to the login screen.
std::string kindergartenTour();
