/*
 * Decides whether an address may be opened and gives back the exact text to open, or nothing.
 * openableURL lower-cases the scheme, refuses control characters anywhere, then applies the checks
 * of the matching scheme; a scheme without a branch falls through to refusal. Phone schemes hand
 * their remainder to normalizedPhoneNumber, so the result holds only the cleaned number.
 */
#include "Platform/UI/URLPolicy.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace urlpolicy {

std::optional<std::string> normalizedPhoneNumber(const std::string& text) {
    std::string out;
    for (char c : text) {
        // isdigit needs a value in the unsigned char range; a negative char would be undefined
        // behaviour.
        auto u = static_cast<unsigned char>(c);
        if (std::isdigit(u)) out += c;
        else if (c == '+' && out.empty()) out += c;
        else if (c == '-' || c == ' ' || c == '(' || c == ')') continue;
        else return std::nullopt;  // a second "+", letters, ";", "," pauses, "%"...
    }
    // Separators alone, such as "()", leave nothing to dial.
    if (out.empty() || out == "+") return std::nullopt;
    return out;
}

std::optional<std::string> openableURL(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::string rest = url.substr(colon + 1);
    bool controls = std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (controls) return std::nullopt;
    if (scheme == "http" || scheme == "https") {
        // A host must follow "//".
        if (rest.size() < 3 || rest.compare(0, 2, "//") != 0) return std::nullopt;
        // The size check above guarantees that index 2 exists.
        char first = rest[2];
        if (first == '/' || first == '?' || first == '#' || first == ' ') return std::nullopt;
        if (rest.find(' ') != std::string::npos) return std::nullopt;
        return scheme + ":" + rest;
    }
    if (scheme == "mailto") {
        // One plain address: no second recipient, header fields or body that a peer could fill.
        const auto at = rest.find('@');
        auto plain = [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+'; };
        if (at == std::string::npos || at == 0 || at + 1 >= rest.size()) return std::nullopt;
        if (!std::all_of(rest.begin(), rest.begin() + at, plain)) return std::nullopt;
        // The domain part excludes "+" and "_"; a second "@" fails here too, because plain does
        // not accept it.
        if (!std::all_of(rest.begin() + at + 1, rest.end(), [&](unsigned char c) { return c != '+' && c != '_' && plain(c); }))
            return std::nullopt;
        return scheme + ":" + rest;
    }
    if (scheme == "tel" || scheme == "telprompt") {
        if (rest.rfind("//", 0) == 0) rest = rest.substr(2);
        auto number = normalizedPhoneNumber(rest);
        if (!number) return std::nullopt;
        return scheme + ":" + *number;
    }
    return std::nullopt;
}

}  // namespace urlpolicy

}  // namespace platform
