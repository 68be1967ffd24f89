// Feeds arbitrary `data` and `secret` fields to the backend's signature decoder. The first
// byte is the scramble key; the rest is split at its first newline: data before it, secret
// after it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Testing/BackendSim/SignedQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t key = bytes[0];
    std::string_view input(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    auto newline = input.find('\n');
    auto data = input.substr(0, newline);
    auto secret = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    auto result = backendsim::decodeSignedQuery(data, secret, key);
    if (result.query && !result.error.empty()) __builtin_trap();
    backendsim::parseFormText(input);
    return 0;
}
