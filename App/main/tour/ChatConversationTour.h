#pragma once

#include "App/main/Tour.h"

// The conversation part of the tour: the parent opens the class group's conversation, writes to
// the teacher with emoticons and sends a camera picture; the teacher answers; the parent reads
// the answer. The conversation is opened by its class name until the group list is in the app.
TourPart chatConversationTour();
