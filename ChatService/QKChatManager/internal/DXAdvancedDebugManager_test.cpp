/*
 * Runs rows of settings, sender and action through receiveDebugCMDMessage() and compares its
 * return value and the number of handler runs with what each row expects.
 */
#include "ChatService/QKChatManager/internal/DXAdvancedDebugManager.h"

#include <gtest/gtest.h>

#include "Platform/Core/Bundle.h"

namespace {

TEST(DXAdvancedDebugManagerTest, DebugActionsRunOnlyWhenEnabledAndFromTheAllowedSender) {
    int runs = 0;
    DXAdvancedDebugManager::registerAction("debug_upload_log", [&](const QKDebugCommand&) { ++runs; });
    struct Case { bool enabled; std::string allowed, sender, action; bool consumed; int runs; };
    // The run count is cumulative, as one counter serves every row: the fourth row raises it from
    // 0 to 1 and the later rows still expect 1. That fourth row also pairs "support" with
    // "Support", so the sender must match whatever its case.
    const Case cases[] = {
        {false, "support", "support", "debug_upload_log", true, 0},  // off: dropped, not run
        {true, "", "support", "debug_upload_log", true, 0},         // on without a sender: off
        {true, "support", "mallory", "debug_upload_log", true, 0},  // wrong sender
        {true, "support", "Support", "debug_upload_log", true, 1},  // allowed
        {true, "support", "support", "hello", false, 1},            // ordinary command passes
        {true, "support", "support", "", false, 1},
    };
    for (const auto& c : cases) {
        platform::ScopedSetting enabled("chat.remoteDebug.enabled", c.enabled);
        platform::ScopedSetting allowed("chat.remoteDebug.allowedSender", c.allowed);
        EXPECT_EQ(DXAdvancedDebugManager::receiveDebugCMDMessage({c.sender, c.action, nullptr}), c.consumed)
            << c.sender << " " << c.action;
        EXPECT_EQ(runs, c.runs) << c.sender << " " << c.action;
    }
    // The registration is static and its handler holds a reference to the local counter, so it
    // must be gone before the test returns.
    DXAdvancedDebugManager::unregisterAction("debug_upload_log");
}

}  // namespace
