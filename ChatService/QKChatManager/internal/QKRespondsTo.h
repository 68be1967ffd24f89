#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Whether an object's class overrides a virtual operation of a listener protocol, the question
// "does this listener implement X" that the listeners' optional operations need. Listener
// protocols give every operation an empty default body; an operation counts as implemented
// when the object's final overrider is not that default.
//
// The answer reads the object's virtual table through the member pointer, following the
// Itanium C++ ABI that GCC and Clang use on every platform this library builds for.
#if !defined(__GXX_ABI_VERSION)
#error "QKRespondsTo needs the Itanium C++ ABI"
#endif

namespace qk_detail {

template <class Method>
const void* finalOverrider(const void* object, Method method) {
    static_assert(std::is_member_function_pointer_v<Method>);
    struct Representation {
        std::uintptr_t pointer;  // odd: 1 + offset into the virtual table
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Method) == sizeof(Representation));
    Representation representation;
    std::memcpy(&representation, &method, sizeof representation);
    if ((representation.pointer & 1U) == 0) return reinterpret_cast<const void*>(representation.pointer);
    const char* self = static_cast<const char*>(object) + representation.adjustment;
    const char* table = *reinterpret_cast<const char* const*>(self);
    return *reinterpret_cast<const void* const*>(table + representation.pointer - 1);
}

}  // namespace qk_detail

// True when `object` (of a class derived from `Protocol`) overrides `method`, an operation
// declared in `Protocol` or one of its bases.
template <class Protocol, class Result, class Declaring, class... Parameters>
bool QKRespondsTo(const Protocol& object, Result (Declaring::*method)(Parameters...)) {
    static_assert(std::is_base_of_v<Declaring, Protocol>);
    static_assert(std::is_default_constructible_v<Protocol>,
                  "listener protocols have default bodies and can be made as they are");
    // As a member of Protocol, so the pointer's adjustment is relative to the whole object.
    Result (Protocol::*own)(Parameters...) = method;
    static const Protocol reference{};
    return qk_detail::finalOverrider(&object, own) != qk_detail::finalOverrider(&reference, own);
}
