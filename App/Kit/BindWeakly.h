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

// The same with arguments bound when the callable is made (a row, an index path...): the
// method gets the bound arguments, and whatever the caller passes is dropped, so a row's
// action reads `bindWeakly(self, &Screen::openRow, row)` instead of a lambda holding both.
template <class Object, class Result, class Class, class... Params, class First, class... Rest>
auto bindWeakly(const std::weak_ptr<Object>& object, Result (Class::*method)(Params...), First first, Rest... rest) {
    static_assert(std::is_base_of_v<Class, Object> || std::is_base_of_v<Object, Class>);
    static_assert(sizeof...(Params) == 1 + sizeof...(Rest), "bind every parameter of the method");
    return [object, method, first = std::move(first), ... rest = std::move(rest)](auto&&...) {
        auto strong = object.lock();
        if (!strong) return;
        (static_cast<Class&>(*strong).*method)(first, rest...);
    };
}
