/*
 * Blocks a requesting thread until another thread delivers the answer under the same key. wait()
 * and expect() put a shared Slot into the map, signal() or removeAll() fills in its outcome, and
 * the waiter reads the result from the Slot after waking. One mutex guards the map and the slots,
 * and one condition variable serves all keys, so each waiter rechecks its own slot's finished
 * flag. A key that needs expect() must be held before its request goes out, or an early answer
 * finds no slot and is lost.
 */
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"

#include "Platform/Core/Clock.h"

namespace {
// Merges key by key only when both sides are objects, with extra winning: {"kept": 1} and {"kept":
// 2} give 2. A null extra changes nothing; any other mix replaces the target.
void mergeInto(platform::Json& target, const platform::Json& extra) {
    if (extra.is_null()) return;
    if (target.is_null()) {
        target = extra;
        return;
    }
    if (target.is_object() && extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) target[it.key()] = it.value();
        return;
    }
    target = extra;
}
}  // namespace

QKSemaphoreTracker::~QKSemaphoreTracker() { removeAll(); }

QKSemaphoreWaitInfo QKSemaphoreTracker::wait(const std::string& key, std::int64_t timeoutSeconds,
                                             const platform::Json& info) {
    if (key.empty()) return {};
    std::unique_lock lock(mutex_);
    std::shared_ptr<Slot> slot;
    if (auto held = pending_.find(key); held != pending_.end()) {
        if (held->second->waiting) return {QKSemaphoreWaitResultRefused, nullptr};
        slot = held->second;
        // The waiter's information first, an answer already kept merged over it.
        auto combined = info;
        mergeInto(combined, slot->info);
        slot->info = std::move(combined);
    } else {
        // Only a new key is turned away here. A held key with a time-out of 0 or less goes on,
        // returning its kept answer, or "timed out" if there is none, and is released.
        if (timeoutSeconds <= 0) return {};
        slot = std::make_shared<Slot>();
        slot->info = info;
        pending_[key] = slot;
    }
    slot->waiting = true;
    if (!slot->finished && timeoutSeconds > 0) {
        auto& clock = platform::Clock::shared();
        const auto deadline = clock.now() + std::chrono::seconds(timeoutSeconds);
        clock.waitUntil(condition_, lock, deadline, [&] { return slot->finished; });
    }
    // signal() may already have erased this slot and another wait may have taken the key before
    // this thread got the lock back, so only its own slot is erased.
    auto found = pending_.find(key);
    if (found != pending_.end() && found->second == slot) pending_.erase(found);
    if (!slot->finished) return {};
    if (slot->outcome != QKSemaphoreWaitResultSignalled) return {slot->outcome, nullptr};
    return {QKSemaphoreWaitResultSignalled, std::move(slot->info)};
}

bool QKSemaphoreTracker::expect(const std::string& key) {
    if (key.empty()) return false;
    std::lock_guard lock(mutex_);
    if (pending_.count(key) != 0) return false;
    pending_[key] = std::make_shared<Slot>();
    return true;
}

bool QKSemaphoreTracker::signal(const std::string& key, const platform::Json& info) {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(key);
    // The first answer stands: a second signal before the held key's wait collects it is refused.
    if (found == pending_.end() || found->second->finished) return false;
    auto& slot = *found->second;
    mergeInto(slot.info, info);
    slot.outcome = QKSemaphoreWaitResultSignalled;
    slot.finished = true;
    // A held key keeps its answer until its wait collects it.
    if (slot.waiting) pending_.erase(found);
    condition_.notify_all();
    return true;
}

void QKSemaphoreTracker::removeAll() {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
        // This also replaces an answer already kept for a held key, so its wait ends refused.
        it->second->outcome = QKSemaphoreWaitResultRefused;
        it->second->finished = true;
        it = it->second->waiting ? pending_.erase(it) : std::next(it);
    }
    condition_.notify_all();
}

std::size_t QKSemaphoreTracker::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}
