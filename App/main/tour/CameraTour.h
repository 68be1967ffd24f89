#pragma once

#include <string>

#include "App/main/Tour.h"

// From the login screen and back to it: the guest road shows the public cameras and one live.
std::string cameraGuestDetour();

// The camera part of the tour: the parent opens the camera list from the menu's second row,
// watches one camera live (rotated, made a favourite), and goes back home.
TourPart cameraTour();
