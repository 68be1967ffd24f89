/*
 * Checks the stanza layer in both directions: built stanzas are compared with exact XML text, and
 * incoming XML is run through the filter, the receipt answer and the error parser. Input passes
 * through a real stream parser, so namespaces resolve as they do inside a stream, and output is
 * printed relative to jabber:client, which keeps that namespace out of the expected strings. The
 * filter remembers recent ids and the last stamp, so a test that reuses one filter depends on the
 * order of its calls, while the classification tables make a fresh filter for each row.
 */
#include "ChatService/Stanzas/QKMessageStanzas.h"

#include <gtest/gtest.h>

#include "Platform/Core/Clock.h"
#include "Platform/Core/Dates.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

namespace {

// Feeds a stream header and the given XML to a fresh parser and returns the element its callback
// handed over. The stream is never closed, because the element arrives once its own end tag has
// been read. If the XML held several stanzas, the last one would be returned. If no element
// arrives, the expectation fails, prints the XML, and the result is null.
XMPPElement::Ptr parseStanza(const std::string& xml) {
    XMPPElement::Ptr out;
    XMPPParser parser(XMPPParser::Callbacks{.streamStart = [](const auto&) {},
                                            .element = [&](XMPPElement::Ptr e) { out = std::move(e); },
                                            .streamEnd = [] {},
                                            .error = [](const std::string&) {}});
    // The header makes jabber:client the default namespace, so a stanza without xmlns belongs to
    // it, while children such as acked or delay keep the namespace they declare themselves.
    parser.feed("<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>" + xml);
    EXPECT_TRUE(out) << xml;
    return out;
}

// A null stanza prints as (none), so a table row can expect "nothing is built" with the same
// string comparison as any other row.
std::string xml(const XMPPElement::Ptr& e) { return e ? e->toXml("jabber:client") : std::string("(none)"); }

// The comparison is textual, so attribute order, child order and escaping all count. The payload
// {"a":1}, for example, must come out with each quote as &quot;, and the encrypt mark must follow
// the body.
TEST(MessageStanzas, ChatStanzaForEachKind) {
    struct Case {
        const char* name;
        XMPPChatdata chat;
        const char* expected;
    };
    // The anonymous flag replaces the address with that of a room occupant but leaves isGroup as
    // given. The anonymous row passes group as false, so its stanza keeps type chat although it is
    // addressed through a room.
    auto chat = [](bool group, bool encrypted, bool anonymous, std::string payload) {
        XMPPChatdata c;
        c.toJid = group ? "k_g1@groups.example" : "k_bob@chat.example";
        if (anonymous) c.toJid = "k_g1@groups.example/nick";
        c.chatId = "m1";
        c.rawMessage = std::move(payload);
        c.isGroup = group;
        c.isEncrypted = encrypted;
        c.isAnonymous = anonymous;
        return c;
    };
    const Case cases[] = {
        {"one-to-one", chat(false, false, false, "{\"a\":1}"),
         "<message type=\"chat\" to=\"k_bob@chat.example\" id=\"m1\"><body>{&quot;a&quot;:1}</body></message>"},
        {"group", chat(true, false, false, "p<&"),
         "<message type=\"groupchat\" to=\"k_g1@groups.example\" id=\"m1\"><body>p&lt;&amp;</body></message>"},
        {"encrypted", chat(false, true, false, "QUJD"),
         "<message type=\"chat\" to=\"k_bob@chat.example\" id=\"m1\"><body>QUJD</body><encrypt/></message>"},
        {"anonymous", chat(false, false, true, "x"),
         "<message type=\"chat\" to=\"k_g1@groups.example/nick\" id=\"m1\" isAnonymous=\"true\">"
         "<body>x</body></message>"},
        {"empty payload sends nothing", chat(false, false, false, ""), "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml(XMPPMessageStanzas::chatStanza(c.chat)), c.expected) << c.name;
}

// An acknowledgement has no type attribute and carries the message id three times: on the stanza,
// as the body text and on the acked or delivery child.
TEST(MessageStanzas, ReadAndDeliveredAcknowledgements) {
    XMPPReceiptResp r;
    r.toJid = "k_bob@chat.example";
    r.chatId = "srv-7";
    EXPECT_EQ(xml(XMPPMessageStanzas::ackStanza(r, XMPPAckKind::Read)),
              "<message to=\"k_bob@chat.example\" id=\"srv-7\"><body>srv-7</body>"
              "<acked xmlns=\"urn:xmpp:receipts\" id=\"srv-7\"/></message>");
    // The same record is used again, so the two differences in the output come from this flag and
    // from the other acknowledgement kind.
    r.isAnonymous = true;
    EXPECT_EQ(xml(XMPPMessageStanzas::ackStanza(r, XMPPAckKind::Delivered)),
              "<message to=\"k_bob@chat.example\" id=\"srv-7\" isAnonymous=\"true\"><body>srv-7</body>"
              "<delivery xmlns=\"urn:xmpp:receipts\" id=\"srv-7\"/></message>");
    // Empty fields are left out altogether: no to, no id and no body, rather than empty ones. Only
    // the acked child remains.
    XMPPReceiptResp empty;
    EXPECT_EQ(xml(XMPPMessageStanzas::ackStanza(empty, XMPPAckKind::Read)),
              "<message><acked xmlns=\"urn:xmpp:receipts\"/></message>");
}

// The answer goes to the full sender address, resource included, and repeats the stanza id on the
// message and on the received child.
TEST(MessageStanzas, StandardReceiptAnswer) {
    struct Case {
        const char* in;
        const char* expected;
    };
    // A chat needs a body to be answered, so the composing row gives nothing. The normal row has
    // no body and the second group row has only a subject, yet both are answered. The last row has
    // no type at all, which is what keeps acknowledgements from being answered in turn.
    const Case cases[] = {
        {"<message type='chat' from='k_a@c/r' id='i1'><body>x</body></message>",
         "<message to=\"k_a@c/r\" id=\"i1\"><received xmlns=\"urn:xmpp:receipts\" id=\"i1\"/></message>"},
        {"<message type='normal' from='k_a@c' id='i2'/>",
         "<message to=\"k_a@c\" id=\"i2\"><received xmlns=\"urn:xmpp:receipts\" id=\"i2\"/></message>"},
        {"<message type='groupchat' from='k_g@g/nick' id='i3'><body>x</body></message>",
         "<message to=\"k_g@g/nick\" id=\"i3\"><received xmlns=\"urn:xmpp:receipts\" id=\"i3\"/></message>"},
        {"<message type='groupchat' from='k_g@g/nick' id='i6'><subject>s</subject></message>",
         "<message to=\"k_g@g/nick\" id=\"i6\"><received xmlns=\"urn:xmpp:receipts\" id=\"i6\"/></message>"},
        {"<message type='chat' from='k_a@c' id='i4'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>",
         "(none)"},
        {"<message to='k_a@c' id='i5'><body>i5</body><acked xmlns='urn:xmpp:receipts' id='i5'/></message>", "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml(XMPPMessageStanzas::receiptAnswer(*parseStanza(c.in))), c.expected) << c.in;
}

// Each row pairs one stanza with the kind it must get and, where that kind carries them, its ids.
// In the first row the receipt must name m1, the acknowledged message, and not x, the id of the
// stanza that brings the news. In a server acknowledgement the text of the received element is the
// client's id and its mid attribute is the server's.
TEST(MessageStanzas, ClassificationOfIncomingStanzas) {
    using Kind = XMPPIncomingMessage::Kind;
    struct Case {
        const char* in;
        Kind kind;
        const char* chatId;
        const char* mid;
    };
    const Case cases[] = {
        {"<message from='k_b@c/r' to='k_a@c' id='x'><body>m1</body><acked xmlns='urn:xmpp:receipts' id='m1'/></message>",
         Kind::ReadAck, "m1", ""},
        {"<message to='k_a@c'><received xmlns='urn:xmpp:receipts' mid='srv1'>m1</received><body>ack</body></message>",
         Kind::SendSuccess, "m1", "srv1"},
        // A server acknowledgement needs its body; without it nothing claims success.
        {"<message to='k_a@c'><received xmlns='urn:xmpp:receipts' mid='srv1'>m1</received></message>",
         Kind::Ignored, "", ""},
        {"<message from='k_b@c' id='x'><body>m2</body><delivery xmlns='urn:xmpp:receipts' id='m2'/></message>",
         Kind::DeliveredAck, "m2", ""},
        {"<message type='error' id='m3'><error code='408'/></message>", Kind::SendError, "", ""},
        // A bounced delivery-receipt answer is about no message of ours.
        {"<message type='error' id='m4' from='k_g@g/me'><received xmlns='urn:xmpp:receipts' id='m4'/>"
         "<error code='403'/></message>",
         Kind::Ignored, "", ""},
        {"<message type='chat' from='k_b@c/r' to='k_a@c/me' id='c1'><body>hi</body></message>", Kind::Chat, "c1", ""},
        {"<message type='chat' from='k_b@c/r' id='c2'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>",
         Kind::ChatState, "", ""},
        {"<message type='chat' from='k_b@c/r' id='c3'><paused xmlns='http://jabber.org/protocol/chatstates'/></message>",
         Kind::Ignored, "", ""},
        {"<message type='groupchat' from='k_g@g/nick' id='g1'><body>hi</body></message>", Kind::Chat, "g1", ""},
        {"<message type='groupchat' from='k_g@g/nick' id='g2'><subject>s</subject><body>hi</body></message>",
         Kind::Ignored, "", ""},
        {"<message type='groupchat' from='k_g@g/nick' id='g3'><body></body></message>", Kind::Ignored, "", ""},
        {"<message type='headline' from='k_g@g/nick' id='g4'><body>x</body></message>", Kind::Ignored, "", ""},
        // Malformed: no sender, a sender that is no address, an acknowledgement without id.
        {"<message type='chat' id='bad1'><body>x</body></message>", Kind::Ignored, "", ""},
        {"<message type='chat' from='@@/' id='bad2'><body>x</body></message>", Kind::Ignored, "", ""},
        {"<message type='groupchat' from='' id='bad3'><body>x</body></message>", Kind::Ignored, "", ""},
        {"<message from='k_b@c'><body/><acked xmlns='urn:xmpp:receipts'/></message>", Kind::ReadAck, "", ""},
        {"<message><received xmlns='urn:xmpp:receipts'/><body/></message>", Kind::SendSuccess, "", ""},
    };
    // A fresh filter for each row keeps remembered ids and stamps from leaking into the next one.
    // The second argument is the account's own domain, as the chat manager passes it.
    for (const auto& c : cases) {
        XMPPIncomingMessageFilter filter;
        auto out = filter.classify(*parseStanza(c.in), "c");
        EXPECT_EQ(out.kind, c.kind) << c.in;
        // Ids are compared only for the kinds that fill them. In rows of other kinds, such as
        // SendError or Ignored, the empty strings are not checked at all.
        if (c.kind == Kind::Chat) {
            EXPECT_EQ(out.chat.chatId, c.chatId) << c.in;
        }
        // Only the server's acknowledgement brings a mid; for the acknowledgements of a peer it
        // must stay empty.
        if (c.kind == Kind::ReadAck || c.kind == Kind::SendSuccess || c.kind == Kind::DeliveredAck) {
            EXPECT_EQ(out.receipt.chatId, c.chatId) << c.in;
            EXPECT_EQ(out.receipt.mid, c.mid) << c.in;
        }
    }
}

// The sender is split: k_g@g/Nick gives the bare address k_g@g as fromJid and the resource Nick as
// anonymousNick. The anonymous mark is accepted in upper case too, and the payload of an encrypted
// message is handed on as received.
TEST(MessageStanzas, ChatRecordsCarryTheStanzaFields) {
    XMPPIncomingMessageFilter filter;
    auto one = filter.classify(*parseStanza(
        "<message type='chat' from='k_g@g/Nick' to='k_a@c/me' id='a1' isAnonymous='TRUE'><body>QUJD</body>"
        "<encrypt/><delay xmlns='urn:xmpp:delay' stamp='2024-01-02T03:04:05.678Z'/></message>"));
    ASSERT_EQ(one.kind, XMPPIncomingMessage::Kind::Chat);
    EXPECT_EQ(one.chat.fromJid, "k_g@g");
    EXPECT_EQ(one.chat.toJid, "k_a@c");
    EXPECT_EQ(one.chat.rawMessage, "QUJD");
    EXPECT_TRUE(one.chat.isEncrypted);
    // The delay element alone makes this an offline message; nothing else in the stanza says so.
    EXPECT_TRUE(one.chat.isOfflineMessage);
    EXPECT_TRUE(one.chat.isAnonymous);
    EXPECT_EQ(one.chat.anonymousNick, "Nick");
    EXPECT_FALSE(one.chat.isGroup);
    // The time comes from the delay stamp, not from the moment of receipt.
    EXPECT_EQ(one.chat.timestamp, *platform::parseXmppDateTime("2024-01-02T03:04:05.678Z"));

    // The filter is the same one as above, which is harmless because the ids a1 and r1 differ. In
    // a group the resource also lands in anonymousNick, although the message is not anonymous.
    auto room = filter.classify(*parseStanza(
        "<message type='groupchat' from='k_r@g/ann' to='k_a@c' id='r1'><body>x</body>"
        "<roomtype xmlns='quorvix:x:roomtype' type='chatroom'/></message>"));
    ASSERT_EQ(room.kind, XMPPIncomingMessage::Kind::Chat);
    EXPECT_TRUE(room.chat.isGroup);
    EXPECT_TRUE(room.chat.isChatroom);
    EXPECT_EQ(room.chat.fromJid, "k_r@g");
    EXPECT_EQ(room.chat.anonymousNick, "ann");
    EXPECT_FALSE(room.chat.isAnonymous);
}

// A server may drop the anonymous mark of a private message through a room: a chat from an
// occupant of one of the account's rooms is an anonymous chat all the same.
TEST(MessageStanzas, AChatFromARoomOccupantIsAnonymousWithOrWithoutTheMark) {
    struct Case {
        const char* in;
        // The caller decides this before classifying; the chat manager passes the result of
        // comesFromAttachedRoom.
        bool fromRoomOccupant;
        bool anonymous;
        const char* nick;
    };
    // Either sign is enough: p1 has only the room, p3 only the mark, and p2 both. With neither, as
    // in p4, the resource is an ordinary device and must not show up as a nick.
    const Case cases[] = {
        {"<message type='chat' from='k_g@g/bob' id='p1'><body>x</body></message>", true, true, "bob"},
        {"<message type='chat' from='k_g@g/bob' id='p2' isAnonymous='true'><body>x</body></message>", true, true, "bob"},
        {"<message type='chat' from='k_g@g/bob' id='p3' isAnonymous='true'><body>x</body></message>", false, true, "bob"},
        {"<message type='chat' from='k_b@c/phone' id='p4'><body>x</body></message>", false, false, ""},
        // The room itself is nobody to chat with anonymously.
        {"<message type='chat' from='k_g@g' id='p5'><body>x</body></message>", true, false, ""},
    };
    for (const auto& c : cases) {
        XMPPIncomingMessageFilter filter;
        auto out = filter.classify(*parseStanza(c.in), "c", c.fromRoomOccupant);
        // A failed assertion ends the whole test here, since the fields of any other kind would
        // say nothing about the remaining expectations.
        ASSERT_EQ(out.kind, XMPPIncomingMessage::Kind::Chat) << c.in;
        EXPECT_EQ(out.chat.isAnonymous, c.anonymous) << c.in;
        EXPECT_EQ(out.chat.anonymousNick, c.nick) << c.in;
        EXPECT_FALSE(out.chat.isGroup) << c.in;
    }
}

// Covers which ids the filter remembers, for how long, and which messages bypass that memory. All
// steps share one filter, so each expectation builds on the calls before it.
TEST(MessageStanzas, DuplicateWindowHoldsTenIdsAndSkipsChatroomHistory) {
    XMPPIncomingMessageFilter filter;
    auto chat = [](int i) {
        return parseStanza("<message type='chat' from='k_b@c' id='d" + std::to_string(i) + "'><body>x</body></message>");
    };
    EXPECT_EQ(filter.classify(*chat(0)).kind, XMPPIncomingMessage::Kind::Chat);
    EXPECT_EQ(filter.classify(*chat(0)).kind, XMPPIncomingMessage::Kind::Duplicate);
    // With d0 already remembered, d1 to d10 make eleven ids. The window holds ten, so the oldest,
    // d0, is dropped and counts as new on the next line.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(filter.classify(*chat(i)).kind, XMPPIncomingMessage::Kind::Chat);
    EXPECT_EQ(filter.classify(*chat(0)).kind, XMPPIncomingMessage::Kind::Chat) << "the eleventh id pushed it out";

    // A delayed chatroom message is room history, which may arrive again with the same id on each
    // join, so three copies in a row must all pass as chats.
    const std::string history =
        "<message type='groupchat' from='k_r@g/ann' id='h1'><body>x</body>"
        "<roomtype xmlns='quorvix:x:roomtype' type='chatroom'/><delay xmlns='urn:xmpp:delay' stamp='2024-01-01T00:00:00Z'/>"
        "</message>";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(filter.classify(*parseStanza(history)).kind, XMPPIncomingMessage::Kind::Chat);
    // This has the same id h1 as the history but no delay. The first copy still passes, which
    // shows that history is not only exempt from the check but also leaves no id behind; the
    // second copy is the duplicate.
    const std::string live =
        "<message type='groupchat' from='k_r@g/ann' id='h1'><body>x</body>"
        "<roomtype xmlns='quorvix:x:roomtype' type='chatroom'/></message>";
    EXPECT_EQ(filter.classify(*parseStanza(live)).kind, XMPPIncomingMessage::Kind::Chat);
    EXPECT_EQ(filter.classify(*parseStanza(live)).kind, XMPPIncomingMessage::Kind::Duplicate);

    // After clearing, the id that was a duplicate one step earlier counts as new again.
    filter.clearRecentIds();
    EXPECT_EQ(filter.classify(*parseStanza(live)).kind, XMPPIncomingMessage::Kind::Chat);
}

// One-to-one messages received in the same millisecond get rising stamps, so sorting by time keeps
// their order of arrival.
TEST(MessageStanzas, SameMillisecondStampsAreSpreadForOneToOneOnly) {
    // The virtual clock stands still during the test, so every message without a delay arrives at
    // exactly t. With a running clock the offsets below could not be told from real time passing.
    platform::ScopedVirtualClock clock;
    const std::int64_t t = clock->millisecondsSince1970();
    XMPPIncomingMessageFilter filter;
    // Each call needs its own number, because a repeated id would be classified as a duplicate.
    // The extra XML goes behind the body.
    auto chat = [](int i, const std::string& extra = {}) {
        return parseStanza("<message type='chat' from='k_b@c' id='s" + std::to_string(i) + "'><body>x</body>" + extra +
                           "</message>");
    };
    EXPECT_EQ(filter.classify(*chat(1)).chat.timestamp, t);
    EXPECT_EQ(filter.classify(*chat(2)).chat.timestamp, t + 1);
    EXPECT_EQ(filter.classify(*chat(3)).chat.timestamp, t + 2);
    // By now t, t + 1 and t + 2 are taken, yet the group message gets plain t: group stamps are
    // not spread.
    auto group = parseStanza("<message type='groupchat' from='k_r@g/a' id='s9'><body>x</body></message>");
    EXPECT_EQ(filter.classify(*group).chat.timestamp, t);
    // A delayed message keeps its own stamp. Since that differs from t, the run of equal stamps
    // ends, and the next message gets t again instead of t + 3.
    auto delayed = filter.classify(*chat(4, "<delay xmlns='urn:xmpp:delay' stamp='2024-01-01T00:00:00Z'/>"));
    EXPECT_EQ(delayed.chat.timestamp, *platform::parseXmppDateTime("2024-01-01T00:00:00Z"));
    EXPECT_EQ(filter.classify(*chat(5)).chat.timestamp, t) << "another stamp reset the counter";
}

// Two numbers are checked for each row: the code read from the stanza and the library error made
// from it. 408 becomes 1014 and 406 becomes 1008, 404 keeps its number, and 503 falls back to
// 1037.
TEST(MessageStanzas, ErrorStanzasMapToLibraryErrors) {
    struct Case {
        const char* in;
        const char* id;
        int stanzaCode;
        int errorCode;
    };
    // A missing error element, a missing code and a code that is not wholly numeric all read as 0
    // and map to 1037. In particular 40x must not be read as 40.
    const Case cases[] = {
        {"<message type='error' id='m1' from='k_b@c/r'><error code='408' type='cancel'/></message>", "m1", 408, 1014},
        {"<message type='error' id='m2'><error code='406'/></message>", "m2", 406, 1008},
        {"<message type='error' id='m3'><error code='404'/></message>", "m3", 404, 404},
        {"<message type='error' id='m4'><error code='503'/></message>", "m4", 503, 1037},
        {"<message type='error' id='m5'><error/></message>", "m5", 0, 1037},
        {"<message type='error' id='m6'><error code='40x'/></message>", "m6", 0, 1037},
        {"<message type='error' id='m6'/>", "m6", 0, 1037},
        // A late error names the message with one suffix; other underscores are part of the id.
        {"<message type='error' id='srv9_late'><error code='408'/></message>", "srv9", 408, 1014},
        {"<message type='error' id='a_b_c'><error code='408'/></message>", "a_b_c", 408, 1014},
    };
    for (const auto& c : cases) {
        auto parsed = QKSendErrorParser::parse(*parseStanza(c.in));
        ASSERT_TRUE(parsed) << c.in;
        EXPECT_EQ(parsed->messageId, c.id) << c.in;
        EXPECT_EQ(parsed->stanzaCode, c.stanzaCode) << c.in;
        // The error is a pointer, so its presence is asserted before the code is read through it.
        ASSERT_TRUE(parsed->error);
        EXPECT_EQ(parsed->error->errorCode(), c.errorCode) << c.in;
    }
    // Many codes may share the fallback error, so the description keeps the original one in
    // brackets.
    EXPECT_NE(QKSendErrorParser::errorForStanzaCode(503)->description().find("[503]."), std::string::npos);
    // Without an id there is no message to fail, and without type error the stanza is no failure
    // even if it has an error child. Both give no result.
    EXPECT_FALSE(QKSendErrorParser::parse(*parseStanza("<message type='error'><error code='408'/></message>")));
    EXPECT_FALSE(QKSendErrorParser::parse(*parseStanza("<message type='chat' id='x'><error code='408'/></message>")));

    // The sender must be known, not empty and equal to the given name. Two empty names are equal
    // but still do not match.
    EXPECT_TRUE(QKSendErrorParser::appliesToSender(std::string("anna"), "anna"));
    EXPECT_FALSE(QKSendErrorParser::appliesToSender(std::string("bob"), "anna"));
    EXPECT_FALSE(QKSendErrorParser::appliesToSender(std::nullopt, "anna"));
    EXPECT_FALSE(QKSendErrorParser::appliesToSender(std::string(""), ""));
}

// Sends built stanzas through text and the parser again, so builder and reader are checked against
// each other and not only against fixed strings.
TEST(MessageStanzas, BuiltStanzasReadBack) {
    // The client's id must come back as chatId and the server's as mid; if the builder swapped
    // them, the two expectations below would fail.
    auto ack = XMPPMessageStanzas::serverAckStanza("k_a@c/r", "client-1", "srv-1");
    auto parsedAck = parseStanza(xml(ack));
    XMPPIncomingMessageFilter filter;
    auto out = filter.classify(*parsedAck);
    ASSERT_EQ(out.kind, XMPPIncomingMessage::Kind::SendSuccess);
    EXPECT_EQ(out.receipt.chatId, "client-1");
    EXPECT_EQ(out.receipt.mid, "srv-1");
    EXPECT_FALSE(XMPPMessageStanzas::receiptAnswer(*parsedAck)) << "no type: the client does not answer it";

    // The id srv-1_late loses its suffix on reading and names srv-1, and code 406 must give the
    // same 1008 as in the table of errors.
    auto error = parseStanza(xml(XMPPMessageStanzas::errorStanza("k_a@c", "srv-1_late", 406, "not allowed")));
    auto parsed = QKSendErrorParser::parse(*error);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->messageId, "srv-1");
    EXPECT_EQ(parsed->error->errorCode(), 1008);
}

}  // namespace
