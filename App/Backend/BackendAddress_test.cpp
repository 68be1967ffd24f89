/*
 * Checks which texts count as a server address and how the stored address changes. The first test
 * is a plain table; the second is one sequence in which each step relies on what the earlier ones
 * stored.
 */
#include "App/Backend/BackendAddress.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/UserDefaults.h"

namespace backend {
namespace {

TEST(BackendAddressTest, AcceptsOnlyHostAndOptionalPort) {
    // Port cases cover empty, too large and not all digits; "[::1" lacks its closing bracket and
    // "[::1]x" has text after it.
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1:8080", true},   {"school.example.cn", true}, {"kg-1.example.cn:80", true},
        {"[::1]:8380", true},       {"[fe80::1]", true},         {"", false},
        {"host:", false},           {"host:99999", false},       {"host:80a", false},
        {"evil.cn/path", false},    {"evil.cn?x=1", false},      {"evil.cn#f", false},
        {"user@evil.cn", false},    {"a b", false},              {"http://evil.cn", false},
        {"[::1", false},            {"[::1]x", false},           {".leading", false},
        {"host:80:90", false},      {"ho\nst", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidServerAddress(text), valid) << text;
}

TEST(BackendAddressTest, APeerAddressIsStoredOnlyWhenValid) {
    platform::ScopedAppRoot root;
    auto defaults = platform::UserDefaults::standard();
    EXPECT_EQ(serverAddress(), defaultServerAddress());
    EXPECT_TRUE(acceptServerAddress("10.0.0.2:9000"));
    EXPECT_FALSE(acceptServerAddress("evil.cn/api?"));
    // The refused candidate in between must leave the earlier address in place.
    EXPECT_EQ(defaults->stringForKey("serverIp"), "10.0.0.2:9000");
    EXPECT_EQ(serverAddress(), "10.0.0.2:9000");
    // A stored value that would change the URL is not used.
    defaults->setString("evil.cn/x?", "serverIp");
    EXPECT_EQ(serverAddress(), defaultServerAddress());
}

}  // namespace
}  // namespace backend
