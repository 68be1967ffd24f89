#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// Texts are UTF-8 std::string; where the system counts characters it counts UTF-16 code units
// (a character outside the Basic Multilingual Plane, such as most emoji, counts 2).
//
// Bytes that are not well-formed UTF-8 are read as U+FFFD, one per maximal ill-formed
// subsequence, in every helper below; they never make a helper fail or read out of bounds.

// The value of one hexadecimal digit (either case), or -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whether the texts are equal with ASCII letters compared without case (header names, MIME
// types); other bytes must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

bool isValidUtf8(std::string_view text);
// The text with each ill-formed subsequence replaced by U+FFFD; valid text is unchanged.
std::string repairUtf8(std::string_view text);

std::size_t utf16Length(std::string_view text);
std::u16string toUtf16(std::string_view text);
// Lone surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view text);

// The characters within [location, location + length) counted in UTF-16 units; the range is
// clamped to the text. A character of which the range covers only half (one unit of a
// surrogate pair, at either end) is left out, so the result is valid UTF-8 and never longer
// than `length` units.
std::string utf16Substring(std::string_view text, std::size_t location, std::size_t length);
// Prefix of at most `maxLength` UTF-16 units, never ending inside a surrogate pair.
inline std::string utf16Prefix(std::string_view text, std::size_t maxLength) {
    return utf16Substring(text, 0, maxLength);
}

// Conversions between a UTF-8 byte offset and a UTF-16 index of the same text. An offset
// inside a multi-byte sequence, an index between the two halves of a surrogate pair, or a
// position past the end has no counterpart (empty result). The end of the text maps to the end.
std::optional<std::size_t> utf16IndexFromUtf8Offset(std::string_view text, std::size_t byteOffset);
std::optional<std::size_t> utf8OffsetFromUtf16Index(std::string_view text, std::size_t utf16Index);

// GB 18030 through ICU. Both fail (empty result) on bytes that are not valid in the source
// encoding; GB 18030 covers all of Unicode, so valid UTF-8 always converts.
std::optional<std::string> utf8FromGb18030(std::string_view bytes);
std::optional<std::string> gb18030FromUtf8(std::string_view text);

// Full Unicode case mapping (one character may map to several, e.g. "ß" upper-cases to "SS").
// The empty locale is locale-neutral; pass "tr", "lt"... for their special rules.
std::string lowercased(std::string_view text, std::string_view locale = {});
std::string uppercased(std::string_view text, std::string_view locale = {});

// The text without leading and trailing white space and line breaks (Unicode White_Space,
// which includes the ideographic space U+3000).
std::string trimmedWhitespace(std::string_view text);

// One argument of formatString(): a text, an integer or a floating-point number.
class FormatArgument {
public:
    FormatArgument(const char* text) : value_(std::string(text ? text : "")) {}
    FormatArgument(std::string_view text) : value_(std::string(text)) {}
    FormatArgument(const std::string& text) : value_(text) {}
    FormatArgument(std::string&& text) : value_(std::move(text)) {}
    template <std::signed_integral T>
    requires(!std::same_as<T, char>) FormatArgument(T number)
        : value_(static_cast<std::int64_t>(number)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArgument(T number)
        : value_(static_cast<std::uint64_t>(number)) {}
    FormatArgument(bool flag) : value_(std::int64_t{flag ? 1 : 0}) {}
    FormatArgument(double number) : value_(number) {}
    FormatArgument(float number) : value_(static_cast<double>(number)) {}
    FormatArgument(char) = delete;

    using Value = std::variant<std::string, std::int64_t, std::uint64_t, double>;
    const Value& value() const { return value_; }

private:
    Value value_;
};

// Fills a format text, usually a localised table value, with typed arguments, in order:
//   %@  any argument: a text as it is, a number in its shortest decimal form
//   %d %i (with h, hh, l, ll, q, z, t, j length letters ignored)  an integer
//   %u (and %lu...)  a non-negative integer
//   %f  a number (precision as in "%.2f", default 6)
//   %s  a text
//   %%  a "%"
// Flags "-", "0", "+", " ", a width and "%2$@"-style positions are honoured. An argument of the
// wrong kind or a missing one gives the placeholder "<%d?>" (the conversion as written), never
// undefined behaviour; extra arguments are ignored; a "%" that starts no known conversion is
// kept as written and takes no argument.
std::string formatString(std::string_view format, const std::vector<FormatArgument>& arguments);

}  // namespace platform
