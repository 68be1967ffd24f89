#pragma once

namespace platform {

// Whether a thread has been made the main thread yet (RunLoop::bindToCurrentThread, or the
// main run loop's first drain).
bool hasMainThread();

}  // namespace platform
