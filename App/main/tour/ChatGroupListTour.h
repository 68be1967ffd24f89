#pragma once

#include "App/main/Tour.h"

// The road into chat: the campus corner's chat tab lists the class groups as the tour parent
// and as a teacher; the class group opens. The teacher and the class's other parent write to
// the tour parent from the group's member list; back as the parent, the conversation list
// (which no screen of the app opens, so the script does) shows their unread badges, the member
// list the other parent's dot, and her one-to-one chat opens titled with her name.
TourPart chatGroupListTour();
