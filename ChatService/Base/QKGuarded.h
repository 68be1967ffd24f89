#pragma once

// State shared between threads, reachable only with its lock held: a value and its mutex in
// one, so no access can forget the lock.
//
//     QKGuarded<std::vector<Item>> items;
//     items.with([&](auto& list) { list.push_back(item); });
//     auto copy = items.get();
//
// `with` runs the function under the lock and returns what it returns; never call out (to
// listeners, the network, the database) from inside it.
#include <mutex>
#include <utility>

template <typename T>
class QKGuarded {
public:
    QKGuarded() = default;
    explicit QKGuarded(T value) : value_(std::move(value)) {}
    QKGuarded(const QKGuarded&) = delete;
    QKGuarded& operator=(const QKGuarded&) = delete;

    template <typename Function>
    decltype(auto) with(Function&& function) {
        std::lock_guard lock(mutex_);
        return std::forward<Function>(function)(value_);
    }
    template <typename Function>
    decltype(auto) with(Function&& function) const {
        std::lock_guard lock(mutex_);
        return std::forward<Function>(function)(std::as_const(value_));
    }

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
