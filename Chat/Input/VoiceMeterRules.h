#pragma once

#include <string>

namespace chatui {

// The recording overlay's meter picture for a level from 0 to 1: "VoiceSearchFeedback001" for
// silence, then one step of twenty per 0.05 of level (a step's upper bound belongs to it), and
// "VoiceSearchFeedback020" above 0.9.
std::string voiceMeterImageName(double level);

// The seconds between two looks at the level while the finger holds the record button.
inline constexpr double kVoiceMeterInterval = 0.05;

}  // namespace chatui
