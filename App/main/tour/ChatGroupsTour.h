#pragma once

#include "App/main/Tour.h"

// The group screens: the class teacher makes a group with two of the class's parents, opens its
// detail, renames it, bans and unbans a parent, silences its pushes and destroys it.
TourPart chatGroupsTour();
