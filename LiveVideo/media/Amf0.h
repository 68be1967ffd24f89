#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace live {

// One AMF0 value. Objects and ECMA arrays keep their properties in wire order.
struct Amf0Value {
    enum class Type {
        number,
        boolean,
        string,
        object,
        null,
        undefined,
        ecmaArray,
        strictArray,
        date
    };

    Type type = Type::null;
    double number = 0;  // number, date
    bool boolean = false;
    std::string string;
    std::vector<std::pair<std::string, Amf0Value>> properties;  // object, ecmaArray
    std::vector<Amf0Value> elements;                            // strictArray

    static Amf0Value makeNumber(double value);
    static Amf0Value makeBoolean(bool value);
    static Amf0Value makeString(std::string value);
    static Amf0Value makeNull();
    static Amf0Value makeObject(std::vector<std::pair<std::string, Amf0Value>> properties = {});

    // The property of an object or ECMA array, or nullptr.
    const Amf0Value* find(const std::string& name) const;
    // The string property `name`, or nullopt when absent or not a string.
    std::optional<std::string> stringProperty(const std::string& name) const;
    bool isString() const { return type == Type::string; }
    bool isNumber() const { return type == Type::number; }
    // The number cut to a whole one, or nullopt when it is no number or lies outside
    // [low, high] (NaN included): a peer's double must not overflow the integer it fills.
    // The bounds lie within +-2^53, where doubles hold every whole number.
    std::optional<std::int64_t> wholeNumberWithin(std::int64_t low, std::int64_t high) const;
};

// Appends the encoding of `value`.
void amf0Encode(std::vector<std::uint8_t>& out, const Amf0Value& value);

// Decodes values from outside bytes. Every read is bounds-checked; nesting is limited so a
// hostile message cannot exhaust the stack.
class Amf0Reader {
public:
    Amf0Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next value, or nullopt (and the reader stops) on malformed or truncated input.
    std::optional<Amf0Value> read();
    // Decodes every remaining value; stops at the first malformed one.
    std::vector<Amf0Value> readAll();
    bool atEnd() const { return offset_ >= size_; }
    std::size_t offset() const { return offset_; }

private:
    std::optional<Amf0Value> readValue(int depth);
    bool readProperties(std::vector<std::pair<std::string, Amf0Value>>& out, int depth);
    bool readShortString(std::string& out);
    bool need(std::size_t count) const { return size_ - offset_ >= count; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

// A short text form of a value for logs ("{level: error, code: ...}").
std::string amf0Describe(const Amf0Value& value);

}  // namespace live
