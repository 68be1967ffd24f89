#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Core/JsonFwd.h"

namespace platform {

class DispatchQueue;

// The sender of a notification: an identity (the address of the object) and, when the poster
// passes a shared pointer, the object itself. Observers filter by identity.
class NotificationObject {
public:
    NotificationObject() = default;
    NotificationObject(std::nullptr_t) {}
    NotificationObject(const void* identity) : identity_(identity) {}
    template <class T>
    NotificationObject(const std::shared_ptr<T>& object)
        : identity_(static_cast<const void*>(object.get())), object_(object) {}

    const void* identity() const { return identity_; }
    // The object as the poster passed it; null when only an identity was given.
    template <class T>
    std::shared_ptr<T> as() const {
        return std::static_pointer_cast<T>(object_);
    }
    explicit operator bool() const { return identity_ != nullptr; }

private:
    const void* identity_ = nullptr;
    std::shared_ptr<void> object_;
};

struct Notification {
    std::string name;
    NotificationObject object;
    std::shared_ptr<const Json> userInfo;  // never null; an empty dictionary when none was given

    const Json& info() const { return *userInfo; }
};

// Removes its observer when destroyed (or earlier through removeObserver()).
class NotificationObserverToken {
public:
    ~NotificationObserverToken();
    NotificationObserverToken(const NotificationObserverToken&) = delete;
    NotificationObserverToken& operator=(const NotificationObserverToken&) = delete;

private:
    friend class NotificationCenter;
    struct Impl;
    explicit NotificationObserverToken(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Named notifications with a sender and a dictionary of user info.
// - post() calls every matching observer that has no queue synchronously on the posting thread,
//   in the order they were added, and queues the call for observers that have a queue.
// - An empty name or a null object in an observer matches every name / every sender.
// - An observer removed before or during a post is not called from then on; observers may add
//   and remove observers (themselves included) and post from inside a call.
// - Posting, adding and removing are safe from any thread.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    void post(std::string_view name, NotificationObject object = {});
    void post(std::string_view name, NotificationObject object, const Json& userInfo);

    // Target observer: called while `owner` lives, never after; it is purged once the owner
    // has gone. The owner is kept alive for the length of each call.
    void addObserver(const std::weak_ptr<void>& owner, std::string_view name,
                     NotificationObject object, Callback callback);
    // Removes every observer of `owner`, or only those for `name` (and `object`, when given).
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, std::string_view name, NotificationObject object = {});

    // Block observer: lives as long as the returned token. A null queue delivers synchronously
    // on the posting thread; otherwise each delivery is an async block on `queue`, skipped when
    // the token is gone by then.
    [[nodiscard]] std::shared_ptr<NotificationObserverToken> addObserverForName(
        std::string_view name, NotificationObject object, std::shared_ptr<DispatchQueue> queue,
        Callback block);
    void removeObserver(const std::shared_ptr<NotificationObserverToken>& token);

    // Observers registered now (expired target observers are not counted).
    std::size_t observerCount() const;

    struct State;  // opaque; shared with the tokens, which may outlive the centre

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
