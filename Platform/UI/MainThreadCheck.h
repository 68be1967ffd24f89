#pragma once

// Debug builds check that the view tree and the controllers are touched on the main thread
// only, so a screen reached from a worker fails its test instead of racing; release builds
// compile the check away. Before any thread is the main thread, any thread may build views.
//
//     UI_ASSERT_MAIN_THREAD();  // at the entry points that change the tree or a controller
#include <cassert>

#include "Platform/Core/MainThread.h"
#include "Platform/Core/RunLoop.h"

namespace platform::ui {

inline bool onMainThreadOrNoneYet() { return !hasMainThread() || isMainThread(); }

}  // namespace platform::ui

#ifdef NDEBUG
#define UI_ASSERT_MAIN_THREAD() ((void)0)
#else
#define UI_ASSERT_MAIN_THREAD() \
    assert(::platform::ui::onMainThreadOrNoneYet() && "views and controllers belong to the main thread")
#endif
