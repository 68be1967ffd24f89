// The chat library's block list (ChatService/Buddies) against ejabberd, the standard server here
// with privacy lists: REST from the chat-service simulator, the stream from ejabberd. Each
// operation must end with the server's real outcome well before the 40 s wait runs out.
#include <gtest/gtest.h>

#include "ChatService/Buddies/QKChatManagerBuddy.h"
#include "ChatService/Buddies/internal/QKBuddyXmppEvents.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/integration/xmpp/XmppServerFixture.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;
using msgtest::kPassword;

TEST(ChatManagerBlockList, BlockAndUnblockTheLastContactOnEjabberd) {
    auto server = XmppServerFixture::make(XmppServerFixture::Kind::ejabberd, chatsim::ChatServiceState().chatDomain());
    if (!server) GTEST_SKIP() << "ejabberd is not installed; skipping interop";
    for (const char* user : {kAnna, kBob}) server->createAccount(std::string(chatsim::kTestAppKey) + "_" + user, kPassword);
    server->start();
    msgtest::MessagingHarness::Options options;
    options.imServer = msgtest::MessagingHarness::Options::ImServer{server->port(), server->caFile()};
    msgtest::MessagingHarness harness(options);
    auto buddies = QKChatManagerBuddy::XmppEvents::install(harness.manager, XMPPManagerBuddy::install(harness.annaXmpp));
    ASSERT_EQ(harness.loginAnna(), 0) << server->log();

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(buddies->blockBuddy(kBob, QKBuddyBlockRelationshipBoth), nullptr);
    EXPECT_EQ(buddies->blockedList(), std::optional<std::vector<std::string>>({kBob}));
    // The last unblock: the server removes the list without telling, the library asks.
    EXPECT_EQ(buddies->unblockBuddy(kBob), nullptr);
    EXPECT_FALSE(buddies->blockedList() && !buddies->blockedList()->empty());
    EXPECT_EQ(buddies->blockBuddy(kBob, QKBuddyBlockRelationshipFrom), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "no operation waited for its time-out";

    harness.manager->logoffWithUnbindDeviceToken(false, nullptr);
}

}  // namespace
