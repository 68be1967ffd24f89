// Runs outside bytes through the string table parser: it must never crash, and whatever it
// loads is valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const platform::StringsFile file = platform::parseStringsFile(input);
    for (const auto& [key, value] : file.entries) {
        if (!platform::isValidUtf8(key) || !platform::isValidUtf8(value)) std::abort();
    }
    return 0;
}
