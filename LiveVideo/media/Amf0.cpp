/*
 * Converts between AMF0 bytes and Amf0Value trees, and renders such trees as text. Encoding
 * appends to the caller's vector, with amf0Encode and putProperties calling each other for nested
 * values. Decoding goes from read to readValue, which takes one marker byte and then the payload
 * it calls for, recursing for containers. The reader's methods share offset_ and check need()
 * before they touch or skip bytes. A failure at any depth travels up to read, which sets failed_
 * so that later reads give nothing.
 */
#include "LiveVideo/media/Amf0.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LiveVideo/media/ByteOrder.h"

namespace live {
namespace {

// The outermost value has depth 0, so a value at depth 32 is still read and one at depth 33 makes
// the whole read fail.
constexpr int kMaxDepth = 32;
// A strict array's announced count cannot be trusted; grow by what the bytes actually hold.
constexpr std::size_t kMaxElements = 1u << 16;

// The byte that opens each encoded value. kObjectEnd is the exception: it only closes a property
// list, and readValue rejects it where a value should start.
enum Marker : std::uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kReference = 0x07,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
};

// Copies the bit pattern out and emits it from the top byte down, whatever the host's byte order:
// 1.0 becomes 3F F0 and six zero bytes.
void putDouble(std::vector<std::uint8_t>& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// The length field has 16 bits, so a longer key is cut to its first 65535 bytes. The same clamped
// length is written and used for the copy, which keeps the following value aligned.
void putKey(std::vector<std::uint8_t>& out, const std::string& key) {
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(key.size(), 0xFFFF));
    putBe16(out, length);
    out.insert(out.end(), key.begin(), key.begin() + length);
}

void putProperties(std::vector<std::uint8_t>& out,
                   const std::vector<std::pair<std::string, Amf0Value>>& properties) {
    for (const auto& [key, value] : properties) {
        putKey(out, key);
        amf0Encode(out, value);
    }
    // An empty key followed by the end marker closes the list, as the bytes 00 00 09.
    putBe16(out, 0);
    out.push_back(kObjectEnd);
}

}  // namespace

Amf0Value Amf0Value::makeNumber(double value) {
    Amf0Value v;
    v.type = Type::number;
    v.number = value;
    return v;
}

Amf0Value Amf0Value::makeBoolean(bool value) {
    Amf0Value v;
    v.type = Type::boolean;
    v.boolean = value;
    return v;
}

Amf0Value Amf0Value::makeString(std::string value) {
    Amf0Value v;
    v.type = Type::string;
    v.string = std::move(value);
    return v;
}

Amf0Value Amf0Value::makeNull() {
    return Amf0Value{};
}

Amf0Value Amf0Value::makeObject(std::vector<std::pair<std::string, Amf0Value>> properties) {
    Amf0Value v;
    v.type = Type::object;
    v.properties = std::move(properties);
    return v;
}

std::optional<std::int64_t> Amf0Value::wholeNumberWithin(std::int64_t low,
                                                         std::int64_t high) const {
    // Written so NaN fails both comparisons.
    if (!isNumber() || !(number >= static_cast<double>(low) && number <= static_cast<double>(high)))
        return std::nullopt;
    // The cast drops the fraction toward zero, but the range was tested on the uncut number: with
    // bounds 0 to 10, 9.7 gives 9 while 10.5 gives nullopt.
    return static_cast<std::int64_t>(number);
}

// Searches in wire order, so the first of several equal names wins. The pointer leads into this
// value's own properties and dangles once that vector changes or the value is destroyed.
const Amf0Value* Amf0Value::find(const std::string& name) const {
    if (type != Type::object && type != Type::ecmaArray) return nullptr;
    for (const auto& [key, value] : properties) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::optional<std::string> Amf0Value::stringProperty(const std::string& name) const {
    const Amf0Value* value = find(name);
    if (value == nullptr || !value->isString()) return std::nullopt;
    return value->string;
}

void amf0Encode(std::vector<std::uint8_t>& out, const Amf0Value& value) {
    using Type = Amf0Value::Type;
    switch (value.type) {
        case Type::number:
            out.push_back(kNumber);
            putDouble(out, value.number);
            break;
        case Type::boolean:
            out.push_back(kBoolean);
            out.push_back(value.boolean ? 1 : 0);
            break;
        case Type::string:
            // The short form's 16-bit length reaches 65535 bytes; one byte more needs the long
            // form with its 32-bit length. Both decode to the same string type.
            if (value.string.size() > 0xFFFF) {
                out.push_back(kLongString);
                putBe32(out, static_cast<std::uint32_t>(value.string.size()));
            } else {
                out.push_back(kString);
                putBe16(out, static_cast<std::uint16_t>(value.string.size()));
            }
            out.insert(out.end(), value.string.begin(), value.string.end());
            break;
        case Type::object:
            out.push_back(kObject);
            putProperties(out, value.properties);
            break;
        case Type::ecmaArray:
            out.push_back(kEcmaArray);
            putBe32(out, static_cast<std::uint32_t>(value.properties.size()));
            putProperties(out, value.properties);
            break;
        case Type::strictArray:
            out.push_back(kStrictArray);
            putBe32(out, static_cast<std::uint32_t>(value.elements.size()));
            // Elements have neither keys nor an end marker, so the count written above is all that
            // tells a reader where the array stops.
            for (const auto& element : value.elements) amf0Encode(out, element);
            break;
        case Type::date:
            out.push_back(kDate);
            putDouble(out, value.number);
            // The date's time zone field, written as zero; the reader skips it.
            putBe16(out, 0);
            break;
        case Type::null:
            out.push_back(kNull);
            break;
        case Type::undefined:
            out.push_back(kUndefined);
            break;
    }
}

std::optional<Amf0Value> Amf0Reader::read() {
    if (failed_ || atEnd()) return std::nullopt;
    auto value = readValue(0);
    // A failed value can leave offset_ in the middle of its bytes. The flag keeps the next call
    // from taking those leftovers for a marker.
    if (!value) failed_ = true;
    return value;
}

// Values decoded before a malformed one are kept, and the malformed one is dropped whole.
std::vector<Amf0Value> Amf0Reader::readAll() {
    std::vector<Amf0Value> values;
    while (auto value = read()) values.push_back(std::move(*value));
    return values;
}

// Reads a 16-bit length and that many bytes: 00 03 61 62 63 gives "abc" and moves offset_ by 5. If
// the announced bytes are not all there, out is left untouched.
bool Amf0Reader::readShortString(std::string& out) {
    if (!need(2)) return false;
    const std::size_t length = readBe16(data_ + offset_);
    offset_ += 2;
    if (!need(length)) return false;
    out.assign(reinterpret_cast<const char*>(data_ + offset_), length);
    offset_ += length;
    return true;
}

bool Amf0Reader::readProperties(std::vector<std::pair<std::string, Amf0Value>>& out, int depth) {
    for (;;) {
        std::string key;
        if (!readShortString(key)) return false;
        // An empty key alone does not end the list; the next byte must also be the end marker. So
        // 00 00 09 closes it, while 00 00 05 is a property with an empty name and a null value.
        if (key.empty() && need(1) && data_[offset_] == kObjectEnd) {
            ++offset_;
            return true;
        }
        auto value = readValue(depth + 1);
        if (!value) return false;
        out.emplace_back(std::move(key), std::move(*value));
    }
}

std::optional<Amf0Value> Amf0Reader::readValue(int depth) {
    // The depth test comes before the marker is consumed and bounds the recursion through both
    // readProperties and strict arrays.
    if (depth > kMaxDepth || !need(1)) return std::nullopt;
    const std::uint8_t marker = data_[offset_++];
    Amf0Value value;
    using Type = Amf0Value::Type;
    auto readDouble = [this](double& out) {
        if (!need(8)) return false;
        std::uint64_t bits = 0;
        // Shifts the bytes in from the most significant one, the mirror of putDouble.
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | data_[offset_ + i];
        offset_ += 8;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    };
    switch (marker) {
        case kNumber:
            value.type = Type::number;
            if (!readDouble(value.number)) return std::nullopt;
            return value;
        case kBoolean:
            if (!need(1)) return std::nullopt;
            value.type = Type::boolean;
            value.boolean = data_[offset_++] != 0;
            return value;
        case kString:
            value.type = Type::string;
            if (!readShortString(value.string)) return std::nullopt;
            return value;
        case kLongString: {
            if (!need(4)) return std::nullopt;
            const std::size_t length = readBe32(data_ + offset_);
            offset_ += 4;
            // Checked before the assign, so a huge announced length fails here instead of causing
            // a huge allocation.
            if (!need(length)) return std::nullopt;
            value.type = Type::string;
            value.string.assign(reinterpret_cast<const char*>(data_ + offset_), length);
            offset_ += length;
            return value;
        }
        case kObject:
            value.type = Type::object;
            if (!readProperties(value.properties, depth)) return std::nullopt;
            return value;
        case kEcmaArray:
            if (!need(4)) return std::nullopt;
            offset_ += 4;  // the count is advisory; the end marker ends the array
            value.type = Type::ecmaArray;
            if (!readProperties(value.properties, depth)) return std::nullopt;
            return value;
        case kStrictArray: {
            if (!need(4)) return std::nullopt;
            const std::size_t count = readBe32(data_ + offset_);
            offset_ += 4;
            // Exactly 65536 elements are still accepted. Nothing is reserved from the count, so
            // memory grows only with elements that really decode.
            if (count > kMaxElements) return std::nullopt;
            value.type = Type::strictArray;
            for (std::size_t i = 0; i < count; ++i) {
                auto element = readValue(depth + 1);
                if (!element) return std::nullopt;
                value.elements.push_back(std::move(*element));
            }
            return value;
        }
        case kDate:
            value.type = Type::date;
            if (!readDouble(value.number) || !need(2)) return std::nullopt;
            offset_ += 2;
            return value;
        case kNull:
            value.type = Type::null;
            return value;
        case kUndefined:
            value.type = Type::undefined;
            return value;
        case kReference:
            if (!need(2)) return std::nullopt;
            offset_ += 2;
            value.type = Type::undefined;  // references are not followed
            return value;
        default:
            // An unknown marker gives no hint of its payload's length, so it cannot be skipped and
            // the read has to fail.
            return std::nullopt;
    }
}

// Recurses through containers and writes strings without quotes or escapes, so the text is for
// reading and cannot be parsed back.
std::string amf0Describe(const Amf0Value& value) {
    using Type = Amf0Value::Type;
    switch (value.type) {
        case Type::number:
        case Type::date: {
            char text[32];
            // %g keeps six significant digits, so 1234567 shows as 1.23457e+06. A date prints as
            // its bare number.
            std::snprintf(text, sizeof text, "%g", value.number);
            return text;
        }
        case Type::boolean:
            return value.boolean ? "true" : "false";
        case Type::string:
            return value.string;
        case Type::null:
            return "null";
        case Type::undefined:
            return "undefined";
        case Type::object:
        case Type::ecmaArray: {
            std::string text = "{";
            for (std::size_t i = 0; i < value.properties.size(); ++i) {
                if (i) text += ", ";
                text += value.properties[i].first + ": " + amf0Describe(value.properties[i].second);
            }
            return text + "}";
        }
        case Type::strictArray: {
            std::string text = "[";
            for (std::size_t i = 0; i < value.elements.size(); ++i) {
                if (i) text += ", ";
                text += amf0Describe(value.elements[i]);
            }
            return text + "]";
        }
    }
    // Reached only if type holds something outside the enumeration, since each listed case
    // returns.
    return {};
}

}  // namespace live
