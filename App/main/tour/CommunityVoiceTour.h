#pragma once

#include "App/main/Tour.h"

// The photo wall and the voice notes: a teacher uploads two photos to a class album, the tour
// parent views them, records a voice instruction and sends it, and the teacher answers it.
TourPart communityVoiceTour();
