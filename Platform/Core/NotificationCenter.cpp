/*
 * Delivers named notifications from one mutex-guarded list of entries kept in the order they were
 * added. A post copies the matching entries under the lock and calls them after releasing it, so a
 * callback can post, add or remove without deadlocking. Removal first sets a flag on the entry,
 * which posts in progress and queued blocks check before calling, and then takes the entry off the
 * list. Tokens refer to the list weakly, so they can be destroyed after the centre.
 */
#include "Platform/Core/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"

namespace platform {
namespace {

struct Entry {
    std::string name;
    const void* object = nullptr;
    bool hasOwner = false;
    std::weak_ptr<void> owner;
    const void* ownerIdentity = nullptr;
    std::shared_ptr<DispatchQueue> queue;
    NotificationCenter::Callback callback;
    // Atomic because posts and queued blocks read it without the centre's lock. Nothing sets it
    // back to false.
    std::atomic<bool> removed{false};

    bool matches(std::string_view postedName, const void* postedObject) const {
        return (name.empty() || name == postedName) &&
               (object == nullptr || object == postedObject);
    }
    // The hasOwner test must come first: a block observer's owner is an empty weak_ptr, which
    // always reports itself expired.
    bool dead() const { return removed.load() || (hasOwner && owner.expired()); }
};

}  // namespace

struct NotificationCenter::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;  // in the order they were added

    using Removed = std::vector<std::shared_ptr<Entry>>;

    // Called with the lock held. The caller drops what it returns only after unlocking: an
    // observer's callback may own objects whose destructors remove observers of this centre.
    [[nodiscard]] Removed purgeLocked() {
        Removed removed;
        std::vector<std::shared_ptr<Entry>> kept;
        kept.reserve(entries.size());
        // Both lists are filled in the original order, so a purge does not change the order of
        // delivery.
        for (auto& entry : entries) (entry->dead() ? removed : kept).push_back(std::move(entry));
        entries = std::move(kept);
        return removed;
    }
    template <class Predicate>
    void removeIf(Predicate predicate) {
        // Declared before the lock guard because locals are destroyed in reverse order: the mutex
        // is released first, then the callbacks are freed.
        Removed removed;
        std::lock_guard lock(mutex);
        for (auto& entry : entries) {
            if (predicate(*entry)) entry->removed = true;
        }
        removed = purgeLocked();
    }
};

struct NotificationObserverToken::Impl {
    std::weak_ptr<NotificationCenter::State> state;
    std::shared_ptr<Entry> entry;

    void remove() {
        // The flag is set even when the centre is gone, since a queued block may still hold the
        // entry. Calling this twice is harmless, as happens when a token is removed explicitly and
        // destroyed later.
        entry->removed = true;
        if (auto center = state.lock()) {
            NotificationCenter::State::Removed removed;
            std::lock_guard lock(center->mutex);
            removed = center->purgeLocked();
        }
    }
};

NotificationObserverToken::NotificationObserverToken(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

NotificationObserverToken::~NotificationObserverToken() {
    impl_->remove();
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() {
    std::lock_guard lock(state_->mutex);
    // Blocks already queued own their entries and can run after the centre has gone; the flag
    // makes them skip the callback.
    for (auto& entry : state_->entries) entry->removed = true;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();  // lives for the whole process
    return *center;
}

void NotificationCenter::post(std::string_view name, NotificationObject object) {
    post(name, std::move(object), Json::object());
}

void NotificationCenter::post(std::string_view name, NotificationObject object,
                              const Json& userInfo) {
    // Shared ownership keeps an entry and its running callback alive even if the callback removes
    // its own observer.
    std::vector<std::shared_ptr<Entry>> matching;
    State::Removed removed;
    {
        std::lock_guard lock(state_->mutex);
        removed = state_->purgeLocked();
        for (const auto& entry : state_->entries) {
            if (entry->matches(name, object.identity())) matching.push_back(entry);
        }
    }
    if (matching.empty()) return;
    // Built only when there is a match, so an unheard post never copies userInfo. Every delivery
    // shares this one copy, and a null value becomes an empty dictionary.
    Notification notification{
        std::string(name), std::move(object),
        std::make_shared<const Json>(userInfo.is_null() ? Json::object() : userInfo)};
    for (const auto& entry : matching) {
        // Checked for each entry because an earlier callback in this same loop may have removed a
        // later one.
        if (entry->removed) continue;
        if (entry->queue) {
            // The block captures its own entry and notification because it may run after this post
            // has returned. It checks the flag again for a removal made while it was waiting.
            entry->queue->async([entry, notification] {
                if (!entry->removed) entry->callback(notification);
            });
            continue;
        }
        if (entry->hasOwner) {
            const auto owner = entry->owner.lock();
            if (!owner) continue;
            entry->callback(notification);
        } else {
            entry->callback(notification);
        }
    }
}

void NotificationCenter::addObserver(const std::weak_ptr<void>& owner, std::string_view name,
                                     NotificationObject object, Callback callback) {
    // Holding the owner here proves that it is alive and gives the address that removeObserver()
    // later compares.
    const auto alive = owner.lock();
    if (!alive || !callback) return;
    auto entry = std::make_shared<Entry>();
    entry->name = std::string(name);
    entry->object = object.identity();
    entry->hasOwner = true;
    entry->owner = owner;
    entry->ownerIdentity = alive.get();
    entry->callback = std::move(callback);
    State::Removed removed;
    std::lock_guard lock(state_->mutex);
    removed = state_->purgeLocked();
    state_->entries.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(const void* owner) {
    state_->removeIf([owner](const Entry& e) { return e.hasOwner && e.ownerIdentity == owner; });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name,
                                        NotificationObject object) {
    state_->removeIf([&](const Entry& e) {
        // An empty name or a null object widens the removal to any name or sender. With a sender
        // given, an entry registered for every sender stays, because its null object differs.
        return e.hasOwner && e.ownerIdentity == owner && (name.empty() || e.name == name) &&
               (!object || e.object == object.identity());
    });
}

std::shared_ptr<NotificationObserverToken> NotificationCenter::addObserverForName(
    std::string_view name, NotificationObject object, std::shared_ptr<DispatchQueue> queue,
    Callback block) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::string(name);
    entry->object = object.identity();
    entry->queue = std::move(queue);
    entry->callback = std::move(block);
    // An empty block still yields a valid token, but its entry is born removed and never joins the
    // list.
    if (!entry->callback) entry->removed = true;
    {
        std::lock_guard lock(state_->mutex);
        if (!entry->removed) state_->entries.push_back(entry);
    }
    auto impl = std::make_unique<NotificationObserverToken::Impl>();
    impl->state = state_;
    impl->entry = std::move(entry);
    return std::shared_ptr<NotificationObserverToken>(
        new NotificationObserverToken(std::move(impl)));
}

void NotificationCenter::removeObserver(const std::shared_ptr<NotificationObserverToken>& token) {
    if (token) token->impl_->remove();
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(state_->mutex);
    // Counts without purging, so dead entries may still be in the list and have to be filtered out
    // here.
    return static_cast<std::size_t>(std::count_if(state_->entries.begin(), state_->entries.end(),
                                                  [](const auto& e) { return !e->dead(); }));
}

}  // namespace platform
