/*
 * Replaces the five XML markup characters with entities; escaped starts with an empty string and
 * lets appendEscaped fill it.
 */
#include "Platform/Core/XmlEscape.h"

namespace platform::xml {

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    // Only a first guess: each entity is longer than the character it replaces, so out may still
    // grow, as when "a&b" goes from 3 bytes to 7.
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

}  // namespace platform::xml
