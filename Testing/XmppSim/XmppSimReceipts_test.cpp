/*
 * Checks message acknowledgement and delivery of the simulated XMPP server at two levels. The
 * first tests call XmppSimReceipts::accept directly and look at what it would send back and pass
 * on; the later ones log real XMPPStream clients in to a server on the loopback address. There a
 * message is acknowledged to its sender under a new server id, travels to the receiver under that
 * id, and waits for the receiver's receipt answer, or else returns to offline storage when the
 * session ends. Recorders collect what each client receives, and the tests poll them and the
 * server's counters with pumpUntil before they assert.
 */
#include "Testing/XmppSim/XmppSimReceipts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimRooms.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

// Server acknowledgements, read and delivery acks and clients' receipt answers all carry a child
// in this namespace, so the child's name and the presence of a body tell them apart.
constexpr const char* kReceipts = "urn:xmpp:receipts";

// An empty id, type or body leaves that part out altogether instead of writing it empty. The tests
// use this for forms such as a chat state, which here is a chat message with no body child.
XMPPElement::Ptr message(const std::string& to, const std::string& id, const std::string& type,
                         const std::string& body) {
    auto m = XMPPElement::make("message", xmppns::kClient);
    m->setAttribute("to", to);
    if (!id.empty()) m->setAttribute("id", id);
    if (!type.empty()) m->setAttribute("type", type);
    if (!body.empty()) m->addChild("body")->setText(body);
    return m;
}

// The acknowledged id appears three times: as the stanza's own id, as its body and on the child
// named by kind. The body is what sets this form apart from receiptAnswer.
XMPPElement::Ptr ack(const std::string& to, const std::string& id, const char* kind) {
    auto m = message(to, id, "", id);
    m->addChild(kind, kReceipts)->setAttribute("id", id);
    return m;
}

// Has neither a type nor a body, only the received child. The id must be the server id under which
// the message was delivered, since that is what the server matches against the waiting message.
XMPPElement::Ptr receiptAnswer(const std::string& to, const std::string& id) {
    auto m = message(to, id, "", "");
    m->addChild("received", kReceipts)->setAttribute("id", id);
    return m;
}

// One receipts object serves the whole table, so the checks after the loop see the sum of all
// cases, and a new row can change those totals.
TEST(XmppSimReceipts, EachStanzaFormGetsItsTreatment) {
    XmppSimReceipts receipts;
    receipts.addSensitiveWord("forbidden");
    receipts.refuseSender("mallory@chat.test");
    struct Case {
        const char* name;
        XMPPElement::Ptr in;
        std::string sender;
        std::string ackChild;  // "received" (server ack), "error", "" none
        int errorCode;
        bool forwarded;
    };
    const Case cases[] = {
        {"chat", message("bob@chat.test", "c1", "chat", "hi"), "alice@chat.test/p", "received", 0, true},
        {"sensitive", message("bob@chat.test", "c2", "chat", "a forbidden word"), "alice@chat.test/p", "error", 408,
         false},
        {"refused sender", message("bob@chat.test", "c3", "chat", "hi"), "mallory@chat.test/x", "error", 406, false},
        {"read ack", ack("bob@chat.test", "srv1", "acked"), "alice@chat.test/p", "", 0, true},
        {"delivered ack", ack("bob@chat.test", "srv1", "delivery"), "alice@chat.test/p", "", 0, true},
        {"receipt answer", receiptAnswer("bob@chat.test", "srv1"), "alice@chat.test/p", "", 0, true},
        {"chat state", message("bob@chat.test", "c4", "chat", ""), "alice@chat.test/p", "", 0, true},
    };
    for (const auto& c : cases) {
        auto out = receipts.accept(*c.in, c.sender);
        // Forwarding and answering are checked apart, because acks and chat states are passed on
        // without any answer to their sender.
        EXPECT_EQ(out.forward != nullptr, c.forwarded) << c.name;
        if (c.ackChild.empty()) {
            EXPECT_FALSE(out.toSender) << c.name;
        } else if (c.ackChild == "received") {
            ASSERT_TRUE(out.toSender) << c.name;
            auto received = out.toSender->child("received", kReceipts);
            ASSERT_TRUE(received) << c.name;
            // The acknowledgement ties two ids together: its text is the id the client chose, and
            // mid is the server id that the receiver will see.
            EXPECT_EQ(received->text(), c.in->attributeOr("id"));
            EXPECT_FALSE(out.toSender->childText("body").empty()) << "a server ack needs a body";
            EXPECT_FALSE(out.toSender->attribute("type")) << "no type: the client does not answer it";
            EXPECT_EQ(out.forward->attributeOr("id"), received->attributeOr("mid")) << "delivered under the server id";
        } else {
            ASSERT_TRUE(out.toSender) << c.name;
            EXPECT_EQ(out.toSender->attributeOr("type"), "error");
            // An error keeps the client's id, which is how the client finds the message that was
            // refused.
            EXPECT_EQ(out.toSender->attributeOr("id"), c.in->attributeOr("id"));
            EXPECT_EQ(out.toSender->child("error")->attributeOr("code"), std::to_string(c.errorCode)) << c.name;
        }
    }
    // Only the receipt answer counts here. The acked and delivery rows are forwarded too but leave
    // this counter alone.
    EXPECT_EQ(receipts.receiptAnswers(), 1u);
    // Of the seven rows only the plain chat message was given a server id. Refused messages, acks
    // and the bodiless chat state get none.
    ASSERT_EQ(receipts.serverIds().size(), 1u);
    // A late error is looked up by server id and goes to the full JID that sent the message. Its
    // id has the suffix _late, so it differs from the id used for the delivery itself.
    auto late = receipts.lateError(receipts.serverIds()[0], 408);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->attributeOr("id"), receipts.serverIds()[0] + "_late");
    EXPECT_EQ(late->attributeOr("to"), "alice@chat.test/p");
    EXPECT_FALSE(receipts.lateError("unknown", 408));

    // Switching acknowledgements off silences only the answer to the sender; the message is still
    // accepted and forwarded.
    receipts.setAcknowledging(false);
    auto dropped = receipts.accept(*message("bob@chat.test", "c5", "chat", "hi"), "alice@chat.test/p");
    EXPECT_FALSE(dropped.toSender);
    EXPECT_TRUE(dropped.forward);
}

// Covers resends, dropped acknowledgements and untouched payloads on one receipts object, so ids
// used in an earlier part count as already seen in a later one.
TEST(XmppSimReceipts, RepeatsAckOnceDeliversOnceDropsAcksAndPassesPayloadsUnread) {
    XmppSimReceipts receipts;
    const std::string sender = "alice@chat.test/p";
    auto first = receipts.accept(*message("bob@chat.test", "c1", "chat", "hi"), sender);
    ASSERT_TRUE(first.toSenderIsAck);
    const std::string serverId = first.forward->attributeOr("id");

    // A resend of c1 (its acknowledgement was lost) gets the same server id and goes nowhere;
    // the same client id from another account is another message.
    auto again = receipts.accept(*message("bob@chat.test", "c1", "chat", "hi"), "alice@chat.test/other");
    EXPECT_TRUE(again.repeated);
    EXPECT_FALSE(again.forward);
    ASSERT_TRUE(again.toSender);
    // The repeated acknowledgement must name the first server id, or the client would tie its
    // message to an id the receiver never saw.
    EXPECT_EQ(again.toSender->child("received", kReceipts)->attributeOr("mid"), serverId);
    // Resends are recognised by account and client id together. The resend above came from another
    // resource of alice and still matched, while carol's c1 is new and gets its own server id.
    auto other = receipts.accept(*message("bob@chat.test", "c1", "chat", "hi"), "carol@chat.test/p");
    EXPECT_FALSE(other.repeated);
    ASSERT_TRUE(other.forward);
    EXPECT_NE(other.forward->attributeOr("id"), serverId);
    EXPECT_EQ(receipts.repeatedMessages(), 1u);

    // Dropped acknowledgements: the messages still go on, the count runs out.
    receipts.dropNextAcknowledgements(2);
    // The count of 2 is used up by d1 and d2, so d3 below is acknowledged again without any call
    // to switch acknowledgements back on.
    for (const char* id : {"d1", "d2"}) {
        auto out = receipts.accept(*message("bob@chat.test", id, "chat", "x"), sender);
        EXPECT_FALSE(out.toSender) << id;
        EXPECT_TRUE(out.forward) << id;
    }
    EXPECT_TRUE(receipts.accept(*message("bob@chat.test", "d3", "chat", "x"), sender).toSenderIsAck);
    EXPECT_EQ(receipts.droppedAcknowledgements(), 2u);
    // A resend of a message whose acknowledgement was dropped is acknowledged.
    EXPECT_TRUE(receipts.accept(*message("bob@chat.test", "d1", "chat", "x"), sender).toSenderIsAck);

    // Encrypted and anonymous messages pass as they came, body bytes included.
    const std::string cipher = "q83vASNFZ4mrze8BI0VniQ==+/";
    auto encrypted = message("bob@chat.test", "e1", "chat", cipher);
    // The encrypt child and the isAnonymous attribute must survive accept just as the body does;
    // only the addressing and the id are the server's concern.
    encrypted->addChild("encrypt");
    encrypted->setAttribute("isAnonymous", "true");
    auto out = receipts.accept(*encrypted, sender);
    ASSERT_TRUE(out.forward);
    EXPECT_EQ(out.forward->childText("body"), cipher);
    EXPECT_TRUE(out.forward->child("encrypt"));
    EXPECT_EQ(out.forward->attributeOr("isAnonymous"), "true");
}

// Collects what one client's stream reports. The callbacks and the polling test both go through
// the mutex, and the helper methods take it themselves, so code that already holds it must read
// the fields directly, as login does.
class Recorder : public XMPPStreamDelegate {
public:
    void xmppStreamDidAuthenticate(StreamPtr) override {
        std::lock_guard lock(mutex);
        ++authenticated;
    }
    // Records the message before answering it, so a test that sees the server count an answer can
    // rely on the message being in the list. The isChatMessage check keeps acks and receipt
    // answers from being answered in turn, which could go on without end between two answering
    // clients.
    void didReceiveMessage(StreamPtr stream, XMPPElement::Ptr m) override {
        std::lock_guard lock(mutex);
        messages.push_back(m);
        if (answering && XmppSimReceipts::isChatMessage(*m)) {
            stream->sendElement(receiptAnswer(m->attributeOr("from"), m->attributeOr("id")));
            ++*answering;
        }
    }
    // Looks for an exact body among everything received, which suits tests where acknowledgements
    // or other messages may have arrived first.
    bool has(const std::string& body) {
        std::lock_guard lock(mutex);
        return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m->childText("body") == body; });
    }
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) override {
        std::lock_guard lock(mutex);
        ++disconnected;
    }
    bool isDisconnected() {
        std::lock_guard lock(mutex);
        return disconnected > 0;
    }
    // Counts every message stanza, server acknowledgements and errors included. A sender's count
    // therefore rises by one for the acknowledgement alone.
    std::size_t count() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    // The index follows the order of arrival. An index past the end throws instead of returning
    // null, so tests wait on count first.
    XMPPElement::Ptr at(std::size_t i) {
        std::lock_guard lock(mutex);
        return messages.at(i);
    }
    std::mutex mutex;
    int authenticated = 0;
    int disconnected = 0;
    // Not owned, so the counter has to outlive the recorder. It is atomic because one counter can
    // serve several recorders, each with a mutex of its own.
    std::atomic<std::size_t>* answering = nullptr;  // answers every chat message when set, counting
    std::vector<XMPPElement::Ptr> messages;
};

// Gives each test its own server with the accounts alice and bob. Accounts and rooms are shared
// with the server, so tests can change them while it runs.
class XmppSimMessaging : public ::testing::Test {
protected:
    // Pairs a stream with its recorder. The recorder still holds its messages after the connection
    // has ended, which the tests that cut connections depend on.
    struct Client {
        std::shared_ptr<XMPPStream> stream;
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    };

    // The account and room stores are built by their member initialisers before this body runs, so
    // the server can be handed both. With accountPrefix set, bob and org#app_bob name the same
    // account.
    XmppSimMessaging() {
        accounts->addAccount("alice", "pw-a");
        accounts->addAccount("bob", "pw-b");
        XmppSimServer::Options options;
        options.messaging = true;
        options.accountPrefix = "org#app_";
        options.roomDomain = "conference.chat.test";
        options.rooms = rooms;
        server = std::make_unique<XmppSimServer>(accounts, options);
    }

    // Returns once the client is authenticated. With presence set to false no presence stanza is
    // sent, which lets a test show that a session alone is enough to receive messages.
    Client login(const std::string& jid, const std::string& password, std::atomic<std::size_t>* answering = nullptr,
                 bool presence = true) {
        XMPPStreamSettings settings;
        settings.hostName = "127.0.0.1";
        settings.hostPort = server->port();
        settings.trustStoreFile = server->caFile();
        Client client;
        // Must be set before connecting, because stored messages can arrive as soon as the session
        // starts and would otherwise go unanswered.
        client.recorder->answering = answering;
        client.stream = XMPPStream::create(settings);
        client.stream->addDelegate(client.recorder, nullptr);
        client.stream->connect(*XMPPJID::parse(jid), password);
        // EXPECT is used since the ASSERT macros return without a value and cannot stand in a
        // function that returns a Client.
        EXPECT_TRUE(platform::pumpUntil([&] {
            std::lock_guard lock(client.recorder->mutex);
            return client.recorder->authenticated == 1;
        }));
        if (presence) client.stream->sendElement(XMPPElement::make("presence", xmppns::kClient));
        return client;
    }

    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    std::shared_ptr<XmppSimRoomStore> rooms = std::make_shared<XmppSimRoomStore>();
    std::unique_ptr<XmppSimServer> server;
};

// Follows one message through all its stages. Alice's recorder grows from 1 (the acknowledgement)
// to 3 (answer and read ack) to 6 (three errors), while bob's stays at 1.
TEST_F(XmppSimMessaging, AcknowledgesDeliversUnderServerIdRoutesAcksAndInjectsErrors) {
    auto alice = login("alice@chat.test/phone", "pw-a");
    auto bob = login("bob@chat.test/pad", "pw-b");
    server->receipts().addSensitiveWord("badword");

    alice.stream->sendElement(message("bob@chat.test", "client-1", "chat", "hello"));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count() == 1 && bob.recorder->count() == 1; }));
    auto serverAck = alice.recorder->at(0)->child("received", kReceipts);
    ASSERT_TRUE(serverAck);
    EXPECT_EQ(serverAck->text(), "client-1");
    // Everything that follows refers to the message by this server id; the id client-1 matters
    // only to alice.
    const std::string serverId = serverAck->attributeOr("mid");
    EXPECT_EQ(bob.recorder->at(0)->attributeOr("id"), serverId);
    EXPECT_EQ(bob.recorder->at(0)->attributeOr("from"), "alice@chat.test/phone");

    // Bob's delivery-receipt answer and his read acknowledgement reach alice.
    bob.stream->sendElement(receiptAnswer("alice@chat.test/phone", serverId));
    bob.stream->sendElement(ack("alice@chat.test", serverId, "acked"));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count() == 3; }));
    EXPECT_TRUE(XmppSimReceipts::isReceiptAnswer(*alice.recorder->at(1)));
    EXPECT_TRUE(alice.recorder->at(2)->child("acked", kReceipts));
    EXPECT_EQ(server->receipts().receiptAnswers(), 1u);

    // Errors: sensitive words, unknown receiver, late error.
    alice.stream->sendElement(message("bob@chat.test", "client-2", "chat", "a badword here"));
    alice.stream->sendElement(message("nobody@chat.test", "client-3", "chat", "hi"));
    ASSERT_TRUE(server->sendLateError(serverId, 406));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count() == 6; }));
    // Keyed by id because the late error is triggered by a direct call on the server while the
    // other two answer messages sent over alice's stream, so their order of arrival is not fixed.
    std::map<std::string, std::string> codes;
    for (std::size_t i = 3; i < 6; ++i) {
        auto m = alice.recorder->at(i);
        EXPECT_EQ(m->attributeOr("type"), "error");
        codes[m->attributeOr("id")] = m->child("error")->attributeOr("code");
    }
    EXPECT_EQ(codes, (std::map<std::string, std::string>{
                         {"client-2", "408"}, {"client-3", "404"}, {serverId + "_late", "406"}}));
    EXPECT_EQ(bob.recorder->count(), 1u) << "refused messages reach nobody";
}

// Two messages are delivered and only the first is confirmed. When bob's session ends, just the
// second returns to storage, and his next session gets it under the same server id.
TEST_F(XmppSimMessaging, UnansweredMessagesOfAnEndedSessionAreDeliveredAgain) {
    auto alice = login("alice@chat.test/phone", "pw-a");
    {
        auto bob = login("bob@chat.test/pad", "pw-b");
        alice.stream->sendElement(message("bob@chat.test", "c1", "chat", "first"));
        alice.stream->sendElement(message("bob@chat.test", "c2", "chat", "second"));
        ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->count() == 2; }));
        // Bob confirms only the first; his connection ends.
        bob.stream->sendElement(receiptAnswer("alice@chat.test/phone", bob.recorder->at(0)->attributeOr("id")));
        // The cut has to wait until the server has counted the answer. An earlier cut could find
        // both messages unconfirmed and give both back.
        ASSERT_TRUE(platform::pumpUntil([&] { return server->receipts().receiptAnswers() == 1; }));
        EXPECT_EQ(server->dropUser("bob"), 1);
        ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->isDisconnected(); }));
    }
    EXPECT_EQ(server->offlineCount("bob"), 1u);
    EXPECT_EQ(server->redeliveredCount(), 1u);
    // The return value is the number of sessions ended, so an account without a session gives 0.
    EXPECT_EQ(server->dropUser("nobody"), 0);

    auto bob = login("bob@chat.test/pad", "pw-b");
    // This is a new login with an empty recorder, so a count of 1 means that only the unconfirmed
    // message came again.
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->count() == 1; }));
    auto again = bob.recorder->at(0);
    EXPECT_EQ(again->childText("body"), "second");
    EXPECT_EQ(again->attributeOr("id"), server->receipts().serverIds().at(1)) << "the same server id";
    // The delay element marks a message that comes out of storage rather than straight from its
    // sender.
    EXPECT_TRUE(again->child("delay", xmppns::kDelay));
    // Answered now: a further cut gives nothing back.
    bob.stream->sendElement(receiptAnswer("alice@chat.test/phone", again->attributeOr("id")));
    ASSERT_TRUE(platform::pumpUntil([&] { return server->receipts().receiptAnswers() == 2; }));
    server->dropUser("bob");
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->isDisconnected(); }));
    EXPECT_EQ(server->offlineCount("bob"), 0u);
}

TEST_F(XmppSimMessaging, AStartedSessionGetsMessagesWithoutPresence) {
    auto alice = login("alice@chat.test/phone", "pw-a");
    alice.stream->sendElement(message("bob@chat.test", "c1", "chat", "while away"));
    // Bob logs in only after the message is known to be stored; otherwise it might reach him live
    // and carry no delay element.
    ASSERT_TRUE(platform::pumpUntil([&] { return server->offlineCount("bob") == 1; }));
    auto bob = login("bob@chat.test/pad", "pw-b", nullptr, false);
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->count() == 1; }));
    EXPECT_TRUE(bob.recorder->at(0)->child("delay", xmppns::kDelay));
    // The second message is sent while bob's session is running, so it must come without the delay
    // mark although he never sent presence.
    alice.stream->sendElement(message("bob@chat.test", "c2", "chat", "online"));
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->count() == 2; }));
    EXPECT_FALSE(bob.recorder->at(1)->child("delay", xmppns::kDelay));
}

// Each step uses the other spelling of an account: the message is addressed with the prefix,
// counted without and with it, and collected by a login that has the prefix.
TEST_F(XmppSimMessaging, AccountsAnswerWithAndWithoutTheAppKeyPrefix) {
    auto alice = login("alice@chat.test/phone", "pw-a");
    alice.stream->sendElement(message("org#app_bob@chat.test", "c1", "chat", "stored"));
    ASSERT_TRUE(platform::pumpUntil([&] { return server->offlineCount("bob") == 1; }));
    EXPECT_EQ(server->offlineCount("org#app_bob"), 1u);
    auto bob = login("org#app_bob@chat.test/pad", "pw-b");
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->count() == 1; }));
    bob.stream->sendElement(message("org#app_alice@chat.test", "c2", "chat", "back"));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count() == 2; }));  // ack, message
    EXPECT_EQ(alice.recorder->at(1)->childText("body"), "back");
    // The from address keeps the spelling bob logged in with; the prefix is not stripped on the
    // way to alice.
    EXPECT_EQ(alice.recorder->at(1)->attributeOr("from"), "org#app_bob@chat.test/pad");
    EXPECT_EQ(server->dropUser("bob"), 1);
}

TEST_F(XmppSimMessaging, AcknowledgementsCanBeDelayed) {
    auto alice = login("alice@chat.test/phone", "pw-a");
    auto bob = login("bob@chat.test/pad", "pw-b");
    const auto delay = std::chrono::milliseconds(150);
    server->receipts().setAcknowledgementDelay(delay);
    // The clock starts before the message is sent, so the measured time covers the whole hold and
    // can only be longer than the delay, never shorter.
    const auto start = std::chrono::steady_clock::now();
    alice.stream->sendElement(message("bob@chat.test", "c1", "chat", "hi"));
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->count() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, delay);
    EXPECT_TRUE(alice.recorder->at(0)->child("received", kReceipts));
    EXPECT_EQ(bob.recorder->count(), 1u) << "the message itself is not held";
}

// A member's copy of a group message waits for that member's answer (to the sending occupant,
// as a client answers a group message) and comes again when the member is back; the answer
// itself goes nowhere, not even back as an error.
TEST_F(XmppSimMessaging, EachMembersCopyOfAGroupMessageWaitsForItsAnswer) {
    // Alice owns the group and bob is its only plain member. Neither enters the room by presence,
    // since affiliation alone lets them write and receive.
    XmppSimRoom group;
    group.id = "g1";
    group.owner = "alice";
    group.members = {"bob"};
    ASSERT_TRUE(rooms->addRoom(group));
    // Spelled as the room service builds it: prefix, group id, then the room domain.
    const std::string room = "org#app_g1@conference.chat.test";
    auto alice = login("alice@chat.test/phone", "pw-a");
    {
        auto bob = login("bob@chat.test/pad", "pw-b");
        alice.stream->sendElement(message(room, "c1", "groupchat", "first"));
        alice.stream->sendElement(message(room, "c2", "groupchat", "second"));
        ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->count() == 2; }));
        // Bob answers only the first (to the occupant that sent it); his connection ends.
        auto first = bob.recorder->at(0);
        bob.stream->sendElement(receiptAnswer(first->attributeOr("from"), first->attributeOr("id")));
        // Stanzas on one stream are handled in order, so once alice has this message the server
        // has dealt with the answer sent before it. Only then is it fair to cut the connection.
        bob.stream->sendElement(message("alice@chat.test", "sync", "chat", "after the answer"));
        ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->has("after the answer"); }));
        EXPECT_EQ(server->dropUser("bob"), 1);
        ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->isDisconnected(); }));
        for (std::size_t i = 0; i < bob.recorder->count(); ++i) EXPECT_NE(bob.recorder->at(i)->attributeOr("type"), "error");
    }
    EXPECT_EQ(server->offlineCount("bob"), 1u);
    auto bob = login("bob@chat.test/pad", "pw-b");
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->count() == 1; }));
    EXPECT_EQ(bob.recorder->at(0)->childText("body"), "second");
    // Alice is not inside the room, so her account name stands in for a nickname in the sender's
    // address.
    EXPECT_EQ(bob.recorder->at(0)->attributeOr("from"), room + "/alice");
    // Server ids are listed in order of acceptance: c1 is at 0, c2 at 1 and bob's sync message at
    // 2.
    EXPECT_EQ(bob.recorder->at(0)->attributeOr("id"), server->receipts().serverIds().at(1)) << "the same server id";
    server->dropUser("bob");
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->isDisconnected(); }));
    EXPECT_EQ(server->offlineCount("bob"), 1u) << "still unanswered: given back again";
}

// Every cut ends exactly one side's connection and loses no accepted message: it is either
// with the receiver or waiting in offline storage.
TEST_F(XmppSimMessaging, RandomCutsHitEachMomentAndLoseNoAcceptedMessage) {
    // Declared outside the loop because the recorders of every round count into it.
    std::atomic<std::size_t> answers{0};
    {
        // Bob's client shows once that it answers receipts: from then on the server keeps what
        // he has not answered.
        auto alice = login("alice@chat.test/phone", "pw-a");
        auto bob = login("bob@chat.test/pad", "pw-b", &answers);
        alice.stream->sendElement(message("bob@chat.test", "warm-up", "chat", "warm-up"));
        ASSERT_TRUE(platform::pumpUntil([&] { return server->receipts().receiptAnswers() == 1; }));
        server->dropAll();
        // Waiting for zero sessions keeps the warm-up's connections out of the first round, which
        // judges the cut by the number of sessions left.
        ASSERT_TRUE(platform::pumpUntil([&] { return server->sessionCount() == 0; }));
    }
    // Switched on after the warm-up so that its message is not hit. A gap fixed at 1 and a limit
    // of 9 give one cut to each of the nine rounds, and the seed makes the sequence repeatable.
    server->cutConnectionsAtRandom({.seed = 7, .minGap = 1, .maxGap = 1, .maxCuts = 9});
    // Collects the kinds of cut seen: 0 is alice cut before her message was accepted, 1 is alice
    // cut after acceptance but before the acknowledgement, and 2 is bob cut with the message
    // unanswered.
    std::set<int> moments;
    for (int i = 0; i < 9; ++i) {
        const std::string text = "text " + std::to_string(i);
        auto alice = login("alice@chat.test/phone", "pw-a");
        auto bob = login("bob@chat.test/pad", "pw-b", &answers);
        // The server's totals run on across rounds, so each round compares with the values from
        // just before its message. The m0 to m8 ids differ so that none is taken for a resend.
        const auto acceptedBefore = server->receipts().serverIds().size();
        const auto answeredBefore = server->receipts().receiptAnswers();
        alice.stream->sendElement(message("bob@chat.test", "m" + std::to_string(i), "chat", text));
        ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->isDisconnected() || bob.recorder->isDisconnected(); }));
        ASSERT_TRUE(platform::pumpUntil([&] { return server->sessionCount() < 2; }));
        // A new server id is the test's proof of acceptance. Alice cannot tell, because a cut on
        // her side can come before the acknowledgement in either case.
        const bool accepted = server->receipts().serverIds().size() > acceptedBefore;
        bool gotIt = false;
        if (alice.recorder->isDisconnected()) {
            EXPECT_EQ(alice.recorder->count(), 0u) << "no acknowledgement before the cut";
            moments.insert(accepted ? 1 : 0);
            if (accepted) {
                ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->has(text); }));
                gotIt = true;
            }
        } else {
            moments.insert(2);
            EXPECT_EQ(server->offlineCount("bob"), 1u) << "delivered but unanswered: given back";
        }
        // Bob's answer reaches the server before his connection ends.
        if (gotIt) {
            // Dropping everyone before this answer is counted would put a confirmed message back
            // into storage and spoil the count below.
            ASSERT_TRUE(platform::pumpUntil([&] { return server->receipts().receiptAnswers() == answeredBefore + 1; }));
        }
        server->dropAll();
        auto later = login("bob@chat.test/pad", "pw-b", &answers);
        // Only an accepted message that bob has not confirmed must come again. One that was never
        // accepted owes him nothing.
        if (accepted && !gotIt) {
            ASSERT_TRUE(platform::pumpUntil([&] { return later.recorder->has(text); })) << text;
        }
        // An accepted message must be answered exactly once over both of bob's sessions, and one
        // that was not accepted not at all. A second delivery would push the total past
        // answeredBefore + 1.
        ASSERT_TRUE(platform::pumpUntil([&] {
            return server->offlineCount("bob") == 0 &&
                   server->receipts().receiptAnswers() == answeredBefore + (accepted ? 1 : 0);
        }));
        server->dropAll();
        ASSERT_TRUE(platform::pumpUntil([&] { return server->sessionCount() == 0; }));
        EXPECT_EQ(server->offlineCount("bob"), 0u);
    }
    EXPECT_EQ(server->randomCutsMade(), 9);
    // Shows that the seed reached all three moments; a run that missed one would leave its branch
    // above unchecked.
    EXPECT_EQ(moments, (std::set<int>{0, 1, 2}));
}

}  // namespace
