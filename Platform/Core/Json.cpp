/*
 * Reads, prints and converts JSON values without letting malformed input throw. Parsing feeds the
 * library's SAX events through a reader that counts nesting before passing them to the library's
 * own tree builder. The as... conversions turn one value into a wanted type or nothing, and the
 * keyed look-ups find an entry first and then hand it to the matching conversion. Texts that hold
 * numbers share one strict decimal parser.
 */
#include "Platform/Core/Json.h"

#include "Platform/Core/Crypto.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform::json {
namespace {

// Returns a view into the caller's characters, not a copy, so the underlying text must outlive the
// result.
std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string shortestDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // Without a precision argument, to_chars writes the fewest digits that read back as the same
    // double: 0.1 gives "0.1" and 1.0 gives "1". The longest such text is well under 64
    // characters, so the result needs no error check.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Casting a double outside the target range is undefined behaviour, so NaN, infinities and too
// large values are turned away before the cast. The lower bound itself is allowed, because -2^63
// is a valid 64-bit integer.
std::optional<std::int64_t> truncatedToInteger(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; everything strictly below it fits.
    if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

}  // namespace

namespace {

// Builds the value like the library's own reader, and stops at the first array or object that
// would open deeper than the bound.
class DepthBoundedReader {
public:
    // The builder writes straight into root through a reference, so root must outlive the reader.
    explicit DepthBoundedReader(Json& root) : builder_(root, /*allow_exceptions=*/false) {}

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return builder_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return builder_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return builder_.number_float(value, text);
    }
    bool string(Json::string_t& value) { return builder_.string(value); }
    bool binary(Json::binary_t& value) { return builder_.binary(value); }
    bool key(Json::string_t& value) { return builder_.key(value); }
    // Depth is checked before the builder sees the event, so no container beyond the bound is ever
    // created. Returning false makes the library stop parsing.
    bool start_object(std::size_t size) { return open() && builder_.start_object(size); }
    bool end_object() { return close() && builder_.end_object(); }
    bool start_array(std::size_t size) { return open() && builder_.start_array(size); }
    bool end_array() { return close() && builder_.end_array(); }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        // Keeps the message, as the builder with exceptions off only reports failure by returning
        // false.
        error_ = error.what();
        return builder_.parse_error(position, token, error);
    }

    const std::string& error() const { return error_; }

private:
    bool open() {
        // The outermost container counts as level 1, so 512 nested arrays pass and the 513th is
        // refused. The library sends no parse_error for a stop asked for by the reader, so the
        // reason is recorded here.
        if (++depth_ <= kMaxNestingDepth) return true;
        error_ = "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels";
        return false;
    }
    bool close() {
        // Balances open(), so siblings do not add up: "[[1],[2]]" reaches depth 2, not 3.
        --depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> builder_;
    std::size_t depth_ = 0;
    std::string error_;
};

}  // namespace

std::optional<Json> parse(std::string_view text, std::string* error) {
    Json result;
    DepthBoundedReader reader(result);
    // False means either bad syntax or a stop by the depth bound. The partly built result is then
    // dropped, and on success `error` is left as it was.
    if (!Json::sax_parse(text.begin(), text.end(), &reader)) {
        if (error) *error = reader.error().empty() ? "not JSON" : reader.error();
        return std::nullopt;
    }
    return result;
}

std::string serialize(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string serializePretty(const Json& value) {
    return value.dump(4, ' ', false, Json::error_handler_t::replace);
}

std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "<null>";
        case Json::value_t::string:
            return value.get_ref<const std::string&>();
        case Json::value_t::boolean:
            return value.get<bool>() ? "1" : "0";
        case Json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            // Unsigned values have their own case because those above the signed maximum would
            // turn negative if read as int64.
            return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return shortestDouble(value.get<double>());
        case Json::value_t::binary:
            return "<" + hexLower(value.get_binary()) + ">";
        default:
            return serialize(value);
    }
}

std::optional<double> parseDecimal(std::string_view text) {
    text = trimmed(text);
    // from_chars accepts a leading minus but no plus, so one plus is removed by hand; a second one
    // makes the text invalid.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it can't use, so "1x" parses as 1 with the
    // end pointer on "x". Comparing the pointers refuses such texts.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan" as numbers.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> asString(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    // Booleans are not numbers to the library, so they give an empty result here although
    // describe() would print them.
    if (value.is_number()) return describe(value);
    return std::nullopt;
}

std::optional<std::int64_t> asInteger(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto unsignedValue = value.get<std::uint64_t>();
            // The comparison is made unsigned; casting first would make a value such as 2^63
            // negative.
            if (unsignedValue >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return static_cast<std::int64_t>(unsignedValue);
        }
        case Json::value_t::number_float:
            return truncatedToInteger(value.get<double>());
        case Json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case Json::value_t::string: {
            std::string_view text = trimmed(value.get_ref<const std::string&>());
            if (!text.empty() && text.front() == '+') text.remove_prefix(1);
            std::int64_t exact = 0;
            // The exact integer reading comes first because a double holds only 53 bits:
            // "9007199254740993" would come back as 9007199254740992.
            const auto result = std::from_chars(text.data(), text.data() + text.size(), exact);
            if (result.ec == std::errc() && result.ptr == text.data() + text.size() &&
                !text.empty())
                return exact;
            // Reached by texts such as "12.9", where the integer reading stops at the point, and
            // by integers too large for 64 bits. "12.9" becomes 12; "9223372036854775808" becomes
            // 2^63 as a double and is refused.
            if (const auto decimal = parseDecimal(value.get_ref<const std::string&>()))
                return truncatedToInteger(*decimal);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> asDouble(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // Integers beyond 2^53 may be rounded to a nearby double.
            return value.get<double>();
        case Json::value_t::boolean:
            return value.get<bool>() ? 1.0 : 0.0;
        case Json::value_t::string:
            return parseDecimal(value.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

std::optional<bool> asBool(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string: {
            std::string lower(trimmed(value.get_ref<const std::string&>()));
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which bytes of non-ASCII text can be where char is signed.
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "yes" || lower == "true" || lower == "y" || lower == "t") return true;
            if (lower == "no" || lower == "false" || lower == "n" || lower == "f") return false;
            // Any other text counts only if it is a number: "12" is true, "0.0" is false and
            // "twelve" is absent.
            if (const auto decimal = parseDecimal(lower)) return *decimal != 0.0;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

const Json* value(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    // Entries are kept in a vector in insertion order, so the search walks them one by one, and
    // adding or erasing a key may move the entry behind a returned pointer.
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json* object(const Json& object, std::string_view key) {
    const Json* entry = value(object, key);
    return entry && entry->is_object() ? entry : nullptr;
}

const Json* array(const Json& object, std::string_view key) {
    const Json* entry = value(object, key);
    return entry && entry->is_array() ? entry : nullptr;
}

std::optional<std::string> string(const Json& object, std::string_view key) {
    const Json* entry = value(object, key);
    // A null entry covers both a missing key and a value that is no dictionary; a wrong type is
    // left to asString().
    return entry ? asString(*entry) : std::nullopt;
}

std::optional<std::int64_t> integer(const Json& object, std::string_view key) {
    const Json* entry = value(object, key);
    return entry ? asInteger(*entry) : std::nullopt;
}

std::optional<double> number(const Json& object, std::string_view key) {
    const Json* entry = value(object, key);
    return entry ? asDouble(*entry) : std::nullopt;
}

std::optional<bool> boolean(const Json& object, std::string_view key) {
    const Json* entry = value(object, key);
    return entry ? asBool(*entry) : std::nullopt;
}

}  // namespace platform::json
