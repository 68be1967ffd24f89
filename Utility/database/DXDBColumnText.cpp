/*
 * Converts JSON values to column text and back. The two column writers go through compactText and
 * turn its nullopt into an empty string; the readers check the parsed type and fall back to an
 * empty array or null, so a caller cannot tell unreadable text from empty text.
 */
#include "Utility/database/DXDBColumnText.h"

#include "Platform/Core/Json.h"

namespace DXDBColumnText {

std::optional<std::string> compactText(const platform::Json& value) {
    try {
        return value.dump();
    } catch (const platform::Json::exception&) {
        return std::nullopt;
    }
}

std::string bodiesText(const platform::Json& bodyDictionaries) {
    if (!bodyDictionaries.is_array() || bodyDictionaries.empty()) return {};
    return compactText(bodyDictionaries).value_or(std::string());
}

platform::Json bodyDictionaries(std::string_view text) {
    auto result = platform::Json::array();
    if (text.empty()) return result;
    auto parsed = platform::json::parse(text);
    if (!parsed || !parsed->is_array()) return result;
    // The list [{"a":1},3] comes back as [{"a":1}]: the number is dropped, the rest is kept.
    for (auto& element : *parsed) {
        if (element.is_object()) result.push_back(std::move(element));
    }
    return result;
}

std::string extText(const platform::Json& ext) {
    if (!ext.is_object() || ext.empty()) return {};
    return compactText(ext).value_or(std::string());
}

platform::Json extDictionary(std::string_view text) {
    if (text.empty()) return nullptr;
    auto parsed = platform::json::parse(text);
    if (!parsed || !parsed->is_object()) return nullptr;
    return std::move(*parsed);
}

}  // namespace DXDBColumnText
