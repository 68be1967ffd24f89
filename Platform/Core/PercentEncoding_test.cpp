/*
 * Checks encoding and decoding against fixed tables of input and expected output, including custom
 * character sets and malformed escapes.
 */
#include "Platform/Core/PercentEncoding.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Each row is checked in both directions, so it must be the exact encoding as well as decode back
// to the plain text. Multi-byte characters yield one escape per UTF-8 byte: four for the emoji.
TEST(PercentEncoding, UnreservedSetTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"你", "%E4%BD%A0"},
        {"cup=1&tzi=", "cup%3D1%26tzi%3D"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"a b\"<>\\^`{|}", "a%20b%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {std::string("\x01\x7F\n", 3), "%01%7F%0A"},
        {"PykseW8YbXluaigmNXlvGA==", "PykseW8YbXluaigmNXlvGA%3D%3D"},
        {"😀", "%F0%9F%98%80"},
        {"", ""},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(percentEncode(plain), encoded);
        EXPECT_EQ(percentDecode(encoded), plain) << encoded;
    }
}

TEST(PercentEncoding, QueryAllowedKeepsQuerySeparators) {
    EXPECT_EQ(percentEncode("a=1&b=x y/z?@:;,$!*'()+", PercentAllowedSet::urlQueryAllowed()),
              "a=1&b=x%20y/z?@:;,$!*'()+");
    // These characters are escaped even in a query; a bare "%" would otherwise read as the start
    // of an escape.
    EXPECT_EQ(percentEncode("#%[]\"你", PercentAllowedSet::urlQueryAllowed()),
              "%23%25%5B%5D%22%E4%BD%A0");
}

TEST(PercentEncoding, CustomSets) {
    // Adding "é" changes nothing because both of its bytes are above 127, so it is still escaped
    // as %C3%A9. The "-" next to it is added, "a" becomes %61 once removed, and "." was never in
    // the set.
    const auto set = PercentAllowedSet::alphanumericsAnd("/").adding("é-").removing("a");
    EXPECT_EQ(percentEncode("a/b-c.é", set), "%61/b-c%2E%C3%A9");
}

// Malformed escapes fail in the byte decoder, while "%FF", "%E4%BD" and "%C0%AF" decode to bytes
// and fail only the UTF-8 check.
TEST(PercentDecoding, InvalidEscapesFail) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a+b", "a+b"},  // "+" is not a space here
        {"%e4%bd%a0", "你"},      {"%25", "%"},           {"%2525", "%25"},  // decoded once only
        {"%", std::nullopt},      {"abc%", std::nullopt}, {"%4", std::nullopt},
        {"%G0", std::nullopt},    {"% 20", std::nullopt}, {"%FF", std::nullopt},  // not UTF-8
        {"%E4%BD", std::nullopt},                                                 // cut character
        {"%C0%AF", std::nullopt},                                                 // overlong form
    };
    for (const auto& [encoded, plain] : cases) EXPECT_EQ(percentDecode(encoded), plain) << encoded;
}

}  // namespace
}  // namespace platform
