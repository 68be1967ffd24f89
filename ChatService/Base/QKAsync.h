#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "Platform/Core/DispatchQueue.h"

// The queue a completion runs on: the given one, or the main queue when none is given.
inline std::shared_ptr<platform::DispatchQueue> QKCompletionQueue(std::shared_ptr<platform::DispatchQueue> queue) {
    return queue ? std::move(queue) : platform::DispatchQueue::main();
}

// Runs blocking library work on the global background queue.
inline void QKRunInBackground(std::function<void()> work) {
    platform::DispatchQueue::global()->async(std::move(work));
}
