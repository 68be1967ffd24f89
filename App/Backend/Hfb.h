#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The `hfb` parameter: a JSON array holding one record, its members in the order of the
// action's template. Values are written by a JSON writer, so typed quotes, backslashes and
// line breaks cannot change the record's structure, and "&" is written as \u0026 so it cannot
// split the signed query text (the backend's JSON reader gives "&" back).
namespace backend {

// A text member ("%@") or a list of texts (["%@"]).
using HfbValue = std::variant<std::string, std::vector<std::string>>;
using HfbMembers = std::vector<std::pair<std::string, HfbValue>>;

std::string makeHfb(const HfbMembers& members);

// The `hfb` of a delete, "[%@]" with the item's id: a whole number as it is ("[12]"), any
// other id as a JSON text, so it cannot add items to the list.
std::string makeHfbIdList(std::string_view id);

}  // namespace backend
