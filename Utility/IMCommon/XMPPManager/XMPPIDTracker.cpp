/*
 * Matches answers to waiting requests through a map from id to callback and deadline. An entry
 * leaves the map under the mutex before its callback runs, so of an answer, a time-out and a
 * clearing only one can take it. Callbacks run after the lock is released, which lets them call
 * the tracker again.
 */
#include "Utility/IMCommon/XMPPManager/XMPPIDTracker.h"

#include <utility>

std::shared_ptr<XMPPIDTracker> XMPPIDTracker::create() {
    // The constructor is private, so make_shared cannot reach it; shared ownership is needed for
    // weak_from_this in add.
    return std::shared_ptr<XMPPIDTracker>(new XMPPIDTracker());
}

// Waits still open are dropped here without a call; only their deadlines are cancelled.
XMPPIDTracker::~XMPPIDTracker() {
    for (auto& [id, entry] : entries_) {
        if (entry.deadline) platform::Clock::shared().cancel(entry.deadline);
    }
}

void XMPPIDTracker::add(const std::string& id, Callback callback, double timeoutSeconds) {
    Entry entry{std::move(callback), 0};
    if (timeoutSeconds > 0) {
        auto& clock = platform::Clock::shared();
        // The clock holds a weak reference, so a pending deadline does not keep the tracker alive.
        std::weak_ptr<XMPPIDTracker> weak = weak_from_this();
        entry.deadline = clock.schedule(clock.now() + platform::seconds(timeoutSeconds), [weak, id] {
            if (auto self = weak.lock()) self->expire(id);
        });
    }
    Entry replaced;
    {
        std::lock_guard lock(mutex_);
        auto& slot = entries_[id];
        replaced = std::exchange(slot, std::move(entry));
    }
    // A reused id ends the older wait unanswered.
    if (replaced.deadline) platform::Clock::shared().cancel(replaced.deadline);
    if (replaced.callback) replaced.callback(nullptr);
}

bool XMPPIDTracker::invokeForElement(const XMPPElement::Ptr& element) {
    if (!element) return false;
    auto id = element->attribute("id");
    if (!id) return false;
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(*id);
        if (it == entries_.end()) return false;
        entry = std::move(it->second);
        entries_.erase(it);
    }
    if (entry.deadline) platform::Clock::shared().cancel(entry.deadline);
    if (entry.callback) entry.callback(element);
    return true;
}

void XMPPIDTracker::expire(const std::string& id) {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        // The answer or a clearing took the entry first.
        if (it == entries_.end()) return;
        entry = std::move(it->second);
        entries_.erase(it);
    }
    if (entry.callback) entry.callback(nullptr);
}

void XMPPIDTracker::removeAll() {
    std::map<std::string, Entry> pending;
    {
        std::lock_guard lock(mutex_);
        // Swapping first means a request added by one of these callbacks lands in the emptied map
        // and stays pending.
        pending.swap(entries_);
    }
    for (auto& [id, entry] : pending) {
        if (entry.deadline) platform::Clock::shared().cancel(entry.deadline);
        if (entry.callback) entry.callback(nullptr);
    }
}

std::size_t XMPPIDTracker::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}
