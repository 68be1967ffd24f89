/*
 * Drives a real manager and its messaging part against a simulated server and checks traffic in
 * both directions. Stanzas injected as raw XML come back as event strings in ChatEvents, while the
 * server's observer collects what the client writes in SentStanzas. Both recorders fill
 * asynchronously, so they guard their data with a mutex and the tests wait with pumpUntil before
 * comparing. A test logs in first, then uses settle(), whose marker message shows that the stanzas
 * injected before it have been handled. The offline cases run on a virtual clock, which comeBack()
 * advances to trigger the reconnect.
 */
#include "ChatService/Stanzas/XMPPManagerChat.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "Platform/Core/Clock.h"
#include "Platform/Core/Dates.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

namespace {

using Strings = std::vector<std::string>;

// The chat events as text, in arrival order (on the main queue).
class ChatEvents : public XMPPDelegate {
public:
    // One event can carry several records. Writing a log entry for each keeps the expectations
    // independent of how consecutive chats were grouped.
    void didReceiveMessages(std::shared_ptr<XMPPManager>, const std::vector<XMPPChatdata>& chats) override {
        for (const auto& chat : chats) add("chat:" + chat.chatId + (chat.isGroup ? " group" : ""), &chat);
    }
    // Both ids go into the text: an acknowledgement of m-sent that carries mid srv-1 is logged as
    // "success:m-sent/srv-1".
    void didMessageSendSuccess(std::shared_ptr<XMPPManager>, const XMPPReceiptResp& r) override {
        add("success:" + r.chatId + "/" + r.mid);
    }
    void didMessageSendFailure(std::shared_ptr<XMPPManager>,
                               const XMPPElement::Ptr& stanza) override {
        add("failure:" + stanza->attributeOr("id"));
    }
    void didReceiveHasReadResponse(std::shared_ptr<XMPPManager>,
                                   const XMPPReceiptResp& r) override {
        add("read:" + r.chatId);
    }
    void didReceiveHasDeliveredResponse(std::shared_ptr<XMPPManager>,
                                        const XMPPReceiptResp& r) override {
        add("delivered:" + r.chatId);
    }
    void chatStateDidChanged(std::shared_ptr<XMPPManager>, const std::string& chatter,
                             int state) override {
        add("state:" + chatter + ":" + std::to_string(state));
    }
    // Counted apart from the log, so a reconnect never shows up in drain(). The counter is atomic
    // because comeBack() polls it without taking the mutex.
    void xmppDidReconnect() override { ++reconnects; }

    // Appends the text and, for a chat, a copy of the whole record under the same lock, so the two
    // lists stay in step. `chat` is null for events that have no record; the copy is needed
    // because the pointer refers into the caller's vector.
    void add(const std::string& event, const XMPPChatdata* chat = nullptr) {
        std::lock_guard lock(mutex);
        log.push_back(event);
        if (chat) chats.push_back(*chat);
    }
    // Searches the whole log, including events that drain() has already returned.
    bool has(const std::string& event) {
        std::lock_guard lock(mutex);
        return std::find(log.begin(), log.end(), event) != log.end();
    }
    // Events since the last call.
    Strings drain() {
        // Moves an index instead of clearing the log: with three events logged and `drained` at 1,
        // the second and third are returned and the index becomes 3. Tests that scan `log`
        // afterwards still find everything.
        std::lock_guard lock(mutex);
        Strings out(log.begin() + static_cast<std::ptrdiff_t>(drained), log.end());
        drained = log.size();
        return out;
    }
    std::atomic<int> reconnects{0};
    std::mutex mutex;
    Strings log;
    // Index of the first event that drain() has not returned yet; never larger than the size of
    // the log.
    std::size_t drained = 0;
    std::vector<XMPPChatdata> chats;
};

// The message stanzas alice's client put on the wire, as the server read them.
struct SentStanzas {
    void add(const XMPPElement::Ptr& stanza) {
        std::lock_guard lock(mutex);
        stanzas.push_back(stanza);
    }
    // Returns the matches in the order the server read them, as a snapshot that later stanzas do
    // not change. `test` runs with the mutex held, so it must not call back into this object.
    std::vector<XMPPElement::Ptr> matching(const std::function<bool(const XMPPElement&)>& test) {
        std::lock_guard lock(mutex);
        std::vector<XMPPElement::Ptr> out;
        for (const auto& s : stanzas) {
            if (test(*s)) out.push_back(s);
        }
        return out;
    }
    std::mutex mutex;
    std::vector<XMPPElement::Ptr> stanzas;
};

// A body alone does not make a chat: the acknowledgements injected in these tests carry one too.
// Stanzas with an acked or delivery child are therefore ruled out.
bool isChatStanza(const XMPPElement& m) {
    return m.child("body") && !m.child("acked", qkstanza::kReceiptsNs) &&
           !m.child("delivery", qkstanza::kReceiptsNs);
}
// The missing body tells the client's receipt answer from a server acknowledgement, which also has
// a received child but comes with a body.
bool isReceiptAnswer(const XMPPElement& m) {
    return m.child("received", qkstanza::kReceiptsNs) && !m.child("body");
}
// Matches both kinds the client sends: acked for read, delivery for delivered.
bool isAck(const XMPPElement& m) {
    return m.child("acked", qkstanza::kReceiptsNs) || m.child("delivery", qkstanza::kReceiptsNs);
}

Strings ids(const std::vector<XMPPElement::Ptr>& stanzas) {
    Strings out;
    for (const auto& s : stanzas) out.push_back(s->attributeOr("id"));
    return out;
}

Strings ids(const std::vector<XMPPChatdata>& chats) {
    Strings out;
    for (const auto& c : chats) out.push_back(c.chatId);
    return out;
}

// A plain one-to-one record. Tests turn it into a group, encrypted or anonymous one by setting the
// flag on the result.
XMPPChatdata chatTo(const std::string& id, const std::string& payload,
                    const std::string& to = "bob@chat.test") {
    XMPPChatdata chat;
    chat.toJid = to;
    chat.chatId = id;
    chat.rawMessage = payload;
    return chat;
}

// A one-to-one chat from bob's tablet to alice's phone.
std::string fromBob(const std::string& id, const std::string& body) {
    // Id and body are pasted in unescaped, so they must already be valid XML text.
    return "<message type='chat' from='bob@chat.test/pad' to='alice@chat.test/phone' id='" + id +
           "'><body>" + body + "</body></message>";
}

XMPPReceiptResp receiptFor(const std::string& id) {
    XMPPReceiptResp r;
    r.toJid = "bob@chat.test";
    r.chatId = id;
    return r;
}

// Alice's client with its messaging part, against the simulator with its messaging rules.
class XMPPManagerChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        accounts->addAccount("alice", "secret");
        accounts->addAccount("bob", "secret");
        // Set before any login, so the first stanza of a session is captured too. Bob's traffic
        // and alice's other stanza kinds are left out, which lets tests compare complete id lists.
        server->setStanzaObserver([this](const std::string& user, const XMPPElement::Ptr& stanza) {
            if (user == "alice" && stanza->name() == "message") sent.add(stanza);
        });
        XMPPManagerSettings settings;
        // The client has to accept the simulator's own certificate authority for the connection to
        // come up.
        settings.stream.trustStoreFile = server->caFile();
        // Without jitter the reconnect delay has no random share.
        settings.reconnectJitter = 0;
        manager = XMPPManager::create(settings);
        chat = XMPPManagerChat::install(manager);
        manager->addDelegate(events, nullptr);
    }
    void TearDown() override {
        // The observer captures the fixture, so it is taken off before the members it writes to
        // are destroyed.
        server->setStanzaObserver(nullptr);
        // Logged off before the server goes, so its closing connections start no reconnect that
        // could still run while the process exits.
        manager->logoff();
        // An empty synchronous block waits until the work queued before it, the log-off's
        // included, has run.
        manager->queue()->sync([] {});
    }

    void login() {
        manager->loginWithJID(*XMPPJID::parse("alice@chat.test/phone"), "secret",
                              {{"127.0.0.1", server->port()}});
        ASSERT_TRUE(platform::pumpUntil([&] { return chat->isConnected(); }));
    }
    // Drops the connection and keeps the server refusing, so the client waits for its next try.
    void goOffline() {
        // Refusing has to be on before the connections are dropped; otherwise the client could get
        // back in at once and no waiting period would be seen.
        server->setRefusing(true);
        server->dropAll();
        ASSERT_TRUE(
            platform::pumpUntil([&] { return manager->pendingReconnectDelay().has_value(); }));
        ASSERT_FALSE(chat->isConnected());
    }
    // Call it after goOffline(): the pending delay is dereferenced, so a reconnect must be
    // scheduled. The clock passed in must be the virtual one, as its advance is what ends the
    // wait.
    void comeBack(platform::ScopedVirtualClock& clock) {
        // Read before the server accepts again, so the wait below needs a new reconnect and is not
        // satisfied by an earlier one in the same test.
        const int before = events->reconnects;
        server->setRefusing(false);
        clock->advance(platform::seconds(*manager->pendingReconnectDelay()));
        ASSERT_TRUE(platform::pumpUntil([&] { return events->reconnects > before; }));
    }

    void inject(const std::string& xml) {
        // Exactly one delivery is expected; zero would mean that alice has no session to receive
        // the stanza.
        ASSERT_EQ(server->sendRawToUser("alice", xml), 1) << xml;
    }
    // Sends a marker chat after what was injected and waits for its event; the events before
    // the marker's are what the earlier stanzas raised (stanzas are handled in order).
    Strings settle() {
        // A fresh id each time is essential: a repeated marker would be dropped as a duplicate,
        // its event would never come and the wait would run out.
        const std::string id = "marker-" + std::to_string(++markers);
        inject(fromBob(id, "m"));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(platform::pumpUntil([&] { return events->has("chat:" + id); })) << id;
        auto out = events->drain();
        // Removes the marker's own event, so an empty result means the injected stanzas raised
        // nothing.
        std::erase(out, "chat:" + id);
        return out;
    }
    std::string lastMarker() const { return "marker-" + std::to_string(markers); }

    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    // Declared before the server and thus destroyed after it, since the server's observer writes
    // here.
    SentStanzas sent;
    std::unique_ptr<XmppSimServer> server =
        std::make_unique<XmppSimServer>(accounts, XmppSimServer::Options{.messaging = true});
    std::shared_ptr<XMPPManager> manager;
    std::shared_ptr<XMPPManagerChat> chat;
    std::shared_ptr<ChatEvents> events = std::make_shared<ChatEvents>();
    int markers = 0;
};

// Each row injects one stanza and names the events it must raise. The sender decides about server
// acknowledgements: from chat.test, or with no sender, m-sent style receipts count as success,
// while the same form from bob or from other.test raises nothing.
TEST_F(XMPPManagerChatTest, EveryRecognitionRowRaisesItsEvent) {
    login();
    struct Row {
        const char* name;
        std::string stanza;
        // Expected events in order; an empty list says that the stanza must be ignored.
        Strings events;
    };
    const std::string to = " to='alice@chat.test/phone'";
    const std::string receipts = " xmlns='urn:xmpp:receipts'";
    const std::string states = " xmlns='http://jabber.org/protocol/chatstates'";
    // The rows share one session and therefore one duplicate window, so a new chat row needs an id
    // of its own. With a reused id it would be dropped before its own rule could show.
    const Row rows[] = {
        {"read acknowledgement",
         "<message from='bob@chat.test/pad'" + to + " id='k1'><body>k1</body><acked" + receipts +
             " id='m-read'/></message>",
         {"read:m-read"}},
        {"a read acknowledgement wins over a server one",
         "<message from='bob@chat.test/pad'" + to + "><received" + receipts +
             " mid='s0'>m-both</received><body>x</body><acked" + receipts +
             " id='m-both'/></message>",
         {"read:m-both"}},
        {"server acknowledgement",
         "<message from='chat.test'" + to + "><received" + receipts +
             " mid='srv-1'>m-sent</received><body>ack</body></message>",
         {"success:m-sent/srv-1"}},
        {"a server acknowledgement without sender is the server's",
         "<message" + to + "><received" + receipts +
             " mid='srv-3'>m-plain</received><body>ack</body></message>",
         {"success:m-plain/srv-3"}},
        // Only the server can tell that it took a message: a peer saying so is not believed.
        {"a server acknowledgement from a peer is none",
         "<message from='bob@chat.test/pad'" + to + "><received" + receipts +
             " mid='forged'>m-sent</received><body>ack</body></message>",
         {}},
        {"a server acknowledgement from another server is none",
         "<message from='other.test'" + to + "><received" + receipts +
             " mid='forged'>m-sent</received><body>ack</body></message>",
         {}},
        {"a server acknowledgement without body is none",
         "<message from='chat.test'" + to + "><received" + receipts +
             " mid='srv-2'>m-nobody</received></message>",
         {}},
        {"delivered acknowledgement",
         "<message from='bob@chat.test/pad'" + to + " id='k2'><body>k2</body><delivery" + receipts +
             " id='m-del'/></message>",
         {"delivered:m-del"}},
        {"send error",
         "<message type='error' from='bob@chat.test'" + to +
             " id='m-err'><error code='408' type='cancel'/></message>",
         {"failure:m-err"}},
        {"one-to-one chat",
         "<message type='chat' from='bob@chat.test/pad'" + to +
             " id='c1'><body>hi</body></message>",
         {"chat:c1"}},
        {"chat state",
         "<message type='chat' from='bob@chat.test/pad'" + to + "><composing" + states +
             "/></message>",
         {"state:bob@chat.test:1"}},
        {"other chat without body",
         "<message type='chat' from='bob@chat.test/pad'" + to + "><paused" + states +
             "/></message>",
         {}},
        {"group message",
         "<message type='groupchat' from='g1@group.chat.test/carol'" + to +
             " id='g1'><body>yo</body></message>",
         {"chat:g1 group"}},
        {"room subject",
         "<message type='groupchat' from='g1@group.chat.test/carol'" + to +
             " id='g2'><body>yo</body><subject>news</subject></message>",
         {}},
    };
    for (const auto& row : rows) {
        inject(row.stanza);
        // Settling after each row ties an unexpected event to the row that caused it, and proves
        // silence without waiting for a fixed time.
        EXPECT_EQ(settle(), row.events) << row.name;
    }
}

// Checks the fields of two records: a one-to-one message from a room occupant, marked anonymous,
// encrypted and delayed, and a group message whose roomtype makes it a chatroom.
TEST_F(XMPPManagerChatTest, RecordsCarryWhatTheStanzaSays) {
    login();
    const std::string stamp = "2026-03-04T05:06:07.890Z";
    inject(
        "<message type='chat' from='g7@group.chat.test/nick' to='alice@chat.test/phone' id='a1' "
        "isAnonymous='TRUE'>"
        "<body>QUJD</body><encrypt/><delay xmlns='urn:xmpp:delay' stamp='" +
        stamp + "'/></message>");
    inject(
        "<message type='groupchat' from='r1@group.chat.test/carol' to='alice@chat.test/phone' "
        "id='h1'>"
        "<body>{}</body><roomtype type='chatroom'/></message>");
    // Has to come before the lock below: drain() takes the same non-recursive mutex, and the
    // events need it to be recorded.
    EXPECT_EQ(settle(), (Strings{"chat:a1", "chat:h1 group"}));

    std::lock_guard lock(events->mutex);
    // Guards the two index accesses that follow. The marker's record is in the list as well, hence
    // "at least".
    ASSERT_GE(events->chats.size(), 2u);
    const auto& anonymous = events->chats[0];
    EXPECT_EQ(anonymous.fromJid, "g7@group.chat.test");
    EXPECT_EQ(anonymous.toJid, "alice@chat.test");
    EXPECT_EQ(anonymous.rawMessage, "QUJD");
    // The stanza spells the value TRUE, so reading it must not depend on the case.
    EXPECT_TRUE(anonymous.isAnonymous);
    EXPECT_EQ(anonymous.anonymousNick, "nick");
    EXPECT_TRUE(anonymous.isEncrypted);
    EXPECT_TRUE(anonymous.isOfflineMessage);
    // The time comes from the delay stamp, milliseconds included, and not from the moment of
    // arrival.
    EXPECT_EQ(anonymous.timestamp, platform::parseXmppDateTime(stamp));
    const auto& room = events->chats[1];
    EXPECT_EQ(room.fromJid, "r1@group.chat.test");
    EXPECT_TRUE(room.isGroup);
    EXPECT_TRUE(room.isChatroom);
    // A group record gets the occupant's nickname too, without counting as anonymous.
    EXPECT_EQ(room.anonymousNick, "carol");
    EXPECT_FALSE(room.isAnonymous);
}

// Answering and recognising are separate: n1 raises no event and the second a1 is dropped as a
// duplicate, yet both are answered.
TEST_F(XMPPManagerChatTest, AnswersChatGroupAndNormalMessagesDuplicatesIncluded) {
    login();
    inject(fromBob("a1", "1"));
    inject(
        "<message type='normal' from='bob@chat.test/pad' to='alice@chat.test/phone' "
        "id='n1'><body>2</body></message>");
    inject(
        "<message type='groupchat' from='g1@group.chat.test/carol' to='alice@chat.test/phone' "
        "id='g1'><body>3</body></message>");
    inject(fromBob("a1", "1"));
    EXPECT_EQ(settle(), (Strings{"chat:a1", "chat:g1 group"}));  // the repeated a1 is a duplicate

    // The marker's answer is the last: every answer before it has arrived by then.
    ASSERT_TRUE(platform::pumpUntil([&] {
        return !sent.matching([&](const XMPPElement& m) {
                        return isReceiptAnswer(m) && m.attributeOr("id") == lastMarker();
                    })
                    .empty();
    }));
    auto answers = sent.matching(isReceiptAnswer);
    // Five answers for four stanzas and the marker, in the order of arrival; a1 appears twice.
    EXPECT_EQ(ids(answers), (Strings{"a1", "n1", "g1", "a1", lastMarker()}));
    // The answer goes to the full address, resource included, although the chat record itself
    // carries the bare one.
    EXPECT_EQ(answers[0]->attributeOr("to"), "bob@chat.test/pad");
    // The message being confirmed is named inside the received child as well as in the stanza's
    // own id.
    EXPECT_EQ(answers[0]->child("received", qkstanza::kReceiptsNs)->attributeOr("id"), "a1");
    EXPECT_EQ(answers[2]->attributeOr("to"), "g1@group.chat.test/carol") << "to the occupant that sent it";
}

TEST_F(XMPPManagerChatTest, DuplicatesAreDroppedUntilLogOffAndStampsGoOn) {
    platform::ScopedVirtualClock clock;  // stands still: every stanza comes in the same millisecond
    login();
    inject(fromBob("d1", "1"));
    inject(fromBob("d1", "1"));
    // Sender and type differ from the first d1, but the id is the same, and that is enough for it
    // to be dropped.
    inject(
        "<message type='groupchat' from='g1@group.chat.test/carol' to='alice@chat.test/phone' "
        "id='d1'><body>1</body></message>");
    EXPECT_EQ(settle(), (Strings{"chat:d1"}));

    manager->logoff();
    // Waits for the login data to go as well as the connection, so the second login starts from a
    // finished log-off.
    ASSERT_TRUE(platform::pumpUntil([&] { return !chat->isConnected() && !manager->loginInfo(); }));
    login();
    inject(fromBob("d1", "1"));
    EXPECT_EQ(settle(), (Strings{"chat:d1"}));

    // One-to-one records of one millisecond are spread t, t+1, ...; log-off does not reset it.
    std::lock_guard lock(events->mutex);
    ASSERT_EQ(events->chats.size(), 4u);  // d1, marker, d1, marker
    const auto t = events->chats[0].timestamp;
    for (std::size_t i = 0; i < events->chats.size(); ++i) {
        // With the clock standing still the four records get d1 = t, marker-1 = t+1, d1 = t+2,
        // marker-2 = t+3. The dropped copies use up no step.
        EXPECT_EQ(events->chats[i].timestamp, t + static_cast<std::int64_t>(i)) << i;
    }
}

// Sends the four kinds of chat and both kinds of acknowledgement on a live stream, then compares
// what the server read with the records, field by field.
TEST_F(XMPPManagerChatTest, SendsChatStanzasAndAcknowledgementsWhileConnected) {
    login();
    auto group = chatTo("m2", "p2", "g1@group.chat.test");
    group.isGroup = true;
    auto secret = chatTo("m3", "QUJD");
    secret.isEncrypted = true;
    // Addressed to one occupant of a room, so it must go out as type chat, not groupchat.
    auto anonymous = chatTo("m4", "p4", "g7@group.chat.test/nick");
    anonymous.isAnonymous = true;
    EXPECT_TRUE(chat->sendMessage(chatTo("m1", "p1")));
    EXPECT_TRUE(chat->sendMessage(group));
    EXPECT_TRUE(chat->sendMessage(secret));
    EXPECT_TRUE(chat->sendMessage(anonymous));
    EXPECT_FALSE(chat->sendMessage(chatTo("m5", "")));  // empty payload: nothing to send
    // Even the refused m5 is not held: while connected, a failed send leaves nothing for a later
    // flush.
    EXPECT_TRUE(chat->pendingChats().empty());
    chat->sendAck(receiptFor("r1"));
    chat->sendDelivered(receiptFor("r2"));
    chat->sendDelivered(std::vector{receiptFor("r3"), receiptFor("r4")});  // together, in one write

    // The acknowledgements were sent after the chats, so once all four are in, the chats have been
    // read too and need no wait of their own.
    ASSERT_TRUE(platform::pumpUntil([&] { return sent.matching(isAck).size() == 4; }));
    auto chats = sent.matching(isChatStanza);
    // Fatal on mismatch, because the loop below indexes `expected` by the position in `chats`.
    ASSERT_EQ(ids(chats), (Strings{"m1", "m2", "m3", "m4"}));
    struct Expect {
        const char* type;
        const char* to;
        const char* body;
        bool encrypt;
        const char* anonymousAttr;
    };
    const Expect expected[] = {{"chat", "bob@chat.test", "p1", false, ""},
                               {"groupchat", "g1@group.chat.test", "p2", false, ""},
                               {"chat", "bob@chat.test", "QUJD", true, ""},
                               {"chat", "g7@group.chat.test/nick", "p4", false, "true"}};
    for (std::size_t i = 0; i < chats.size(); ++i) {
        const auto& m = *chats[i];
        EXPECT_EQ(m.attributeOr("type"), expected[i].type) << i;
        EXPECT_EQ(m.attributeOr("to"), expected[i].to) << i;
        EXPECT_EQ(m.childText("body"), expected[i].body) << i;
        // Encryption shows as an extra child; the body, QUJD for m3, stays exactly as given.
        EXPECT_EQ(m.child("encrypt") != nullptr, expected[i].encrypt) << i;
        EXPECT_EQ(m.attributeOr("isAnonymous"), expected[i].anonymousAttr) << i;
    }
    auto acks = sent.matching(isAck);
    EXPECT_EQ(ids(acks), (Strings{"r1", "r2", "r3", "r4"}));
    EXPECT_TRUE(acks[0]->child("acked", qkstanza::kReceiptsNs));
    // Starts at 1 because r1 is the read acknowledgement; r2 to r4 are delivered ones.
    for (std::size_t i = 1; i < acks.size(); ++i) EXPECT_TRUE(acks[i]->child("delivery", qkstanza::kReceiptsNs)) << i;
    EXPECT_EQ(acks[0]->attributeOr("to"), "bob@chat.test");

    // The server takes the one-to-one messages to bob and acknowledges each with its own id.
    ASSERT_TRUE(platform::pumpUntil([&] {
        std::lock_guard lock(events->mutex);
        // The server's own id after the slash is not known in advance, so the entries are matched
        // by prefix. The group message and the anonymous one are not waited for.
        return std::count_if(events->log.begin(), events->log.end(), [](const std::string& e) {
                   return e.starts_with("success:m1/") || e.starts_with("success:m3/");
               }) == 2;
    }));
}

// Follows the pending list through two outages: what is held, what is taken out or dropped, and
// what remains after each flush.
TEST_F(XMPPManagerChatTest, HoldsChatsWhileDownAndSendsThemInOrderAfterAReconnect) {
    platform::ScopedVirtualClock clock;
    login();
    goOffline();

    EXPECT_FALSE(chat->sendMessage(chatTo("c1", "p1")));
    auto secret = chatTo("c2", "QUJD");
    secret.isEncrypted = true;
    EXPECT_FALSE(chat->sendMessage(secret));
    EXPECT_FALSE(chat->sendMessage(chatTo("e1", "")));  // can never go out
    EXPECT_FALSE(chat->sendMessage(chatTo("c3", "p3")));
    EXPECT_FALSE(chat->sendMessage(chatTo("x1", "given up")));
    chat->removePendingChat("x1");  // the send pipeline gave up on it
    // Removing an id that is not pending must leave the list unchanged.
    chat->removePendingChat("unknown");
    EXPECT_FALSE(
        chat->_sendRawMessage("raw", "bob@chat.test", false, "raw1", false));  // not queued
    chat->sendAck(receiptFor("r1"));                                           // dropped
    chat->sendDelivered(receiptFor("r2"));                                     // dropped
    // x1 was taken out, and raw1 and the two receipts never joined. The empty e1 did join, since a
    // record is not examined when it is held.
    EXPECT_EQ(ids(chat->pendingChats()), (Strings{"c1", "c2", "e1", "c3"}));

    comeBack(clock);
    // Read straight after the reconnect event, so the flush must be over by then. e1 failed
    // without holding back c3 behind it.
    EXPECT_EQ(ids(chat->pendingChats()), (Strings{"e1"}));
    ASSERT_TRUE(platform::pumpUntil([&] { return sent.matching(isChatStanza).size() >= 3; }));
    auto chats = sent.matching(isChatStanza);
    ASSERT_EQ(ids(chats), (Strings{"c1", "c2", "c3"}));  // in the order they were given
    EXPECT_TRUE(chats[1]->child("encrypt"));
    Strings acknowledged;
    ASSERT_TRUE(platform::pumpUntil([&] {
        std::lock_guard lock(events->mutex);
        // The predicate runs repeatedly and rescans the whole log, so the list must start empty
        // each time.
        acknowledged.clear();
        for (const auto& e : events->log) {
            // "success:" is 8 characters long and the ids here have 2, so "success:c1/..." gives
            // "c1".
            if (e.starts_with("success:")) acknowledged.push_back(e.substr(8, 2));
        }
        return acknowledged.size() == 3;
    }));
    EXPECT_EQ(acknowledged, (Strings{"c1", "c2", "c3"}));

    // The record that failed stays once through the next reconnect; a new one joins behind it.
    goOffline();
    EXPECT_FALSE(chat->sendMessage(chatTo("c4", "p4")));
    comeBack(clock);
    EXPECT_EQ(ids(chat->pendingChats()), (Strings{"e1"}));
    ASSERT_TRUE(platform::pumpUntil([&] { return sent.matching(isChatStanza).size() >= 4; }));
    // c1 to c3 appear once although a second flush ran, so a record that went out has left the
    // pending list.
    EXPECT_EQ(ids(sent.matching(isChatStanza)), (Strings{"c1", "c2", "c3", "c4"}));
    EXPECT_TRUE(sent.matching(isAck).empty());
    EXPECT_TRUE(
        sent.matching([](const XMPPElement& m) { return m.attributeOr("id") == "raw1"; }).empty());
}

}  // namespace
