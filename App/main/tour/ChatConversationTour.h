#pragma once

#include "App/main/Tour.h"

// The conversation part of the tour: the parent opens the class group's conversation and the
// meeting point the teacher sent, writes to the teacher with emoticons and sends a camera
// picture; the teacher answers; the parent reads the answer, sends and plays a voice note, opens
// the picture and the member list.
TourPart chatConversationTour();
