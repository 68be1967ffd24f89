#pragma once

// The JSON texts the database keeps in its text columns (stored bodies, extensions), written
// compact so that a stored body of kind N always holds the characters "messageBodyType":N.
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/JsonFwd.h"

namespace DXDBColumnText {

// The value as compact JSON text; nothing when it cannot be written (invalid UTF-8).
std::optional<std::string> compactText(const platform::Json& value);

// Column text of a list of stored body dictionaries: "" for a value that is not an array, for
// an empty array and when the array cannot be written.
std::string bodiesText(const platform::Json& bodyDictionaries);
// The stored body dictionaries of a column text: an array, empty when the text is empty or not
// a JSON array. Elements that are not objects are left out.
platform::Json bodyDictionaries(std::string_view text);

// Column text of an extension dictionary: "" for null, for an empty object, for a value that
// is not an object and when it cannot be written.
std::string extText(const platform::Json& ext);
// The extension dictionary of a column text: an object, or null when the text is empty or is
// not a JSON object.
platform::Json extDictionary(std::string_view text);

}  // namespace DXDBColumnText
