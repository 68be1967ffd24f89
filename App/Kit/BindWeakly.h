#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// A callable that runs `method` on `object` while the object lives and does nothing after.
// Arguments are passed on when the method takes them (cast to its parameter types, so a
// control's action can reach a method taking the Button) and dropped when it takes none, so
// one call serves control actions, gestures, observers, timers and bar buttons.
template <class Object, class Result, class Class, class... Params>
auto bindWeakly(const std::weak_ptr<Object>& object, Result (Class::*method)(Params...)) {
    // A subclass's method binds on an object of that subclass.
    static_assert(std::is_base_of_v<Class, Object> || std::is_base_of_v<Object, Class>);
    return [object, method](auto&&... args) {
        auto strong = object.lock();
        if (!strong) return;
        Class& target = static_cast<Class&>(*strong);
        if constexpr (sizeof...(Params) == 0) {
            (target.*method)();
        } else {
            (target.*method)(static_cast<Params>(std::forward<decltype(args)>(args))...);
        }
    };
}
