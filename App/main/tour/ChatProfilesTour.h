#pragma once

#include "App/main/Tour.h"

// The profiles and applications part of the tour. Before it runs, the profile store is set up
// (the app itself never does) and a second chat account of the seed, as a phone of its own,
// asks the tour parent for friendship and to join a group the parent owns. The script opens
// the own profile editor, changes the nickname and the avatar, then opens the applications
// screen and accepts both.
TourPart chatProfilesTour();

// A member's profile opened from a class group conversation's avatar, with the profile store as
// the app leaves it (not set up): the teacher writes in the class group, the parent taps the
// teacher's avatar and sees the fallbacks (the user name, the placeholder picture), the HUD gone.
// It runs before the part above, in another shard, so the store is not set up by then.
TourPart chatProfileFromConversationTour();
