/*
 * Drives the shared opener directly and then through Application. Both are singletons, so the test
 * resets them before and after use to keep its launcher, handler and log away from other tests.
 */
#include "Platform/Device/URLOpener.h"

#include <gtest/gtest.h>

#include "Platform/UI/Application.h"

namespace platform {
namespace {

TEST(URLOpener, RecordsEveryRequestAndHandsOnOnlyAllowedOnes) {
    auto& opener = URLOpener::shared();
    opener.reset();
    std::vector<std::string> launched;
    // Captures a local by reference, so the closing reset must drop the launcher before the vector
    // goes away.
    opener.launcher = [&](const std::string& url) {
        launched.push_back(url);
        return true;
    };
    EXPECT_TRUE(opener.open("tel:138-0000-0000"));
    EXPECT_FALSE(opener.open("file:///etc/passwd"));
    // The launcher sees the normalised number, without hyphens, and not the refused file address.
    EXPECT_EQ(launched, std::vector<std::string>{"tel:13800000000"});
    ASSERT_EQ(opener.requests().size(), 2u);
    EXPECT_TRUE(opener.requests()[0].allowed);
    EXPECT_FALSE(opener.requests()[1].allowed);
    EXPECT_EQ(opener.requests()[1].opened, "");

    // Through the application: its own check first, then this policy (a "+" inside is refused here).
    Application::shared().reset();
    opener.installAsApplicationHandler();
    EXPECT_FALSE(Application::shared().openURL("tel:1+2"));
    EXPECT_TRUE(Application::shared().openURL("https://example.org"));
    EXPECT_EQ(launched.back(), "https://example.org");
    Application::shared().reset();
    opener.reset();
}

}  // namespace
}  // namespace platform
