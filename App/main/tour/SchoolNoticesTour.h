#pragma once

#include "App/main/Tour.h"

// The school notices and homework: the teacher publishes a notice with a picture to two
// parents, the parent reads it and opens its picture, the teacher publishes homework and
// deletes it again. Starts and ends on the tour parent's home screen.
TourPart schoolNoticesTour();
