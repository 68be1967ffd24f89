/*
 * Checks that messages and receipts survive the forms they take on their way. A message is turned
 * into a stanza, written out as XML, parsed again, classified by the incoming filter and decoded,
 * once plain and once encrypted. Receipts go through the database and come back as acknowledgement
 * stanzas. The message test plays both ends in one process by switching the logged-in account
 * between sending and receiving.
 */
#include "ChatService/Stanzas/QKMessageStanzas.h"

#include <gtest/gtest.h>

#include "ChatService/Messages/QKMessageBodies.h"
#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

namespace {

class StanzaCodec : public qkmsgtest::MessagesTest {};

// Gives the stanza the way it would arrive: written to text and read by the stream parser, so that
// escaping and namespaces are tested too. The result is null when the parser delivers no element.
XMPPElement::Ptr reparse(const XMPPElement::Ptr& element, const std::string& from) {
    // The sender is set on a copy, so the caller's stanza stays as the codec built it.
    auto copy = element->clone();
    copy->setAttribute("from", from);
    XMPPElement::Ptr out;
    XMPPParser parser(XMPPParser::Callbacks{.streamStart = [](const auto&) {},
                                            .element = [&](XMPPElement::Ptr e) { out = std::move(e); },
                                            .streamEnd = [] {},
                                            .error = [](const std::string&) {}});
    // The stream header has to come first: it opens the root element and declares the namespaces
    // in which the message is read.
    parser.feed("<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>" +
                copy->toXml("jabber:client"));
    return out;
}

TEST_F(StanzaCodec, MessageTravelsThroughItsStanzaPlainAndEncrypted) {
    for (bool encrypted : {false, true}) {
        // Set in each pass, because the pass before it ended with bob logged in.
        QKConfigManager::shareManager().setLoginInfo(qkmsgtest::kAccount, "pw");
        // The text holds characters that XML must escape, so a missing escape or a double one
        // would change the text compared at the end.
        auto text = QKTextMessageBody::initWithChatObject(QKChatText::initWithText("hello <b>&"));
        auto message = QKMessage::initWithReceiver("bob", {text});
        message->setRequireEncryption(encrypted);
        auto stanza = QKMessageStanzaCodec::stanzaForMessage(message);
        ASSERT_TRUE(stanza);
        EXPECT_EQ(stanza->attributeOr("type"), "chat");
        EXPECT_EQ(stanza->attributeOr("id"), message->messageId());
        EXPECT_EQ(stanza->child("encrypt") != nullptr, encrypted);

        // The peer receives it from our full address.
        QKUsernameConverter names;
        // A full address with a resource is used on purpose: the filter has to cut "/phone" off
        // before the sender can be mapped back to the plain account name.
        auto incoming = reparse(stanza, names.username2Key(qkmsgtest::kAccount) + "/phone");
        ASSERT_TRUE(incoming);
        QKConfigManager::shareManager().setLoginInfo("bob", "pw");
        // A new filter for each pass starts with an empty duplicate window, so nothing from an
        // earlier pass can mark this message as a duplicate.
        XMPPIncomingMessageFilter filter;
        auto classified = filter.classify(*incoming);
        ASSERT_EQ(classified.kind, XMPPIncomingMessage::Kind::Chat);
        auto back = QKMessageStanzaCodec::messageForChat(classified.chat);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->messageId(), message->messageId());
        EXPECT_EQ(back->from(), qkmsgtest::kAccount);
        EXPECT_EQ(back->isEncryptedOnServer(), encrypted);
        ASSERT_EQ(back->messageBodies().size(), 1u);
        EXPECT_EQ(std::static_pointer_cast<QKTextMessageBody>(back->messageBodies()[0])->text(), "hello <b>&");
    }
    // A null message yields a null stanza rather than a crash.
    EXPECT_FALSE(QKMessageStanzaCodec::stanzaForMessage(nullptr));
}

}  // namespace

#include "ChatService/Stanzas/QKReceiptStanzas.h"

namespace {

class StoredReceipts : public qkmsgtest::MessagesTest {};

// Read and delivered receipts share one table and are told apart by their type, so a type lost in
// toRecord() or fromRecord() would send the wrong acknowledgement.
TEST_F(StoredReceipts, DeliveredAndReadAnswersKeepTheirKindThroughTheDatabase) {
    openDatabase();
    auto& db = DXDBManager::sharedInstance();
    QKReceipt delivered;
    delivered.from = qkmsgtest::kAccount;
    delivered.to = "bob";
    delivered.chatId = "srv-1";
    delivered.type = QKReceiptTypeDeliveredAnswer;
    // Copied from the first receipt, so the two differ only in id and type and nothing else can
    // explain a different stanza.
    QKReceipt read = delivered;
    read.chatId = "srv-2";
    read.type = QKReceiptTypeReadAnswer;
    ASSERT_TRUE(db.replaceReceipt(delivered.toRecord()));
    ASSERT_TRUE(db.replaceReceipt(read.toRecord()));

    // The reconnect pass resends each stored kind as what it is.
    std::map<std::string, std::string> sent;
    for (auto type : {QKReceiptTypeReadAnswer, QKReceiptTypeDeliveredAnswer}) {
        auto rows = db.fetchReceiptsForType(type, qkmsgtest::kAccount);
        ASSERT_TRUE(rows);
        for (const auto& row : *rows) {
            auto stanza = QKReceiptStanzas::ackStanza(QKReceipt::fromRecord(row));
            ASSERT_TRUE(stanza);
            // Only an "acked" child in the receipts namespace counts as read; a stanza without it
            // is noted as delivered.
            sent[row.chatId] = stanza->child("acked", "urn:xmpp:receipts") ? "read" : "delivered";
        }
    }
    EXPECT_EQ(sent, (std::map<std::string, std::string>{{"srv-1", "delivered"}, {"srv-2", "read"}}));
}

}  // namespace
