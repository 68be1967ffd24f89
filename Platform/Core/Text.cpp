/*
 * Converts, measures, cuts and formats UTF-8 text. The Unicode helpers largely rest on
 * forEachCharacter, which decodes the bytes and hands a visitor each character's byte range and
 * code point, so byte offsets and UTF-16 counts come from the same walk. GB 18030 and case mapping
 * go through ICU by way of UTF-16. formatString is a pipeline of its own: parseConversion reads
 * one conversion, render matches it with the type the argument holds, and numberSpec or textSpec
 * restates it as an fmt format string. The functions share no mutable state.
 */
#include "Platform/Core/Text.h"
#include "Platform/Core/IcuText.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace platform {
namespace {

using icu_text::fromIcu;
using icu_text::toIcu;

// One UTF-16 unit but three UTF-8 bytes, so a repaired text can be longer than its input.
constexpr UChar32 kReplacement = 0xFFFD;

// One character of a UTF-8 text: its byte range and code point (U+FFFD when ill-formed).
struct Character {
    // Both offsets count from the start of the whole text, not of the current window; end is
    // exclusive.
    std::size_t begin;
    std::size_t end;
    UChar32 codePoint;
    // Tells a genuine U+FFFD in the text from one that stands for bad bytes, as codePoint is the
    // same for both.
    bool wellFormed;
    // 1 up to U+FFFF and 2 above it; an ill-formed sequence counts 1 because its codePoint is
    // U+FFFD.
    std::size_t units() const { return U16_LENGTH(codePoint); }
};

// Calls `visit(Character)` for each character; stops early when visit returns false.
template <typename Visit>
void forEachCharacter(std::string_view text, Visit&& visit) {
    // ICU's macros index with 32-bit integers: walk texts of any size in windows.
    constexpr std::size_t kWindow = std::size_t{1} << 30;
    std::size_t base = 0;
    while (base < text.size()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + base;
        const std::size_t remaining = text.size() - base;
        // A window that ends early leaves at least 4 bytes of slack, so no character is cut.
        const auto length = static_cast<std::int32_t>(std::min(remaining, kWindow + 4));
        // Characters must begin before stop, while length lets the last one read on into the
        // slack.
        const auto stop = static_cast<std::int32_t>(std::min(remaining, kWindow));
        std::int32_t offset = 0;
        while (offset < stop) {
            const std::int32_t begin = offset;
            UChar32 c = 0;
            // Moves offset past one character, or past one ill-formed subsequence with c set
            // negative, and reads nothing at or beyond length.
            U8_NEXT(bytes, offset, length, c);
            const bool wellFormed = c >= 0;
            const Character character{base + static_cast<std::size_t>(begin),
                                      base + static_cast<std::size_t>(offset),
                                      wellFormed ? c : kReplacement, wellFormed};
            if (!visit(character)) return;
        }
        // The last character may have run up to 3 bytes past stop, so the next window starts where
        // decoding ended and not at a fixed step of kWindow.
        base += static_cast<std::size_t>(offset);
    }
}

void appendUtf8(std::string& out, UChar32 c) {
    char buffer[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, c, error);
    // Set for a value UTF-8 cannot encode, such as a lone surrogate; the three bytes of U+FFFD are
    // written in its place.
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(buffer, static_cast<std::size_t>(length));
}

// Copies well-formed bytes unchanged and writes U+FFFD for the others, which keeps output built
// from it valid UTF-8.
void appendCharacter(std::string& out, std::string_view text, const Character& character) {
    if (character.wellFormed) {
        out.append(text.substr(character.begin, character.end - character.begin));
    } else {
        appendUtf8(out, kReplacement);
    }
}

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPointer = std::unique_ptr<UConverter, ConverterClose>;

// ICU's default callbacks put a substitute where something cannot be converted. The stop callbacks
// turn that into a failure status instead, which is how the two GB 18030 functions can refuse bad
// input. Returns null when the converter cannot be opened or set up; the smart pointer closes it
// on the way out.
ConverterPointer openStrictGb18030() {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPointer converter(ucnv_open("GB18030", &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) return nullptr;
    return converter;
}

// Leaves bytes from 0x80 up alone and ignores the C locale, so parts of multi-byte characters are
// never changed.
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The size check has to come first, because this form of std::equal reads as many bytes from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

bool isValidUtf8(std::string_view text) {
    bool valid = true;
    forEachCharacter(text, [&](const Character& character) {
        // Returning the flag ends the walk at the first bad sequence. An empty text causes no
        // visit and stays valid.
        valid = character.wellFormed;
        return valid;
    });
    return valid;
}

std::string repairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCharacter(text, [&](const Character& character) {
        appendCharacter(out, text, character);
        return true;
    });
    return out;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    forEachCharacter(text, [&](const Character& character) {
        units += character.units();
        return true;
    });
    return units;
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any text: sequences of 1 to 3 bytes give one unit and 4 bytes give two, so units
    // never outnumber bytes.
    out.reserve(text.size());
    forEachCharacter(text, [&](const Character& character) {
        if (character.units() == 1) {
            out.push_back(static_cast<char16_t>(character.codePoint));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(character.codePoint)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(character.codePoint)));
        }
        return true;
    });
    return out;
}

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A pair is joined only when the trail directly follows its lead: D83D DE00 becomes
        // U+1F600, and the extra increment skips the trail. The bounds test keeps a lead at the
        // very end from reading past the text.
        if (U16_IS_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            appendUtf8(out, U16_GET_SUPPLEMENTARY(unit, text[i + 1]));
            ++i;
        } else if (U16_IS_SURROGATE(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string utf16Substring(std::string_view text, std::size_t location, std::size_t length) {
    // Saturates instead of wrapping: location 1 with the largest length would otherwise give an
    // end of 0 and an empty result.
    const std::size_t end = length > std::numeric_limits<std::size_t>::max() - location
                                ? std::numeric_limits<std::size_t>::max()
                                : location + length;
    std::string out;
    std::size_t index = 0;
    forEachCharacter(text, [&](const Character& character) {
        const std::size_t next = index + character.units();
        // Tests where the character ends, so a pair cut by the range's end is dropped; the next
        // line tests where it begins, which drops a pair cut by the start. In "a😀b" with location
        // 2 and length 2, the emoji begins at 1 and is skipped, and "b" (3 to 4) is kept.
        if (next > end) return false;
        if (index >= location) appendCharacter(out, text, character);
        index = next;
        return true;
    });
    return out;
}

std::optional<std::size_t> utf16IndexFromUtf8Offset(std::string_view text, std::size_t byteOffset) {
    if (byteOffset > text.size()) return std::nullopt;
    std::optional<std::size_t> result;
    std::size_t index = 0;
    forEachCharacter(text, [&](const Character& character) {
        // The first character at or after the offset settles it: an exact start gives the index,
        // while a later start means the offset lies inside the previous character.
        if (character.begin >= byteOffset) {
            if (character.begin == byteOffset) result = index;
            return false;
        }
        index += character.units();
        return true;
    });
    // No character begins at the end of the text, so the walk cannot report that position. An
    // offset inside the last character also gets here, but fails the size test and stays empty.
    if (!result && byteOffset == text.size()) result = index;
    return result;
}

std::optional<std::size_t> utf8OffsetFromUtf16Index(std::string_view text, std::size_t utf16Index) {
    std::optional<std::size_t> result;
    std::size_t index = 0;
    // Tells a walk that stopped at or beyond the index from one that ran out of text; only the
    // latter may map the index to the end.
    bool passed = false;
    forEachCharacter(text, [&](const Character& character) {
        if (index >= utf16Index) {
            if (index == utf16Index) result = character.begin;
            passed = true;
            return false;
        }
        index += character.units();
        return true;
    });
    if (!passed && index == utf16Index) result = text.size();
    return result;
}

std::optional<std::string> utf8FromGb18030(std::string_view bytes) {
    auto converter = openStrictGb18030();
    if (!converter) return std::nullopt;
    // ICU takes 32-bit lengths; this limit keeps both the input size and the buffer size below
    // within that range.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
        return std::nullopt;
    }
    // A GB 18030 character gives no more units than it has bytes (four bytes give at most two), so
    // this always suffices; the extra unit holds ICU's terminating NUL.
    std::u16string units(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()),
                      static_cast<std::int32_t>(units.size()), bytes.data(),
                      static_cast<std::int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    // The returned length excludes the terminator, so this cuts off both the NUL and the unused
    // tail.
    units.resize(static_cast<std::size_t>(length));
    return fromUtf16(units);
}

std::optional<std::string> gb18030FromUtf8(std::string_view text) {
    // Checked up front because toUtf16 would turn bad bytes into U+FFFD, which converts without an
    // error.
    if (!isValidUtf8(text)) return std::nullopt;
    auto converter = openStrictGb18030();
    if (!converter) return std::nullopt;
    const std::u16string units = toUtf16(text);
    // A unit needs at most 4 bytes, and a surrogate pair takes 4 for its two units; the last byte
    // is for the terminator.
    std::string out(units.size() * 4 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        ucnv_fromUChars(converter.get(), out.data(), static_cast<std::int32_t>(out.size()),
                        reinterpret_cast<const UChar*>(units.data()),
                        static_cast<std::int32_t>(units.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string lowercased(std::string_view text, std::string_view locale) {
    icu::UnicodeString value = toIcu(text);
    // Locale reads a NUL-terminated name, which a string_view does not promise, hence the
    // temporary string.
    value.toLower(icu::Locale(std::string(locale).c_str()));
    return fromIcu(value);
}

std::string uppercased(std::string_view text, std::string_view locale) {
    icu::UnicodeString value = toIcu(text);
    value.toUpper(icu::Locale(std::string(locale).c_str()));
    return fromIcu(value);
}

std::string trimmedWhitespace(std::string_view text) {
    // These starting values mean that nothing to keep was found: a blank or empty text leaves
    // first at or above last and gives an empty result. For "  a b  " they end as 2 and 5, which
    // cuts out "a b".
    std::size_t first = text.size();
    std::size_t last = 0;
    forEachCharacter(text, [&](const Character& character) {
        // Ill-formed bytes count as content, so they stop the trimming and come out as U+FFFD
        // through repairUtf8.
        if (!(character.wellFormed && u_isUWhiteSpace(character.codePoint))) {
            if (first == text.size()) first = character.begin;
            last = character.end;
        }
        return true;
    });
    if (first >= last) return {};
    return repairUtf8(text.substr(first, last - first));
}

// ---- formatString ----

namespace {

struct Conversion {
    std::string written;  // the conversion as it stands in the format, for placeholders
    bool leftAlign = false;
    bool zeroPad = false;
    char sign = 0;  // '+', ' ' or 0
    std::optional<int> width;
    // Digits after the point for "f", greatest length for texts. "%.f" gives 0, while a conversion
    // without a point leaves it empty.
    std::optional<int> precision;
    std::optional<std::size_t> position;  // 0-based, for "%2$@"
    char type = 0;
};

// Reads digits at `i` and moves past them; without a digit it returns empty and leaves `i` alone.
// Clamping inside the loop also prevents overflow while the remaining digits are still consumed,
// so 99999 reads as 1000.
std::optional<int> readNumber(std::string_view format, std::size_t& i) {
    if (i >= format.size() || format[i] < '0' || format[i] > '9') return std::nullopt;
    long value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        value = value * 10 + (format[i] - '0');
        if (value > 1000) value = 1000;  // widths beyond this are table mistakes
        ++i;
    }
    return static_cast<int>(value);
}

// Parses the conversion starting after the "%" at `i`; on success moves `i` past it.
std::optional<Conversion> parseConversion(std::string_view format, std::size_t& i) {
    Conversion conversion;
    std::size_t j = i;
    {
        // Looks ahead with a copy of the index, because digits are a position only if "$" follows.
        // In "%5d" the 5 is given up here and read again below as the width.
        std::size_t k = j;
        if (auto number = readNumber(format, k); number && k < format.size() && format[k] == '$') {
            // Positions count from 1, so 0 names no argument and the whole conversion is rejected.
            if (*number == 0) return std::nullopt;
            conversion.position = static_cast<std::size_t>(*number - 1);
            j = k + 1;
        }
    }
    // Flags may come in any order and repeat. A "0" is taken here as a flag, so a width starts
    // with 1 to 9: "%02d" is zero padding with width 2.
    for (; j < format.size(); ++j) {
        const char c = format[j];
        if (c == '-')
            conversion.leftAlign = true;
        else if (c == '0')
            conversion.zeroPad = true;
        else if (c == '+')
            conversion.sign = '+';
        else if (c == ' ') {
            // "+" wins over a space whichever comes first.
            if (conversion.sign == 0) conversion.sign = ' ';
        } else
            break;
    }
    conversion.width = readNumber(format, j);
    if (j < format.size() && format[j] == '.') {
        ++j;
        conversion.precision = readNumber(format, j).value_or(0);
    }
    // Length letters carry no information here, since the argument knows its own type.
    while (j < format.size() &&
           std::string_view("hlqztj").find(format[j]) != std::string_view::npos) {
        ++j;
    }
    // The format ended inside the conversion, as in "%5"; `i` has not moved, so the caller can
    // keep the text as written.
    if (j >= format.size()) return std::nullopt;
    const char type = format[j];
    if (std::string_view("@diusf").find(type) == std::string_view::npos) return std::nullopt;
    conversion.type = type;
    // Spans everything from after the "%" through the type letter, position and length letters
    // included.
    conversion.written = "%" + std::string(format.substr(i, j + 1 - i));
    i = j + 1;
    return conversion;
}

// Builds an fmt spec in the order fmt demands: alignment, sign, zero, width, precision, type.
// "%02d" becomes "{:02d}" and "%-5d" becomes "{:<5d}". Left alignment drops zero padding, as in
// printf. Precision is added only for "f", because fmt rejects one on integers.
std::string numberSpec(const Conversion& conversion, std::string_view type) {
    std::string spec = "{:";
    if (conversion.leftAlign) spec += '<';
    if (conversion.sign) spec += conversion.sign;
    if (conversion.zeroPad && !conversion.leftAlign) spec += '0';
    if (conversion.width) spec += std::to_string(*conversion.width);
    if (type == "f") spec += "." + std::to_string(conversion.precision.value_or(6));
    spec += type;
    spec += '}';
    return spec;
}

// Alignment is always spelled out because fmt sets texts to the left by default, whereas printf
// sets them to the right: "%6s" becomes "{:>6}". Sign and zero flags have no effect on texts.
std::string textSpec(const Conversion& conversion) {
    std::string spec = "{:";
    spec += conversion.leftAlign ? '<' : '>';
    if (conversion.width) spec += std::to_string(*conversion.width);
    if (conversion.precision) spec += "." + std::to_string(*conversion.precision);
    spec += '}';
    return spec;
}

// Inside these bounds, which lie just below 2^53, a double holds whole numbers exactly and the
// cast to 64 bits cannot overflow. So 1.0 gives "1", while 0.1, 1e20 and NaN go to fmt and give
// "0.1", "1e+20" and "nan".
std::string shortestNumberText(double value) {
    // Whole numbers print without a fraction, as the platform's number texts do.
    if (std::isfinite(value) && value > -9.0e15 && value < 9.0e15 && value == std::trunc(value)) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    return fmt::format("{}", value);
}

// Exactly one of the four pointers below is set, according to the type the argument holds. An
// empty result means that type does not suit the conversion, and formatString then writes the
// placeholder.
std::optional<std::string> render(const Conversion& conversion, const FormatArgument& argument) {
    const auto& value = argument.value();
    const auto* text = std::get_if<std::string>(&value);
    const auto* signedNumber = std::get_if<std::int64_t>(&value);
    const auto* unsignedNumber = std::get_if<std::uint64_t>(&value);
    const auto* real = std::get_if<double>(&value);
    switch (conversion.type) {
        case '@': {
            // The last branch is reached only when the other three pointers are null, so real is
            // set there.
            std::string shown = text             ? *text
                                : signedNumber   ? std::to_string(*signedNumber)
                                : unsignedNumber ? std::to_string(*unsignedNumber)
                                                 : shortestNumberText(*real);
            return fmt::format(fmt::runtime(textSpec(conversion)), shown);
        }
        case 's':
            if (!text) return std::nullopt;
            return fmt::format(fmt::runtime(textSpec(conversion)), *text);
        case 'd':
        case 'i':
            if (signedNumber)
                return fmt::format(fmt::runtime(numberSpec(conversion, "d")), *signedNumber);
            // An unsigned value is accepted only if it also fits a signed 64-bit integer, the
            // range "%d" stands for here.
            if (unsignedNumber &&
                *unsignedNumber <=
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return fmt::format(fmt::runtime(numberSpec(conversion, "d")), *unsignedNumber);
            }
            return std::nullopt;
        case 'u':
            if (unsignedNumber)
                return fmt::format(fmt::runtime(numberSpec(conversion, "d")), *unsignedNumber);
            if (signedNumber && *signedNumber >= 0) {
                return fmt::format(fmt::runtime(numberSpec(conversion, "d")), *signedNumber);
            }
            return std::nullopt;
        // Integers are widened, so "%f" with 1 gives "1.000000"; a text is refused.
        case 'f': {
            double number = 0;
            if (real)
                number = *real;
            else if (signedNumber)
                number = static_cast<double>(*signedNumber);
            else if (unsignedNumber)
                number = static_cast<double>(*unsignedNumber);
            else
                return std::nullopt;
            return fmt::format(fmt::runtime(numberSpec(conversion, "f")), number);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string formatString(std::string_view format, const std::vector<FormatArgument>& arguments) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // A copy of the index, so that a failed parse leaves `i` on the "%". Only that sign is
        // then written, and the characters after it are copied as ordinary text.
        std::size_t after = i + 1;
        auto conversion = parseConversion(format, after);
        if (!conversion) {
            out.push_back('%');
            ++i;
            continue;
        }
        i = after;
        // Only conversions without a position advance next. It advances even if the argument is
        // missing or of the wrong kind, so later conversions keep their own arguments.
        const std::size_t index = conversion->position ? *conversion->position : next++;
        std::optional<std::string> rendered;
        if (index < arguments.size()) {
            try {
                // The specs are built at run time, so fmt reports one it rejects by throwing; that
                // ends as a placeholder too.
                rendered = render(*conversion, arguments[index]);
            } catch (const fmt::format_error&) {
                rendered.reset();
            }
        }
        out += rendered ? *rendered : "<" + conversion->written + "?>";
    }
    return out;
}

}  // namespace platform
