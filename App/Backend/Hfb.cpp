/*
 * Writes the JSON text of the `hfb` parameter, either one record or a list with one id. Both forms
 * pass through the JSON writer and then lose their raw ampersands, except that a plain whole
 * number skips both steps because digits need no escaping.
 */
#include "App/Backend/Hfb.h"

#include "Platform/Core/Json.h"

namespace backend {

namespace {
std::string escapedAmpersands(const std::string& text) {
    // "&" only occurs inside texts here: the member names are the templates' own.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') {
            // Done on the finished JSON, since a writer given this backslash would double it.
            out += "\\u0026";
        } else {
            out += c;
        }
    }
    return out;
}

bool isWholeNumber(std::string_view id) {
    // At most 18 digits, which fit a signed 64-bit integer. A leading zero is allowed only for "0"
    // itself.
    if (id.empty() || id.size() > 18 || (id[0] == '0' && id.size() > 1)) return false;
    for (char c : id)
        if (c < '0' || c > '9') return false;
    return true;
}
}  // namespace

std::string makeHfbIdList(std::string_view id) {
    if (isWholeNumber(id)) return "[" + std::string(id) + "]";
    return escapedAmpersands(platform::json::serialize(platform::Json::array({std::string(id)})));
}

std::string makeHfb(const HfbMembers& members) {
    platform::Json record = platform::Json::object();
    for (const auto& [key, value] : members) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            record[key] = *text;
        } else {
            record[key] = std::get<std::vector<std::string>>(value);
        }
    }
    return escapedAmpersands(platform::json::serialize(platform::Json::array({record})));
}

}  // namespace backend
