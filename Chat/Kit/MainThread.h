#pragma once

#include <cstdio>
#include <cstdlib>

#include "Platform/Core/RunLoop.h"

// Stops the program when chat-screen code runs off the main thread: such a call races the
// screens' state, and a crash at the call shows where.
inline void requireMainThread(const char* what) {
    if (platform::isMainThread()) return;
    std::fprintf(stderr, "%s: called off the main thread\n", what);
    std::abort();
}
