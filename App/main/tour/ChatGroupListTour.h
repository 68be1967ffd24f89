#pragma once

#include "App/main/Tour.h"

// The road into chat: the campus corner's chat tab lists the class groups as the tour parent
// and as a teacher; a group opens; the conversation list (which no screen of the app opens) is
// opened by the script.
TourPart chatGroupListTour();
