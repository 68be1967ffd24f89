// Host lists come from the configuration endpoint and from a cache file: neither may crash the
// reader, and what parses must survive a round trip through the cache format.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Utility/DNS/QKHostManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto list = QKHostManager::parseConfigurationAnswer(text)) {
        auto again = QKHostManager::parseHostList(QKHostManager::serializeHostList(*list));
        if (!again || !(*again == *list)) __builtin_trap();
    }
    if (auto list = QKHostManager::parseHostList(text)) {
        auto again = QKHostManager::parseHostList(QKHostManager::serializeHostList(*list));
        if (!again || !(*again == *list)) __builtin_trap();
    }
    return 0;
}
