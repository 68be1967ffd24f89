#pragma once

#include "Platform/Core/Log.h"

// The live player's one logger, shared by the protocol and the player.
inline platform::log::Logger& liveLog() {
    static const auto logger = platform::log::logger("LivePlayer");
    return *logger;
}
