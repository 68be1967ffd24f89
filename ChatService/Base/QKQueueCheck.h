#pragma once

// Debug builds check that state owned by one serial queue is touched only there; release builds
// compile the check away.
//
//     QK_ASSERT_ON_QUEUE(chatQueue_);  // the reconnect pass belongs to "chat_queue"
#include <cassert>

#include "Platform/Core/DispatchQueue.h"

#ifdef NDEBUG
#define QK_ASSERT_ON_QUEUE(queue) ((void)0)
#else
#define QK_ASSERT_ON_QUEUE(queue) assert((queue)->isCurrent() && "not on the queue that owns this state: " #queue)
#endif
