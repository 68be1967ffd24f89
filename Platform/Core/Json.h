#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Core/JsonFwd.h"

namespace platform::json {

// The deepest nesting of arrays and objects a JSON text may have. Copying, comparing and
// serialising a value recurse once per level, so a deeper text from outside is refused here,
// where every JSON read from outside passes, instead of overflowing the stack later.
inline constexpr std::size_t kMaxNestingDepth = 512;

// Parses a whole JSON text; empty on any error (bad syntax, trailing bytes, invalid UTF-8,
// nesting deeper than kMaxNestingDepth), with the reason in `error` when given. Never throws.
std::optional<Json> parse(std::string_view text, std::string* error = nullptr);

// Compact JSON text. Invalid UTF-8 inside texts is replaced (U+FFFD) instead of throwing.
std::string serialize(const Json& value);
// Indented by four spaces, for people.
std::string serializePretty(const Json& value);

// The "%@" text of a value: integers print as integers, doubles in their shortest exact form
// ("1.5"; a whole double prints without a fraction), texts print themselves without quotes,
// booleans print "1" or "0", null prints "<null>", data prints as "<hex>", dictionaries and
// arrays print as compact JSON.
std::string describe(const Json& value);

// Conversions of a value received from outside. A wrong type gives an empty result, never a
// throw. Numbers may arrive as texts and texts as numbers:
// - asString: a text as it is; a number as describe() prints it.
// - asInteger: an integer; a finite double truncated toward zero when it fits; a text holding a
//   decimal number (surrounding white space allowed, "12" -> 12, "12.9" -> 12); a bool as 1/0.
// - asDouble: a number; a text holding a decimal number; a bool as 1/0.
// - asBool: a bool; a number (non-zero is true); a text "YES"/"true"/"y"/"t"/"NO"/"false"
//   (any case) or a decimal number.
std::optional<std::string> asString(const Json& value);
std::optional<std::int64_t> asInteger(const Json& value);
std::optional<double> asDouble(const Json& value);
std::optional<bool> asBool(const Json& value);

// Keyed look-ups in a dictionary. `object` that is not a dictionary, a missing key and a value
// of the wrong type are all "absent".
std::optional<std::string> string(const Json& object, std::string_view key);
std::optional<std::int64_t> integer(const Json& object, std::string_view key);
std::optional<double> number(const Json& object, std::string_view key);
std::optional<bool> boolean(const Json& object, std::string_view key);
// The entry itself, or nullptr. Pointers stay valid while `object` is unchanged.
const Json* value(const Json& object, std::string_view key);
const Json* object(const Json& object, std::string_view key);
const Json* array(const Json& object, std::string_view key);

// Parses a decimal number text ("  -12.5e2 "); empty unless the whole text is one number.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace platform::json
