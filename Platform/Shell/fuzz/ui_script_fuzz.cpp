// UI scripts come from files people and tools write: parsing any text gives actions or an error
// naming a line, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Shell/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = platform::parseScript(text);
    if (parsed.error && !parsed.actions.empty()) __builtin_trap();  // all or nothing
    if (parsed.error) (void)parsed.error->describe();
    return 0;
}
