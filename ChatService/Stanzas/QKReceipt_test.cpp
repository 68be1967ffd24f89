/*
 * Checks receipts from creation through storage to the finished stanza, and the splitting of
 * anonymous chatters that their addresses rest on. The fixture sets up the library with fixed
 * domains, because turning a user or group name into an address depends on that configuration; the
 * chatter test needs no such setup.
 */
#include "ChatService/Stanzas/QKReceiptStanzas.h"

#include <gtest/gtest.h>

#include "ChatService/Messages/QKMessage.h"
#include "Testing/ChatTestKit/ChatLibrarySetup.h"

namespace {

class ReceiptStanzas : public ::testing::Test {
protected:
    static chattest::ChatLibrarySetup::Options options() {
        chattest::ChatLibrarySetup::Options options;
        options.chatDomain = "chat.example";
        options.groupDomain = "groups.example";
        options.account.clear();
        return options;
    }

    static std::string xml(const XMPPElement::Ptr& e) { return e ? e->toXml("jabber:client") : "(none)"; }

    // Built anew for each test and kept until its end, so the configured domains hold for every
    // conversion in the test body.
    chattest::ChatLibrarySetup library_{options()};
};

// The message goes from bob to anna, so its receipt goes from anna to bob. The timestamp is not
// taken from the message, and a null message gives no receipt.
TEST_F(ReceiptStanzas, ReceiptAnswersTheSenderOfAMessage) {
    auto message = QKMessage::initMessageWithID("srv-1", "bob", "anna", {});
    message->setConversationChatter("bob");
    auto receipt = QKReceipt::createFromMessage(message, QKReceiptTypeDeliveredAnswer);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->from, "anna");
    EXPECT_EQ(receipt->to, "bob");
    EXPECT_EQ(receipt->chatId, "srv-1");
    EXPECT_EQ(receipt->conversationChatter, "bob");
    EXPECT_FALSE(receipt->isGroup);
    EXPECT_EQ(receipt->timestamp, 0);
    EXPECT_FALSE(QKReceipt::createFromMessage(nullptr, QKReceiptTypeReadAnswer));
}

TEST_F(ReceiptStanzas, StoredDeliveredReceiptIsResentAsDelivered) {
    QKReceipt delivered;
    delivered.from = "anna";
    delivered.to = "bob";
    delivered.chatId = "srv-2";
    delivered.type = QKReceiptTypeDeliveredAnswer;
    // The trip through the record must keep the type; were it lost, the default would turn this
    // receipt into a read one.
    const auto back = QKReceipt::fromRecord(delivered.toRecord());
    EXPECT_EQ(back.toRecord(), delivered.toRecord());
    EXPECT_EQ(xml(QKReceiptStanzas::ackStanza(back)),
              "<message to=\"org#app_bob@chat.example\" id=\"srv-2\"><body>srv-2</body>"
              "<delivery xmlns=\"urn:xmpp:receipts\" id=\"srv-2\"/></message>");
    // Only the type changes, and with it only the child element: delivery becomes acked.
    delivered.type = QKReceiptTypeReadAnswer;
    EXPECT_EQ(xml(QKReceiptStanzas::ackStanza(delivered)),
              "<message to=\"org#app_bob@chat.example\" id=\"srv-2\"><body>srv-2</body>"
              "<acked xmlns=\"urn:xmpp:receipts\" id=\"srv-2\"/></message>");
}

TEST_F(ReceiptStanzas, AddressingByChatKind) {
    QKReceipt anonymous;
    anonymous.from = "anna";
    // The chatter is split at the first double underscore, so the nick is Nick__x and becomes the
    // resource of the room address.
    anonymous.to = "g1__Nick__x";
    anonymous.chatId = "m";
    anonymous.isAnonymous = true;
    auto r = QKReceiptStanzas::toXMPPReceipt(anonymous);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->toJid, "org#app_g1@groups.example/Nick__x");
    EXPECT_EQ(r->fromJid, "org#app_anna@chat.example");
    EXPECT_NE(xml(QKReceiptStanzas::ackStanza(anonymous)).find("isAnonymous=\"true\""), std::string::npos);

    // The copy keeps all other fields, so the group flag is what suppresses the stanza.
    QKReceipt group = anonymous;
    group.isAnonymous = false;
    group.isGroup = true;
    group.to = "g1";
    EXPECT_FALSE(QKReceiptStanzas::toXMPPReceipt(group)) << "group read state stays local";
    EXPECT_FALSE(QKReceiptStanzas::ackStanza(group));

    // With no receiver the to attribute is left out instead of being built from an empty name. The
    // type is the default, which is why the child is acked.
    QKReceipt noReceiver;
    noReceiver.chatId = "m";
    EXPECT_EQ(xml(QKReceiptStanzas::ackStanza(noReceiver)),
              "<message id=\"m\"><body>m</body><acked xmlns=\"urn:xmpp:receipts\" id=\"m\"/></message>");
}

TEST(AnonymousChatter, GenerateAndParse) {
    EXPECT_EQ(QKAnonymousHelper::generateChatter("g1", "Nick"), "g1__Nick");
    struct Case {
        const char* chatter;
        const char* group;
        const char* nick;
    };
    // Only the first separator counts: g1__a__b gives the nick a__b. Without a separator the whole
    // text is the group, and a leading one gives an empty group.
    const Case cases[] = {
        {"g1__Nick", "g1", "Nick"}, {"g1__a__b", "g1", "a__b"}, {"plain", "plain", ""}, {"__n", "", "n"}, {"", "", ""},
    };
    for (const auto& c : cases) {
        // The question marks show that both outputs are overwritten even when the parsed part is
        // empty.
        std::string group = "?", nick = "?";
        QKAnonymousHelper::parseChatter(c.chatter, &group, &nick);
        EXPECT_EQ(group, c.group) << c.chatter;
        EXPECT_EQ(nick, c.nick) << c.chatter;
    }
    // Both outputs are optional, so null pointers must be accepted.
    QKAnonymousHelper::parseChatter("g__n", nullptr, nullptr);
}

}  // namespace
