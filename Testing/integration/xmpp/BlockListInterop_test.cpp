// The block list (the privacy list "special" of the connection manager's buddy part) against
// ejabberd, the standard server here that offers privacy lists (Prosody 0.12 refuses them).
#include <gtest/gtest.h>

#include "Testing/integration/xmpp/XmppBuddyClient.h"
#include "Testing/integration/xmpp/XmppServerFixture.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

using xmppsim::BuddyClient;

// The bodies of the chat messages a stream receives, as "from-bare:body".
struct Inbox : XMPPStreamDelegate {
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr message) override {
        auto body = message->child("body");
        if (!body) return;
        auto from = message->attributeOr("from");
        log.add(from.substr(0, from.find('/')) + ":" + body->text());
    }
    platform::EventRecorder<std::string> log;
};

class BlockListInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = XmppServerFixture::make(XmppServerFixture::Kind::ejabberd);
        if (!server) GTEST_SKIP() << "ejabberd is not installed; skipping interop";
        for (const char* user : {"alice", "bob", "carol"}) server->createAccount(user, "pass");
        server->start();
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& line : alice.events->log.snapshot()) std::cerr << "  event " << line << "\n";
            std::cerr << server->log();
        }
        for (auto* client : {&alice, &bob}) {
            if (client->manager) client->manager->logoff();
        }
    }
    void login(BuddyClient& client, const std::string& user) {
        ASSERT_TRUE(xmppsim::loginBuddyClient(client, user + "@localhost/phone", "pass", server->port(),
                                              server->caFile()))
            << server->log();
    }
    void loginAliceWithInbox() {
        login(alice, "alice");
        alice.manager->xmppStream()->addDelegate(inbox, nullptr);
    }
    void say(BuddyClient& from, const std::string& text) {
        auto message = XMPPElement::make("message", xmppns::kClient);
        message->setAttribute("to", "alice@localhost/phone");
        message->setAttribute("type", "chat");
        message->addChild("body")->setText(text);
        from.manager->sendElement(message);
    }
    // Bob says `probe`; alice hears it.
    bool aliceHears(const std::string& probe) {
        say(bob, probe);
        const bool heard = inbox->log.waitFor("bob@localhost:" + probe);
        inbox->log.take();
        return heard;
    }
    // Bob says `probe`, carol a marker after it; by the time the marker arrived alice has not
    // heard the probe. (Messages of two senders may be reordered, so this can miss a probe that
    // comes late, never report one that was stopped as heard.)
    bool aliceDoesNotHear(const std::string& probe) {
        say(bob, probe);
        const std::string marker = "marker after " + probe;
        say(carol, marker);
        EXPECT_TRUE(inbox->log.waitFor("carol@localhost:" + marker));
        auto heard = inbox->log.take();
        return std::find(heard.begin(), heard.end(), "bob@localhost:" + probe) == heard.end();
    }

    std::unique_ptr<XmppServerFixture> server;
    BuddyClient alice, bob, carol;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
};

// Blocking makes "special" the default and active list; unblocking the last contact declines
// the active list before the default one and removes the list, which the server accepts only
// in that order. Neither step may leave the block in place or report a failure.
TEST_F(BlockListInteropTest, BlockingAndUnblockingTheLastContact) {
    loginAliceWithInbox();
    login(bob, "bob");
    login(carol, "carol");
    ASSERT_TRUE(aliceHears("before the block"));

    ASSERT_FALSE(alice.buddies->blockBuddy("bob@localhost", "both"));
    ASSERT_TRUE(alice.events->sawNow("blocked:bob@localhost,"));
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return alice.buddies->privacy()->defaultListName() == std::optional<std::string>("special"); }));
    EXPECT_TRUE(aliceDoesNotHear("while blocked"));

    ASSERT_FALSE(alice.buddies->unblockBuddy("bob@localhost"));
    // The list is gone: asking for it again finds nothing.
    const auto outcome = alice.events->log.waitFor([](const std::string& event) {
        return event == "blocked-failed:404" || event.rfind("unblock-refused:", 0) == 0;
    });
    EXPECT_EQ(outcome, std::optional<std::string>("blocked-failed:404"));
    EXPECT_TRUE(aliceHears("after the unblock"));
}

// Blocking "from" keeps the contact's presence and stops only its messages; a second contact
// goes after the first, and unblocking one keeps the other.
TEST_F(BlockListInteropTest, TwoContactsAndTheMessageOnlyBlock) {
    loginAliceWithInbox();
    login(bob, "bob");
    login(carol, "carol");
    ASSERT_FALSE(alice.buddies->blockBuddy("bob@localhost", "from"));
    ASSERT_TRUE(alice.events->sawNow("blocked:bob@localhost,"));
    ASSERT_FALSE(alice.buddies->blockBuddy("mallory@localhost", "both"));
    ASSERT_TRUE(alice.events->sawNow("blocked:bob@localhost,mallory@localhost,"));
    EXPECT_TRUE(aliceDoesNotHear("from a message-only block"));

    ASSERT_FALSE(alice.buddies->unblockBuddy("mallory@localhost"));
    ASSERT_TRUE(alice.events->sawNow("blocked:bob@localhost,"));
    EXPECT_TRUE(aliceDoesNotHear("still blocked"));
}

// The server's own blocking command edits the default list. Once the library's list is the
// default, blocks made by another client with that command land in it, and the library sees them.
TEST_F(BlockListInteropTest, BlocksMadeWithTheServersCommandLandInTheLibrarysList) {
    loginAliceWithInbox();
    ASSERT_FALSE(alice.buddies->blockBuddy("bob@localhost", "both"));
    ASSERT_TRUE(alice.events->sawNow("blocked:bob@localhost,"));

    BuddyClient pad;
    ASSERT_TRUE(xmppsim::loginBuddyClient(pad, "alice@localhost/pad", "pass", server->port(), server->caFile()));
    auto block = XMPPElement::make("iq", xmppns::kClient);
    block->setAttribute("type", "set");
    block->setAttribute("id", "block-1");
    block->addChild("block", "urn:xmpp:blocking")->addChild("item")->setAttribute("jid", "carol@localhost");
    pad.manager->sendElement(block);
    // The server puts its item first.
    EXPECT_TRUE(alice.events->saw("blocked:carol@localhost,bob@localhost,"));
    pad.manager->logoff();
}

}  // namespace
