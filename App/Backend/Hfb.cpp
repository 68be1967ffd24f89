#include "App/Backend/Hfb.h"

#include "Platform/Core/Json.h"

namespace backend {

std::string makeHfb(const HfbMembers& members) {
    platform::Json record = platform::Json::object();
    for (const auto& [key, value] : members) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            record[key] = *text;
        } else {
            record[key] = std::get<std::vector<std::string>>(value);
        }
    }
    auto text = platform::json::serialize(platform::Json::array({record}));
    // "&" only occurs inside texts here: the member names are the templates' own.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') {
            out += "\\u0026";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace backend
