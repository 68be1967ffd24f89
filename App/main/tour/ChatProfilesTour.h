#pragma once

#include "App/main/Tour.h"

// The profiles and applications part of the tour. Before it runs, the profile store is set up
// (the app itself never does) and a second chat account of the seed, as a phone of its own,
// asks the tour parent for friendship and to join a group the parent owns. The script opens
// the own profile editor, changes the nickname and the avatar, then opens the applications
// screen and accepts both.
TourPart chatProfilesTour();
