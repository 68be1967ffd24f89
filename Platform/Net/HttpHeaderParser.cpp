/*
 * Turns the text of HTTP header lines into typed values without keeping any state. Each parser
 * trims the blanks around its input and then cuts it at separator characters through string views,
 * so text is copied only into the strings of a returned field. Input that does not fit yields an
 * empty optional, and a range is returned only after its numbers have been checked against each
 * other.
 */
#include "Platform/Net/HttpHeaderParser.h"

#include <charconv>

#include "Platform/Core/Text.h"

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Digits only, at most what an int64 holds: a position beyond it is refused, not wrapped.
std::optional<std::int64_t> position(std::string_view digits) {
    // from_chars accepts a leading minus for signed types, so the first character is tested here;
    // "-5" would otherwise become a negative position.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops quietly at the first non-digit: "5x" gives 5 with the end before "x", which
    // this comparison refuses.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

bool isHttpStatusLine(std::string_view line) { return line.substr(0, 5) == "HTTP/"; }

std::optional<HttpHeaderField> parseHttpHeaderLine(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto name = trimmed(line.substr(0, colon));
    if (name.empty()) return std::nullopt;
    return HttpHeaderField{std::string(name), std::string(trimmed(line.substr(colon + 1)))};
}

std::optional<HttpContentRange> parseHttpContentRange(std::string_view value) {
    std::string_view text = trimmed(value);
    constexpr std::string_view unit = "bytes";
    // The size test comes first because it guarantees that the character after the unit exists.
    if (text.size() <= unit.size() || !equalsIgnoringAsciiCase(text.substr(0, unit.size()), unit) ||
        text[unit.size()] != ' ')
        return std::nullopt;
    text = trimmed(text.substr(unit.size()));
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const auto first = position(text.substr(0, dash));
    const auto last = position(text.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) return std::nullopt;
    HttpContentRange range{*first, *last, std::nullopt};
    const auto length = text.substr(slash + 1);
    if (length == "*") return range;
    range.completeLength = position(length);
    // Positions count from zero, so the last one must be below the length: 0-49/50 passes, 0-50/50
    // does not.
    if (!range.completeLength || *range.completeLength <= *last) return std::nullopt;
    return range;
}

}  // namespace platform
