// Every JSON text from outside goes through json::parse: it must refuse or give a value that
// copies, compares, serialises, describes and reads through the typed look-ups without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/Core/Json.h"

namespace {

void readTyped(const platform::Json& value) {
    (void)platform::json::asString(value);
    (void)platform::json::asInteger(value);
    (void)platform::json::asDouble(value);
    (void)platform::json::asBool(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = platform::json::parse(text);
    if (!parsed) return 0;
    const platform::Json copy = *parsed;
    if (!(copy == *parsed)) __builtin_trap();
    (void)platform::json::describe(copy);
    const auto written = platform::json::serialize(copy);
    (void)platform::json::serializePretty(copy);
    // What we write we read back.
    if (!platform::json::parse(written)) __builtin_trap();
    readTyped(copy);
    if (copy.is_object()) {
        for (const auto& [key, entry] : copy.items()) {
            readTyped(entry);
            (void)platform::json::string(copy, key);
            (void)platform::json::object(copy, key);
            (void)platform::json::array(copy, key);
        }
    }
    return 0;
}
