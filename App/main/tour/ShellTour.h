#pragma once

#include <string>

// The shell's part of the tour: each role's menu rows, the campus corner's tabs, the personal
// information screen, the settings with about, the maker's site, feedback and the password
// change (and back), and help; it ends on the home screen, logged in as the tour parent.
std::string shellTour();
