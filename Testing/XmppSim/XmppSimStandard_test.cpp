// Where the chat service behaves as a standard XMPP server, the simulator does too: stream
// headers, SASL, presence, iq routing, stanza errors, offline delivery, receipts, reused ids,
// stanza size and a client that stops reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Platform/Core/Base64.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppProbeClient.h"
#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

namespace {

// Both halves of a receipt use this namespace: the `request` child on a message and the `received`
// child that answers it. The server's own acknowledgement also carries a `received` child, so the
// tests tell the two apart by whether the stanza has a body.
constexpr const char* kReceipts = "urn:xmpp:receipts";

// Collects what one stream reports so that a test can poll for it. The list and the ending are
// guarded by the mutex and the two flags are atomic, so callbacks may write while the test thread
// is looking.
class Recorder : public XMPPStreamDelegate {
public:
    void xmppStreamDidAuthenticate(StreamPtr) override { authenticated = true; }
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr m) override { add(m); }
    void didReceivePresence(StreamPtr, XMPPElement::Ptr p) override { add(p); }
    void didReceiveIQ(StreamPtr, XMPPElement::Ptr iq) override { add(iq); }
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError error) override {
        std::lock_guard lock(mutex);
        ending = error;
        // Set after `ending` has been stored. A test that has seen `ended` turn true can therefore
        // read `ending` without taking the lock; with the order reversed it could read a
        // half-written or default error.
        ended = true;
    }
    void add(const XMPPElement::Ptr& stanza) {
        std::lock_guard lock(mutex);
        stanzas.push_back(stanza);
    }
    // The first stanza received that matches, or null.
    template <class Predicate>
    XMPPElement::Ptr find(Predicate predicate) {
        // The lock is held while the predicate runs and the mutex is not recursive, so a predicate
        // must not call back into the recorder. The result is a copy of the pointer, which stays
        // usable when later stanzas make the vector grow.
        std::lock_guard lock(mutex);
        auto it = std::find_if(stanzas.begin(), stanzas.end(),
                               [&](const auto& s) { return predicate(*s); });
        return it == stanzas.end() ? nullptr : *it;
    }
    std::size_t count(const std::string& name) {
        std::lock_guard lock(mutex);
        return std::count_if(stanzas.begin(), stanzas.end(),
                             [&](const auto& s) { return s->name() == name; });
    }
    std::atomic<bool> authenticated{false};
    std::atomic<bool> ended{false};
    std::mutex mutex;
    XMPPStreamError ending;
    std::vector<XMPPElement::Ptr> stanzas;
};

// An empty argument leaves its attribute out altogether instead of writing an empty one. The ping
// case without an address depends on this: its iq has to go out with no `to` at all.
XMPPElement::Ptr stanza(const std::string& name, const std::string& to, const std::string& id,
                        const std::string& type = {}) {
    auto element = XMPPElement::make(name, xmppns::kClient);
    if (!to.empty()) element->setAttribute("to", to);
    if (!id.empty()) element->setAttribute("id", id);
    if (!type.empty()) element->setAttribute("type", type);
    return element;
}

XMPPElement::Ptr chat(const std::string& to, const std::string& id, const std::string& body) {
    auto m = stanza("message", to, id, "chat");
    m->addChild("body")->setText(body);
    return m;
}

XMPPElement::Ptr ping(const std::string& to, const std::string& id) {
    auto iq = stanza("iq", to, id, "get");
    iq->addChild("ping", xmppns::kPing);
    return iq;
}

// Returns the name of the first child of `error` in the stanza-errors namespace. The optional
// human-readable `text` element shares that namespace and is passed over, so an error holding
// `text` and `service-unavailable` yields "service-unavailable" in either order. Without an error
// or a condition the result is empty, which fails any comparison with a real condition.
std::string errorCondition(const XMPPElement& stanza) {
    auto error = stanza.child("error");
    if (!error) return {};
    for (const auto& child : error->children()) {
        if (child->xmlns() == xmppns::kStanzaErrors && child->name() != "text")
            return child->name();
    }
    return {};
}

class XmppSimStandard : public ::testing::Test {
protected:
    struct Client {
        std::shared_ptr<XMPPStream> stream;
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    };

    // Adds both accounts to the store before the server that uses it exists, so a login cannot
    // come too early. The tests rely on these names and passwords and on the default domain,
    // chat.test.
    void startServer(XmppSimServer::Options options = {}) {
        accounts->addAccount("alice", "pw-a");
        accounts->addAccount("bob", "pw-b");
        server = std::make_unique<XmppSimServer>(accounts, options);
    }

    // Starts the connection and returns without waiting, which lets a test watch a stream that is
    // going to be refused. The connection goes to a loopback address, so the domain is handed over
    // separately as the TLS server name. `jid` must parse, since the result is dereferenced
    // unchecked.
    Client connect(const std::string& jid, const std::string& password) {
        XMPPStreamSettings settings;
        settings.hostName = "127.0.0.1";
        settings.hostPort = server->port();
        settings.trustStoreFile = server->caFile();
        settings.tlsServerName = server->domain();
        Client client;
        client.stream = XMPPStream::create(settings);
        // Added before `connect`, so that no event of the new stream can come before the recorder
        // is listening.
        client.stream->addDelegate(client.recorder, nullptr);
        client.stream->connect(*XMPPJID::parse(jid), password);
        return client;
    }

    Client login(const std::string& jid, const std::string& password) {
        auto client = connect(jid, password);
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns a `Client`. After a failed login the test is marked as failed
        // but goes on with an unauthenticated client.
        EXPECT_TRUE(platform::pumpUntil([&] { return client.recorder->authenticated.load(); }))
            << jid;
        return client;
    }

    // Declared before `server`, so members are destroyed in the order server first, then this
    // reference to the accounts. `server` stays null until `startServer` has run, and `connect`
    // dereferences it.
    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    std::unique_ptr<XmppSimServer> server;
};

// Stream-level refusals end the stream with the standard condition.
TEST_F(XmppSimStandard, StreamsThatBreakTheRulesEndWithTheStandardCondition) {
    startServer();
    struct Case {
        const char* name;
        std::string jid;
        std::size_t bodyBytes;  // a message of this size once bound; 0: none
        const char* condition;
    };
    const Case cases[] = {
        {"another domain in the header", "alice@elsewhere.test/phone", 0, "host-unknown"},
        {"a stanza over the size limit", "alice@chat.test/phone", 2 << 20, "policy-violation"},
    };
    for (const auto& c : cases) {
        auto client = connect(c.jid, "pw-a");
        // The first case is refused at the stream header and never authenticates, so only a case
        // with a body waits for the login. Its body of 2 << 20 bytes is twice the default
        // `maxStanzaBytes` of 1 << 20.
        if (c.bodyBytes > 0) {
            ASSERT_TRUE(platform::pumpUntil([&] { return client.recorder->authenticated.load(); }))
                << c.name;
            client.stream->sendElement(chat("bob@chat.test", "big", std::string(c.bodyBytes, 'x')));
        }
        ASSERT_TRUE(platform::pumpUntil([&] { return client.recorder->ended.load(); })) << c.name;
        EXPECT_EQ(client.recorder->ending.kind, XMPPStreamError::Kind::streamError) << c.name;
        EXPECT_EQ(client.recorder->ending.condition, c.condition) << c.name;
    }

    // The probe client keeps the raw text it received, so the condition can be looked for as it
    // was written. Waiting for the closing stream tag first ensures that everything sent ahead of
    // it is already in `received()`.
    XmppProbeClient noAddress(server->port(), server->caFile());
    noAddress.openStream("");
    ASSERT_TRUE(noAddress.readUntil("</stream:stream>"));
    EXPECT_NE(noAddress.received().find("<improper-addressing"), std::string::npos)
        << noAddress.received();
}

// What a bound client sends that ends its stream: the client reads the condition whole, even
// when the server stops reading in the middle of what it sent.
TEST_F(XmppSimStandard, ABoundClientReadsTheConditionThatEndsItsStream) {
    XmppSimServer::Options options;
    // 64 << 10 is 65,536 bytes. The 8 << 20 byte body below is 128 times that, while the short `r`
    // element stays far under it and has to be refused for what it is, not for its size.
    options.maxStanzaBytes = 64 << 10;
    startServer(options);
    struct Case {
        const char* name;
        std::string xml;
        const char* condition;
    };
    const Case cases[] = {
        {"an element no stream defines", "<r xmlns='urn:xmpp:sm:3'/>", "<unsupported-stanza-type"},
        // More than the connection's buffers hold: the server stops reading while it comes.
        {"a stanza 128 times the size limit, sent in one go",
         "<message to='bob@chat.test'><body>" + std::string(8 << 20, 'x') + "</body></message>",
         "<policy-violation"},
    };
    for (const auto& c : cases) {
        XmppProbeClient client(server->port(), server->caFile());
        ASSERT_TRUE(client.secure(server->domain()));
        ASSERT_TRUE(client.scram("alice", "pw-a", platform::base64Encode("n,,"))) << c.name;
        ASSERT_TRUE(client.bind(server->domain(), "phone"));
        bool written = true;
        // A failed write is caught and turned into a flag, so the failure is reported under the
        // case's name. The check on the flag does not stop the test, and the condition is still
        // looked for in whatever did arrive.
        try {
            client.write(c.xml);
        } catch (const std::exception&) {
            written = false;  // the server reset the connection under the client's feet
        }
        EXPECT_TRUE(written) << c.name;
        client.readUntil("</stream:stream>");
        EXPECT_NE(client.received().find(c.condition), std::string::npos) << c.name;
    }
}

TEST_F(XmppSimStandard, ScramChecksTheChannelBindingField) {
    startServer();
    struct Case {
        const char* name;
        std::string channelBinding;
        bool succeeds;
    };
    const Case cases[] = {
        {"the gs2 header of no binding", platform::base64Encode("n,,"), true},
        {"a header that claims binding support", platform::base64Encode("y,,"), false},
        {"binding data the client never announced", platform::base64Encode("p=tls-unique,,xyz"),
         false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // Each case gets its own connection, because a refused login must not influence the next
        // one. User and password are right in every case, so the channel-binding field alone
        // decides the outcome.
        XmppProbeClient client(server->port(), server->caFile());
        ASSERT_TRUE(client.secure(server->domain()));
        EXPECT_EQ(client.scram("alice", "pw-a", c.channelBinding), c.succeeds) << c.name;
    }
}

TEST_F(XmppSimStandard, PresenceIsEchoedAndIqsReachOnlyTheResourceTheyName) {
    startServer();
    auto alice = login("alice@chat.test/phone", "pw-a");
    auto bob = login("bob@chat.test/pad", "pw-b");

    // The library's stream sends its initial presence; the server echoes it to the sender.
    ASSERT_TRUE(platform::pumpUntil([&] {
        return alice.recorder->find([](const XMPPElement& s) {
            return s.name() == "presence" && s.attributeOr("from") == "alice@chat.test/phone";
        }) != nullptr;
    }));

    // What bob's client sends: its stream answers a ping that reaches it by itself.
    std::mutex sentMutex;
    std::vector<std::string> bobSent;
    // Runs on the server's thread while the test thread reads the list, hence the lock on both
    // sides. Only bob's ids are kept: alice's pings carry the same ids, and recording them would
    // make every case look as if bob had answered.
    server->setStanzaObserver([&](const std::string& user, const XMPPElement::Ptr& sent) {
        std::lock_guard lock(sentMutex);
        if (user == "bob") bobSent.push_back(sent->attributeOr("id"));
    });
    auto bobAnswered = [&](const std::string& id) {
        std::lock_guard lock(sentMutex);
        return std::find(bobSent.begin(), bobSent.end(), id) != bobSent.end();
    };

    struct Case {
        const char* name;
        std::string to;
        const char* answerType;  // "error" comes with service-unavailable
        bool reachesBob;
    };
    const Case cases[] = {
        {"the server", "chat.test", "result", false},
        {"no address (the own account)", "", "result", false},
        {"bob's resource on line", "bob@chat.test/pad", "result", true},
        {"a resource of bob that is not on line", "bob@chat.test/phone", "error", false},
        {"bob's bare JID", "bob@chat.test", "error", false},
        {"an account that does not exist", "nobody@chat.test/x", "error", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Gives ping0 to ping5, one id per case. The recorder keeps every stanza, so with a shared
        // id an earlier answer would satisfy the wait of a later case at once.
        const std::string id = "ping" + std::to_string(index++);
        alice.stream->sendElement(ping(c.to, id));
        auto byId = [&](const XMPPElement& s) {
            return s.name() == "iq" && s.attributeOr("id") == id;
        };
        ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->find(byId) != nullptr; }))
            << c.name;
        auto answer = alice.recorder->find(byId);
        EXPECT_EQ(answer->attributeOr("type"), c.answerType) << c.name;
        // An answer comes from the address that was asked, even when the server produced it
        // because nobody was there. A ping without an address is answered for the account itself,
        // so its sender is alice's bare JID.
        EXPECT_EQ(answer->attributeOr("from"), c.to.empty() ? "alice@chat.test" : c.to) << c.name;
        if (std::string(c.answerType) == "error") {
            EXPECT_EQ(errorCondition(*answer), "service-unavailable") << c.name;
            EXPECT_EQ(answer->child("error")->attributeOr("code"), "503") << c.name;
        }
        EXPECT_EQ(bobAnswered(id), c.reachesBob) << c.name;
    }
    // The observer refers to `sentMutex` and `bobSent`, which are locals of this test, while the
    // server belongs to the fixture and outlives them. It is taken out before they go.
    server->setStanzaObserver(nullptr);
}

// Messaging mode: the service's acknowledgements and ids, and the standard everywhere else.
class XmppSimStandardMessaging : public XmppSimStandard {
protected:
    // The server is already running when a test body starts, so tests of this fixture set up
    // `receipts()` directly and do not call `startServer` again.
    void SetUp() override {
        XmppSimServer::Options options;
        options.messaging = true;
        startServer(options);
    }
    static bool hasBody(const XMPPElement& s, const std::string& body) {
        return s.childText("body") == body;
    }
};

TEST_F(XmppSimStandardMessaging, StanzaErrorsCarryTheCodeAndItsDefinedCondition) {
    server->receipts().addSensitiveWord("forbidden");
    server->receipts().refuseSender("bob@chat.test");
    auto alice = login("alice@chat.test/phone", "pw-a");
    auto bob = login("bob@chat.test/pad", "pw-b");
    struct Case {
        const char* name;
        // Points at the clients above, because each error is looked for in the recorder of whoever
        // sent the message: e1 and e3 come back to alice, e2 to bob.
        Client* sender;
        XMPPElement::Ptr message;
        const char* code;
        const char* condition;
        const char* type;
    };
    const Case cases[] = {
        {"sensitive words", &alice, chat("bob@chat.test", "e1", "a forbidden word"), "408",
         "policy-violation", "modify"},
        {"a refused sender", &bob, chat("alice@chat.test", "e2", "hi"), "406", "not-acceptable",
         "modify"},
        {"an unknown receiver", &alice, chat("nobody@chat.test", "e3", "hi"), "404",
         "item-not-found", "cancel"},
    };
    for (const auto& c : cases) {
        c.sender->stream->sendElement(c.message);
        auto byId = [&](const XMPPElement& s) {
            return s.attributeOr("id") == c.message->attributeOr("id");
        };
        ASSERT_TRUE(platform::pumpUntil([&] { return c.sender->recorder->find(byId) != nullptr; }))
            << c.name;
        auto error = c.sender->recorder->find(byId);
        EXPECT_EQ(error->attributeOr("type"), "error") << c.name;
        EXPECT_EQ(error->child("error")->attributeOr("code"), c.code) << c.name;
        EXPECT_EQ(error->child("error")->attributeOr("type"), c.type) << c.name;
        EXPECT_EQ(errorCondition(*error), c.condition) << c.name;
    }
}

TEST_F(XmppSimStandardMessaging, OfflineMessagesReachAClientThatNeverAnswersOnce) {
    auto alice = login("alice@chat.test/phone", "pw-a");
    alice.stream->sendElement(chat("bob@chat.test", "c1", "while away"));
    // Bob has not logged in yet, so the message can only be stored. Waiting for the count makes
    // sure that it is there before his first login and arrives as offline delivery.
    ASSERT_TRUE(platform::pumpUntil([&] { return server->offlineCount("bob") == 1; }));
    // The loop variable hides the fixture's `login` function, which is why the call below needs
    // `this->`. Round 0 must bring the stored message, and round 1 must not bring it again.
    for (int login = 0; login < 2; ++login) {
        auto bob = this->login("bob@chat.test/pad", "pw-b");
        // A second probe message marks the end of what the login brought.
        alice.stream->sendElement(chat("bob@chat.test", "probe" + std::to_string(login), "probe"));
        ASSERT_TRUE(platform::pumpUntil([&] {
            return bob.recorder->find([](const XMPPElement& s) { return hasBody(s, "probe"); }) !=
                   nullptr;
        }));
        EXPECT_EQ(bob.recorder->find(
                      [](const XMPPElement& s) { return hasBody(s, "while away"); }) != nullptr,
                  login == 0)
            << "login " << login;
        server->dropUser("bob");
        // The next round starts only after this client has seen its connection end, so the two
        // logins of the same resource do not overlap.
        ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->ended.load(); }));
    }
    EXPECT_EQ(server->offlineCount("bob"), 0u);
    // Bob's client never sends a receipt. Cutting its connection must therefore not put messages
    // it has already been given back into storage.
    EXPECT_EQ(server->redeliveredCount(), 0u);
}

// The standard client of the benchmarks takes a backlog whole and answers every receipt request
// with the standard answer, which the server counts as the confirmation of that copy.
TEST_F(XmppSimStandardMessaging, TheProbeClientReceivesABacklogAndAnswersEveryReceiptRequest) {
    constexpr int kCount = 300;
    {
        auto alice = login("alice@chat.test/phone", "pw-a");
        for (int i = 0; i < kCount; ++i) {
            auto message = chat("bob@chat.test", "c" + std::to_string(i), "backlog " + std::to_string(i));
            message->addChild("request", kReceipts);
            alice.stream->sendElement(message);
        }
        // Waits inside the block, so alice stays connected until all 300 messages are stored. The
        // probe then finds the complete backlog when it logs in.
        ASSERT_TRUE(platform::pumpUntil([&] { return server->offlineCount("bob") == kCount; }));
    }
    XmppProbeClient bob(server->port(), server->caFile());
    ASSERT_TRUE(bob.login(server->domain(), "bob", "pw-b", "probe"));
    EXPECT_EQ(bob.receiveMessages(kCount, std::chrono::seconds(20)), static_cast<std::size_t>(kCount));
    // Polled, because the last answers may still be on their way to the server when the client has
    // counted its last message.
    EXPECT_TRUE(platform::pumpUntil([&] { return server->receipts().receiptAnswers() == kCount; }))
        << server->receipts().receiptAnswers();
}

TEST_F(XmppSimStandardMessaging, ReceiptAnswersReachTheSenderAndReusedIdsAreNewMessages) {
    auto bob = login("bob@chat.test/pad", "pw-b");
    {
        auto alice = login("alice@chat.test/phone", "pw-a");
        alice.stream->sendElement(chat("bob@chat.test", "1", "first"));
        ASSERT_TRUE(platform::pumpUntil([&] {
            return bob.recorder->find([](const XMPPElement& s) { return hasBody(s, "first"); }) !=
                   nullptr;
        }));
        // Bob's client answers with the standard receipt under the id it received.
        auto delivered =
            bob.recorder->find([](const XMPPElement& s) { return hasBody(s, "first"); });
        auto answer = stanza("message", "alice@chat.test/phone", delivered->attributeOr("id"));
        answer->addChild("received", kReceipts)->setAttribute("id", delivered->attributeOr("id"));
        bob.stream->sendElement(answer);
        // A receipt from bob has no body, unlike the server's acknowledgement. Without that
        // condition an acknowledgement with a matching id could be taken for his answer.
        auto isAnswer = [&](const XMPPElement& s) {
            auto received = s.child("received", kReceipts);
            return received && !s.child("body") &&
                   received->attributeOr("id") == delivered->attributeOr("id");
        };
        ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->find(isAnswer) != nullptr; }));
        EXPECT_EQ(alice.recorder->find(isAnswer)->attributeOr("from"), "bob@chat.test/pad");
        // The same message again in this connection is a resend: acknowledged, not delivered.
        alice.stream->sendElement(chat("bob@chat.test", "1", "first"));
        ASSERT_TRUE(
            platform::pumpUntil([&] { return server->receipts().repeatedMessages() == 1; }));
    }
    // A later connection that counts its ids from 1 again sends another message under "1".
    auto alice = login("alice@chat.test/phone", "pw-a");
    alice.stream->sendElement(chat("bob@chat.test", "1", "second"));
    ASSERT_TRUE(platform::pumpUntil([&] {
        return bob.recorder->find([](const XMPPElement& s) { return hasBody(s, "second"); }) !=
               nullptr;
    }));
    auto isAck = [](const XMPPElement& s) {
        return s.child("received", kReceipts) && s.child("body");
    };
    // This alice has a fresh recorder, so the acknowledgement found here cannot be one left over
    // from her first connection. Its `mid` must equal the id on bob's copy of "second".
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->find(isAck) != nullptr; }));
    auto ack = alice.recorder->find(isAck);
    EXPECT_EQ(ack->child("received", kReceipts)->attributeOr("mid"),
              bob.recorder->find([](const XMPPElement& s) { return hasBody(s, "second"); })
                  ->attributeOr("id"));
    // Three messages were sent under "1", but the resend of "first" was given no id of its own,
    // which leaves two.
    EXPECT_EQ(server->receipts().serverIds().size(), 2u);
    // Counting needs the whole list, so the recorder's lock is taken directly. It is held to the
    // end of the test, and a call to `find` after this point would deadlock.
    std::lock_guard lock(bob.recorder->mutex);
    EXPECT_EQ(std::count_if(bob.recorder->stanzas.begin(), bob.recorder->stanzas.end(),
                            [](const auto& s) { return hasBody(*s, "first"); }),
              1);
}

// A backlog several times the output bound reaches a client that reads, whole and in order,
// both where the login's presence brings it and where the started session does.
TEST_F(XmppSimStandard, AnOfflineBacklogOverTheOutputBoundArrivesWholeAndInOrder) {
    for (const bool messaging : {false, true}) {
        // The old server goes before its accounts are replaced, so the second mode starts with an
        // empty store and nothing left from the first.
        server.reset();
        accounts = std::make_shared<XmppSimMemoryAccounts>();
        XmppSimServer::Options options;
        options.messaging = messaging;
        options.maxQueuedBytes = 256 << 10;
        startServer(options);
        constexpr int kMessages = 48;  // 48 x 16 KiB: three times the bound
        {
            auto alice = login("alice@chat.test/phone", "pw-a");
            for (int i = 0; i < kMessages; ++i) {
                // Random text: the stream's compression must not shrink it below the bound.
                const auto noise = platform::base64Encode(platform::randomBytes(12 << 10));
                alice.stream->sendElement(
                    chat("bob@chat.test", "b" + std::to_string(i), std::to_string(i) + ":" + noise));
            }
            ASSERT_TRUE(platform::pumpUntil(
                [&] { return server->offlineCount("bob") == kMessages; }))
                << "messaging " << messaging;
        }
        auto bob = login("bob@chat.test/pad", "pw-b");
        // A request sent while the backlog is written is answered behind it, as a standard
        // server that wrote the whole backlog at once answers it.
        auto ping = stanza("iq", "chat.test", "after-backlog", "get");
        ping->addChild("ping", xmppns::kPing);
        bob.stream->sendElement(ping);
        // The bodies and "pong", in the order they came.
        auto arrivals = [&] {
            std::vector<std::string> out;
            std::lock_guard lock(bob.recorder->mutex);
            for (const auto& s : bob.recorder->stanzas) {
                if (auto body = s->childText("body"); !body.empty()) out.push_back(body.substr(0, body.find(':')));
                if (s->name() == "iq" && s->attributeOr("id") == "after-backlog") out.push_back("pong");
            }
            return out;
        };
        ASSERT_TRUE(platform::pumpUntil([&] { return arrivals().size() >= kMessages + 1; }))
            << "messaging " << messaging << ": " << arrivals().size() << " arrived";
        std::vector<std::string> expected;
        for (int i = 0; i < kMessages; ++i) expected.push_back(std::to_string(i));
        expected.push_back("pong");
        EXPECT_EQ(arrivals(), expected) << "messaging " << messaging;
        EXPECT_EQ(server->overflowedCount(), 0u) << "messaging " << messaging;
        EXPECT_EQ(server->offlineCount("bob"), 0u) << "messaging " << messaging;
        EXPECT_TRUE(bob.stream->isConnected()) << "messaging " << messaging;
    }
}

TEST_F(XmppSimStandard, AClientThatStopsReadingIsDisconnectedAtTheQueueBound) {
    XmppSimServer::Options options;
    options.maxQueuedBytes = 256 << 10;
    startServer(options);
    auto alice = login("alice@chat.test/phone", "pw-a");
    XmppProbeClient bob(server->port(), server->caFile(), 8192);
    ASSERT_TRUE(bob.secure(server->domain()));
    ASSERT_TRUE(bob.scram("bob", "pw-b", platform::base64Encode("n,,")));
    ASSERT_TRUE(bob.bind(server->domain(), "pad"));
    bob.write("<presence/>");
    ASSERT_TRUE(bob.readUntil("<presence"));  // its echo: bob is available

    // Bob reads nothing more; alice goes on sending until the server gives up on him.
    const std::string body(512 << 10, 'x');
    // The system's socket buffers take some of the data before the server's queue grows, so one
    // message may not be enough. The loop stops at the first overflow or after 64 messages, 32 MiB
    // in all; the 50 ms wait may run out, and the assertion after the loop decides.
    for (int i = 0; i < 64 && server->overflowedCount() == 0; ++i) {
        alice.stream->sendElement(chat("bob@chat.test/pad", "m" + std::to_string(i), body));
        platform::pumpUntil([&] { return server->overflowedCount() > 0; },
                            std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(platform::pumpUntil([&] { return server->overflowedCount() == 1; }));
    // Bob's session has to be gone as well as counted as overflowed. The one that remains is
    // alice's.
    ASSERT_TRUE(platform::pumpUntil([&] { return server->sessionCount() == 1; }));
    EXPECT_TRUE(alice.stream->isConnected()) << "the sender is not punished for the reader";
}

}  // namespace
