/*
 * Recognises the trailer element and works out the next `cup`.
 */
#include "App/Kit/Paging.h"

#include <string>

namespace paging {

bool isTrailer(const platform::Json& element) { return element.is_object() && element.contains("info"); }

std::string nextPageNumber(const platform::Json& cup) {
    const auto number = platform::json::asInteger(cup);
    // A zero or negative number counts as page 1 too, so "-4" gives "2".
    return std::to_string(number && *number > 0 ? *number + 1 : 2);
}

}  // namespace paging
