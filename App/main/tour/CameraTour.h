#pragma once

#include <string>

// The camera part of the tour: the camera list as a guest from the login screen and as the
// parent from the menu's second row, one camera live (rotated, made a favourite), and back.
std::string cameraTour();
