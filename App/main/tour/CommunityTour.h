#pragma once

#include "App/main/Tour.h"

// The family community: the tour parent posts a kids' saying with a built-in picture, a
// teacher comments on it, the parent publishes a swap-board post with two photos of the
// device's library and reads an article of the parenting forum.
TourPart communityTour();
