// The roster module and the connection manager's buddy part against Prosody and ejabberd: the
// subscription flows between two clients, pushes forged by another user, and versioning.
#include <gtest/gtest.h>

#include "Testing/integration/xmpp/XmppBuddyClient.h"
#include "Testing/integration/xmpp/XmppServerFixture.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

using xmppsim::BuddyClient;
using Kind = XmppServerFixture::Kind;

class RosterInteropTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        server = XmppServerFixture::make(GetParam());
        if (!server) GTEST_SKIP() << XmppServerFixture::name(GetParam()) << " is not installed; skipping interop";
        for (const char* user : {"alice", "bob", "carol"}) server->createAccount(user, "pass");
        server->start();
    }
    void TearDown() override {
        if (HasFailure()) {
            for (auto* client : {&alice, &bob, &carol}) {
                for (const auto& line : client->events->log.snapshot())
                    std::cerr << "  event " << line << "\n";
                std::cerr << "--\n";
            }
        }
        for (auto* client : {&alice, &bob, &carol}) {
            if (client->manager) client->manager->logoff();
        }
    }
    void login(BuddyClient& client, const std::string& user, const std::string& version = "") {
        ASSERT_TRUE(xmppsim::loginBuddyClient(client, user + "@localhost/phone", "pass",
                                              server->port(), server->caFile(), version))
            << server->log();
    }
    static bool mutual(const BuddyClient& client, const std::string& jid) {
        return platform::pumpUntil([&] {
            for (const auto& buddy : client.buddies->buddyList()) {
                if (buddy.jid == jid && buddy.subscriptionState == 3) return true;
            }
            return false;
        });
    }

    std::unique_ptr<XmppServerFixture> server;
    BuddyClient alice, bob, carol;
};

TEST_P(RosterInteropTest, RequestAcceptRemove) {
    login(alice, "alice");
    login(bob, "bob");
    ASSERT_TRUE(alice.events->saw("roster:"));
    ASSERT_TRUE(alice.buddies->addBuddy("bob@localhost", "hello bob", {}));
    ASSERT_TRUE(bob.events->saw("request:alice@localhost:hello bob"));
    ASSERT_TRUE(bob.buddies->acceptBuddyRequest("alice@localhost", true));
    EXPECT_TRUE(alice.events->saw("accepted-by:bob@localhost"));
    EXPECT_TRUE(mutual(alice, "bob@localhost"));
    EXPECT_TRUE(mutual(bob, "alice@localhost"));

    ASSERT_TRUE(alice.buddies->removeBuddy("bob@localhost", true));
    EXPECT_TRUE(alice.events->saw("removed:bob@localhost=0,"));
    EXPECT_TRUE(bob.events->saw("removed-by:alice@localhost"));
}

TEST_P(RosterInteropTest, DeclinedRequest) {
    login(alice, "alice");
    login(bob, "bob");
    ASSERT_TRUE(alice.buddies->addBuddy("bob@localhost", "hi", {}));
    ASSERT_TRUE(bob.events->saw("request:alice@localhost:hi"));
    ASSERT_TRUE(bob.buddies->rejectBuddyRequest("alice@localhost", ""));
    EXPECT_TRUE(alice.events->saw("removed-by:bob@localhost"));
    // A server may push the item (no subscription) after the refusal: it stays, with nothing asked.
    EXPECT_TRUE(platform::pumpUntil([&] {
        auto list = alice.buddies->buddyList();
        return std::all_of(list.begin(), list.end(), [](const auto& buddy) {
            return buddy.subscriptionState == 0 && !buddy.isPendingApproval;
        });
    }));
}

// The server passes a push from another user on to the client; it must not change the roster.
TEST_P(RosterInteropTest, APushForgedByAnotherUserIsRefused) {
    login(alice, "alice");
    login(carol, "carol");
    auto forged = XMPPElement::make("iq", xmppns::kClient);
    forged->setAttribute("type", "set");
    forged->setAttribute("id", "forged-1");
    forged->setAttribute("to", "alice@localhost/phone");
    auto item = forged->addChild("query", xmppns::kRoster)->addChild("item");
    item->setAttribute("jid", "mallory@localhost");
    item->setAttribute("subscription", "both");
    carol.manager->sendElement(forged);
    // Carol hears the refusal back: the push reached alice and was answered with an error.
    struct Answers : XMPPStreamDelegate {
        void didReceiveIQ(StreamPtr, XMPPElement::Ptr iq) override {
            if (iq->attributeOr("id") == "forged-1") log.add(iq->attributeOr("type"));
        }
        platform::EventRecorder<std::string> log;
    };
    auto answers = std::make_shared<Answers>();
    carol.manager->xmppStream()->addDelegate(answers, nullptr);
    carol.manager->sendElement(forged->clone());
    EXPECT_TRUE(answers->log.waitFor("error"));
    for (const auto& buddy : alice.buddies->buddyList()) EXPECT_NE(buddy.jid, "mallory@localhost");
}

// The roster changed on another device while this one was away: the next login, with nothing
// known locally, gets the whole roster rather than trusting its stored version.
TEST_P(RosterInteropTest, ARosterChangedElsewhereArrivesWholeAtTheNextLogin) {
    login(alice, "alice");
    ASSERT_TRUE(alice.events->saw("roster:"));
    const auto emptyVersion = alice.buddies->roster()->rosterVersion().value_or("");
    alice.manager->logoff();
    // Another device of alice's changes her roster meanwhile.
    BuddyClient pad;
    ASSERT_TRUE(xmppsim::loginBuddyClient(pad, "alice@localhost/pad", "pass", server->port(),
                                          server->caFile()));
    ASSERT_TRUE(pad.buddies->addBuddy("bob@localhost", "hi", {}));
    ASSERT_TRUE(pad.events->saw("updated:bob@localhost=0p,"));
    const auto changedVersion = pad.buddies->roster()->rosterVersion().value_or("");
    pad.manager->logoff();

    BuddyClient again;
    login(again, "alice", emptyVersion);
    EXPECT_TRUE(again.events->saw("roster:bob@localhost=0p,"))
        << "versions " << emptyVersion << " / " << changedVersion;
    again.manager->logoff();
}

INSTANTIATE_TEST_SUITE_P(Servers, RosterInteropTest, ::testing::Values(Kind::prosody, Kind::ejabberd),
                         [](const auto& info) { return std::string(XmppServerFixture::name(info.param)); });

}  // namespace
