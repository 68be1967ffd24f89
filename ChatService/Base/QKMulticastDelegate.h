#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/Core/DispatchQueue.h"

// A set of listeners, each with the queue it wants its events on. Listeners are held weakly
// (whoever registered one owns it); a listener that is gone is skipped and dropped. Every event
// runs asynchronously on each listener's queue. Listener protocols give every operation an empty
// default body, so a listener that does not implement an event gets an empty call. Thread-safe.
template <class Listener>
class QKMulticastDelegate {
public:
    using ListenerPtr = std::shared_ptr<Listener>;
    using QueuePtr = std::shared_ptr<platform::DispatchQueue>;

    // A null queue means the main queue. The same listener on the same queue is kept once.
    void addDelegate(const ListenerPtr& listener, QueuePtr queue) {
        if (!listener) return;
        if (!queue) queue = platform::DispatchQueue::main();
        std::lock_guard lock(mutex_);
        prune();
        for (const auto& entry : entries_) {
            if (entry.raw == listener.get() && entry.queue == queue) return;
        }
        entries_.push_back({listener, listener.get(), std::move(queue)});
    }

    // Removes every registration of the listener; an unknown listener or null is ignored.
    void removeDelegate(const Listener* listener) {
        if (listener == nullptr) return;
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& entry) { return entry.raw == listener; });
    }

    // Sends an event: `method` with copies of `arguments`, on each listener's queue.
    template <class Method, class... Arguments>
    void invoke(Method method, Arguments&&... arguments) const {
        auto packed = std::make_shared<std::tuple<std::decay_t<Arguments>...>>(
            std::forward<Arguments>(arguments)...);
        for (auto& [listener, queue] : snapshot()) {
            std::weak_ptr<Listener> weak = listener;
            queue->async([weak, method, packed] {
                if (auto alive = weak.lock()) {
                    std::apply([&](const auto&... values) { ((*alive).*method)(values...); },
                               *packed);
                }
            });
        }
    }

    // Calls `visit(listener, queue)` for every living listener, in registration order, on the
    // caller's thread.
    void enumerate(const std::function<void(const ListenerPtr&, const QueuePtr&)>& visit) const {
        for (auto& [listener, queue] : snapshot()) visit(listener, queue);
    }

    std::size_t count() const { return snapshot().size(); }

private:
    struct Entry {
        std::weak_ptr<Listener> listener;
        const Listener* raw;  // identity only; never dereferenced
        QueuePtr queue;
    };

    std::vector<std::pair<ListenerPtr, QueuePtr>> snapshot() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<ListenerPtr, QueuePtr>> alive;
        for (const auto& entry : entries_) {
            if (auto listener = entry.listener.lock()) alive.emplace_back(std::move(listener), entry.queue);
        }
        return alive;
    }
    void prune() {
        std::erase_if(entries_, [](const Entry& entry) { return entry.listener.expired(); });
    }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;  // guarded by mutex_
};
