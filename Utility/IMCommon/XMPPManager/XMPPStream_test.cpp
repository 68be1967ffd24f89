/*
 * Runs the client stream end to end over loopback TCP against a simulated XMPP server that the
 * test fixture owns. A test gets its settings from the fixture, starts a stream with a recording
 * listener attached, then pumps the run loop until the expected events have been recorded.
 * Listener state is written under a mutex, because events and IQ answers can come from other
 * threads than the test's. Tests about time-outs put a virtual clock in place before the stream
 * exists and move it by hand, so waits of seconds cost no real time. The last test drives the IQ
 * tracker alone, without stream or server.
 */
#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/Core/Clock.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

using namespace std::chrono_literals;

// Keeps what the stream reports so that a test can wait for it and compare it afterwards. Counts
// and lists run on over reconnects of the same stream: a second login makes authenticated 2
// instead of starting again at 1.
class Recorder : public XMPPStreamDelegate {
public:
    void xmppStreamDidAuthenticate(StreamPtr) override {
        std::lock_guard lock(mutex);
        ++authenticated;
    }
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr message) override {
        std::lock_guard lock(mutex);
        messages.push_back(message);
    }
    void didReceivePresence(StreamPtr, XMPPElement::Ptr presence) override {
        std::lock_guard lock(mutex);
        presences.push_back(presence);
    }
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError error) override {
        std::lock_guard lock(mutex);
        // Each end is appended, not overwritten, so a test can also tell that a stream ended
        // exactly once.
        disconnects.push_back(error);
    }
    // Takes the mutex itself, and std::mutex is not recursive: don't call this while holding the
    // lock.
    std::size_t messageCount() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    std::mutex mutex;
    int authenticated = 0;
    std::vector<XMPPElement::Ptr> messages;
    std::vector<XMPPElement::Ptr> presences;
    std::vector<XMPPStreamError> disconnects;
};

// Gives each test its own accounts and server, with alice and bob as each other's contacts. A
// Client is a local of the test body, so it is destroyed before the fixture's server.
class XMPPStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        accounts->addAccount("alice", "wonder land");
        accounts->addAccount("bob", "builder");
        accounts->addContacts("alice", "bob@chat.test", "bob", "alice@chat.test");
    }

    // Creates the server on first use with the options as they are at that moment. settings() and
    // login() both end up here, so a test has to change options before calling either; a later
    // change does not reach the constructor.
    XmppSimServer& server() {
        if (!server_) server_ = std::make_unique<XmppSimServer>(accounts, options);
        return *server_;
    }

    // The host is an IP address while tlsServerName stays empty, so the certificate is checked
    // against the domain of the JID. That is why the accounts log in under chat.test.
    XMPPStreamSettings settings() {
        XMPPStreamSettings result;
        result.hostName = "127.0.0.1";
        result.hostPort = server().port();
        result.trustStoreFile = server().caFile();
        return result;
    }

    struct Client {
        std::shared_ptr<XMPPStream> stream;
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    };

    // Returns without waiting for the login, for tests that expect it to fail or that move the
    // clock meanwhile. The jid must parse, as the result is dereferenced directly.
    Client start(const std::string& jid, const std::string& password, XMPPStreamSettings config) {
        Client client;
        client.stream = XMPPStream::create(std::move(config));
        // Registered before connect(), so that not even the earliest events of the connection are
        // missed.
        client.stream->addDelegate(client.recorder, nullptr);
        client.stream->connect(*XMPPJID::parse(jid), password);
        return client;
    }

    // Waits for the first authentication of a new stream. The check is an EXPECT because ASSERT
    // needs a function returning void; after a failure the caller still gets the client and goes
    // on.
    Client login(const std::string& jid, const std::string& password) {
        auto client = start(jid, password, settings());
        EXPECT_TRUE(platform::pumpUntil([&] { return client.recorder->authenticated == 1; }));
        return client;
    }

    // Returns the first end recorded, even if the stream has reconnected and ended again since.
    // When no end came, the result has Kind::none, which makes the caller's comparison fail
    // instead of reading the front of an empty vector.
    static XMPPStreamError waitForEnd(Client& client) {
        EXPECT_TRUE(platform::pumpUntil([&] { return !client.recorder->disconnects.empty(); }));
        return client.recorder->disconnects.empty() ? XMPPStreamError{} : client.recorder->disconnects.front();
    }

    std::shared_ptr<XmppSimMemoryAccounts> accounts = std::make_shared<XmppSimMemoryAccounts>();
    XmppSimServer::Options options;
    std::unique_ptr<XmppSimServer> server_;
};

XMPPElement::Ptr chat(const std::string& to, const std::string& body) {
    auto message = XMPPElement::make("message", xmppns::kClient);
    message->setAttribute("to", to);
    message->setAttribute("type", "chat");
    message->addChild("body")->setText(body);
    return message;
}

// Binding goes out behind the last stream header instead of waiting for the features: header,
// STARTTLS, TLS, header, SCRAM (2), header [, compress, header], bind, session.
TEST_F(XMPPStreamTest, BindingRidesWithTheLastStreamHeader) {
    struct Case {
        bool compression;
        int roundTrips;
    };
    // Counting the steps listed above gives 9 waits without compression (1+1+1+1+2+1+1+1) and 11
    // with its two extra steps. Sending the bind along with the last header saves one, hence 8 and
    // 10.
    for (const Case& c : {Case{true, 10}, Case{false, 8}}) {
        SCOPED_TRACE(c.compression ? "compressed" : "uncompressed");
        auto config = settings();
        config.enableCompression = c.compression;
        auto alice = start("alice@chat.test/phone", "wonder land", config);
        ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->authenticated == 1 && alice.stream->isConnected(); }));
        EXPECT_EQ(alice.stream->isCompressed(), c.compression);
        EXPECT_EQ(alice.stream->myJID().full(), "alice@chat.test/phone");
        EXPECT_EQ(alice.stream->negotiationRoundTrips(), c.roundTrips);
        // The next pass logs in to the same account, and a second session there would end this one
        // with a conflict. Ending it and waiting for the end keeps the passes apart.
        alice.stream->disconnect();
        waitForEnd(alice);
    }
}

TEST_F(XMPPStreamTest, LogsInOverVerifiedTlsWithScramAndCompressionAndBinds) {
    auto alice = login("alice@chat.test/phone", "wonder land");
    EXPECT_TRUE(alice.stream->isConnected());
    EXPECT_TRUE(alice.stream->isSecure());
    EXPECT_TRUE(alice.stream->isCompressed());
    EXPECT_EQ(alice.stream->myJID().full(), "alice@chat.test/phone");
    EXPECT_EQ(server().sessionCount(), 1);
    EXPECT_EQ(server().compressedSessions(), std::vector<std::string>{"alice@chat.test/phone"});
    // Only a lower bound, the count of a login without compression; the exact numbers are checked
    // in the test before.
    EXPECT_GE(alice.stream->negotiationRoundTrips(), 8);

    alice.stream->disconnect();
    EXPECT_EQ(waitForEnd(alice).kind, XMPPStreamError::Kind::local);
    EXPECT_FALSE(alice.stream->isConnected());

    // The same stream logs in again from scratch.
    alice.stream->connect(*XMPPJID::parse("alice@chat.test/phone"), "wonder land");
    // The recorder is the same for both logins: login() brought the counter to 1, so 2 means that
    // the second one completed.
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->authenticated == 2; }));
    EXPECT_TRUE(alice.stream->isCompressed());
}

TEST_F(XMPPStreamTest, PlainIsUsedInsideTlsWhenItIsTheOnlyMechanism) {
    // Must come before login(), which creates the server from these options.
    options.offerScram = false;
    options.offerCompression = false;
    auto bob = login("bob@chat.test/r", "builder");
    EXPECT_TRUE(bob.stream->isConnected());
    EXPECT_FALSE(bob.stream->isCompressed());
}

TEST_F(XMPPStreamTest, RefusedLoginsEndWithTheirReason) {
    using Kind = XMPPStreamError::Kind;
    // One refused login: change edits otherwise working settings, and kind and condition are what
    // the listener must be told.
    struct Case {
        const char* name;
        std::string password;
        std::function<void(XMPPStreamSettings&)> change;
        Kind kind;
        const char* condition;
    };
    // A different authority for the same domain. The server's name still matches, so the case
    // fails on the issuer alone, apart from the case with the wrong name.
    auto otherAuthority = XmppSimCertificates::generate({"chat.test"}).writeCaFile();
    const std::vector<Case> cases = {
        {"wrong password", "nope", [](auto&) {}, Kind::authentication, "not-authorized"},
        {"untrusted authority", "wonder land", [&](auto& s) { s.trustStoreFile = otherAuthority; }, Kind::tls,
         "handshake"},
        {"certificate for another name", "wonder land", [](auto& s) { s.tlsServerName = "other.test"; }, Kind::tls,
         "handshake"},
        {"missing trust store", "wonder land", [](auto& s) { s.trustStoreFile = "/nonexistent/ca.pem"; }, Kind::tls,
         "trust-store"},
        {"nobody listening", "wonder land", [&](auto& s) { s.hostPort = 1; }, Kind::connectFailed, "refused"},
    };
    for (const auto& testCase : cases) {
        // Fresh settings for each case, so one case's change cannot leak into the next.
        auto config = settings();
        testCase.change(config);
        auto client = start("alice@chat.test/x", testCase.password, config);
        auto error = waitForEnd(client);
        EXPECT_EQ(error.kind, testCase.kind) << testCase.name << ": " << error.describe();
        EXPECT_EQ(error.condition, testCase.condition) << testCase.name << ": " << error.describe();
        EXPECT_EQ(client.recorder->authenticated, 0) << testCase.name;
    }
    std::remove(otherAuthority.c_str());
}

TEST_F(XMPPStreamTest, AServerThatStallsDuringLoginTimesOut) {
    platform::ScopedVirtualClock clock;
    // Stalled before the client starts, so that TCP connects but the negotiation gets no further.
    server().setStalled(true);
    auto config = settings();
    config.connectTimeout = 4;
    auto alice = start("alice@chat.test/phone", "wonder land", config);
    // Time may move only once the connect time-out is armed. Advancing earlier would let the 4
    // seconds start after the jump, and the steps below would no longer add up to the deadline.
    ASSERT_TRUE(platform::pumpUntil([&] { return server().connectionCount() == 1 && clock->pendingDeadlines() == 1; }));
    // 3.9 s is just short of the 4 s limit, so the stream must still be waiting; the 0.1 s below
    // reaches 4.0 and ends it.
    clock->advance(platform::seconds(3.9));
    EXPECT_TRUE(alice.recorder->disconnects.empty());
    clock->advance(platform::seconds(0.1));
    EXPECT_EQ(waitForEnd(alice).kind, XMPPStreamError::Kind::timeout);
    EXPECT_EQ(alice.recorder->authenticated, 0);
}

TEST_F(XMPPStreamTest, RoutesMessagesAndStoresThemWhileTheReceiverIsOffline) {
    auto alice = login("alice@chat.test/phone", "wonder land");
    alice.stream->sendElement(chat("bob@chat.test", "first"));
    // Bob may log in only after the server has stored the message; otherwise it could reach him
    // live, without the delay element checked below.
    ASSERT_TRUE(platform::pumpUntil([&] { return server().offlineCount("bob") == 1; }));

    auto bob = login("bob@chat.test/pad", "builder");
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->messageCount() == 1; }));
    auto stored = bob.recorder->messages[0];
    EXPECT_EQ(stored->childText("body"), "first");
    EXPECT_EQ(stored->attributeOr("from"), "alice@chat.test/phone");
    // The delay element with its stamp marks a message that was stored. The live one further down
    // must come without it.
    ASSERT_TRUE(stored->child("delay", xmppns::kDelay));
    EXPECT_FALSE(stored->child("delay", xmppns::kDelay)->attributeOr("stamp").empty());

    // Live now, and the sender is the one who logged in, whatever the stanza claims.
    auto forged = chat("bob@chat.test", "second");
    forged->setAttribute("from", "mallory@chat.test");
    alice.stream->sendElement(forged);
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->messageCount() == 2; }));
    EXPECT_EQ(bob.recorder->messages[1]->attributeOr("from"), "alice@chat.test/phone");
    EXPECT_FALSE(bob.recorder->messages[1]->child("delay", xmppns::kDelay));
    // Bob is a contact of alice, so his coming online has to show up as presence on her side. The
    // list is read directly here, hence the explicit lock.
    EXPECT_TRUE(platform::pumpUntil([&] {
        std::lock_guard lock(alice.recorder->mutex);
        return !alice.recorder->presences.empty();
    }));
}

TEST_F(XMPPStreamTest, SendElementIsSafeFromManyThreadsAndKeepsEachThreadsOrder) {
    auto alice = login("alice@chat.test/phone", "wonder land");
    auto bob = login("bob@chat.test/pad", "builder");
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The other
        // captures are references, which hold because the threads are joined before the scope
        // ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                alice.stream->sendElement(chat("bob@chat.test", std::to_string(t) + ":" + std::to_string(i)));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->messageCount() == kThreads * kEach; }));
    // next[t] is the number expected next from thread t. Threads may interleave freely, but body
    // "2:7" passes only if 2:0 to 2:6 came before it; a lost, doubled or swapped message breaks
    // the count of its thread.
    std::vector<int> next(kThreads, 0);
    for (const auto& message : bob.recorder->messages) {
        auto body = message->childText("body");
        int t = std::stoi(body.substr(0, body.find(':')));
        EXPECT_EQ(std::stoi(body.substr(body.find(':') + 1)), next[t]++);
    }
}

TEST_F(XMPPStreamTest, ServerEndingsReachTheListenerWithTheirKind) {
    using Kind = XMPPStreamError::Kind;
    // One way for the server side to end a session: act triggers it after the login, and the other
    // fields are the error the listener must receive.
    struct Case {
        const char* name;
        std::function<void(XmppSimServer&, const std::string& jid)> act;
        Kind kind;
        const char* condition;
        const char* application;
    };
    const std::vector<Case> cases = {
        {"second login of the account",
         [&](XmppSimServer&, const std::string&) {
             // Another resource of the same account is enough to push out the first session.
             // Waiting for this login inside the case makes sure that the conflict has been
             // triggered before the end is awaited.
             auto again = login("alice@chat.test/other", "wonder land");
             again.stream->disconnect();
         },
         Kind::streamError, "conflict", ""},
        {"account removed", [](XmppSimServer& s, const std::string&) { s.kickRemovedAccount("alice"); },
         Kind::streamError, "not-authorized", xmppns::kAccountRemoved},
        {"garbage", [](XmppSimServer& s, const std::string&) { s.sendGarbageToAll(); }, Kind::malformed,
         "not-well-formed", ""},
        {"dropped connection", [](XmppSimServer& s, const std::string&) { s.dropAll(); }, Kind::closed, "", ""},
    };
    for (const auto& testCase : cases) {
        auto alice = login("alice@chat.test/phone", "wonder land");
        testCase.act(server(), "alice@chat.test/phone");
        auto error = waitForEnd(alice);
        EXPECT_EQ(error.kind, testCase.kind) << testCase.name << ": " << error.describe();
        // A case with an empty condition skips this comparison, while the application condition is
        // compared in each case, so an unexpected one fails the test.
        if (*testCase.condition) {
            EXPECT_EQ(error.condition, testCase.condition) << testCase.name;
        }
        EXPECT_EQ(error.application, testCase.application) << testCase.name;
        EXPECT_FALSE(alice.stream->isConnected());
    }
}

TEST_F(XMPPStreamTest, KeepAlivePingsAndDeclaresASilentPeerDead) {
    platform::ScopedVirtualClock clock;
    auto config = settings();
    config.keepAliveInterval = 5;
    config.pingTimeout = 3;
    // Shared with the observer rather than captured by reference: the server belongs to the
    // fixture and keeps the observer after this test body has returned.
    auto keepAlivePings = std::make_shared<std::atomic<int>>(0);
    server().setStanzaObserver([keepAlivePings](const std::string&, const XMPPElement::Ptr& stanza) {
        // Counts the stream's own pings only. The test's probes are pings as well and are told
        // apart by the prefix of their id.
        if (stanza->name() == "iq" && stanza->child("ping", xmppns::kPing) &&
            stanza->attributeOr("id").rfind("probe", 0) != 0)
            ++*keepAlivePings;
    });
    auto alice = start("alice@chat.test/phone", "wonder land", config);
    // Everything the server sent before answering a request of ours has been read once the
    // answer is in: the server answers in order and the stream reads in order. Without that,
    // a late stanza would count as activity and put the ping off, and a ping's own time-out
    // (one pending deadline as well) could pass for the next keep-alive.
    int probes = 0;
    const auto roundTrip = [&] {
        // Shared with the callback because that may run after this lambda has given up waiting,
        // for instance with null when the stream ends. A null answer leaves the flag false, so the
        // round trip counts as failed.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto probe = XMPPElement::make("iq", "jabber:client");
        probe->setAttribute("type", "get");
        probe->setAttribute("id", "probe-" + std::to_string(++probes));
        probe->addChild("ping", xmppns::kPing);
        alice.stream->sendIQ(probe, [answered](XMPPElement::Ptr answer) { *answered = answer != nullptr; });
        return platform::pumpUntil([&] { return answered->load(); });
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->authenticated == 1; }));
    ASSERT_TRUE(roundTrip());
    ASSERT_EQ(clock->pendingDeadlines(), 1u);  // the keep-alive

    // An answered ping keeps the stream and arms the next one.
    clock->advance(platform::seconds(5));
    // With the 5 s interval over, the ping must have reached the server before the next probe goes
    // out, so that the probe's answer comes behind the ping's.
    ASSERT_TRUE(platform::pumpUntil([&] { return *keepAlivePings == 1; }));
    ASSERT_TRUE(roundTrip());
    // One deadline means that the ping's time-out was dropped and only the next keep-alive is
    // armed.
    EXPECT_EQ(clock->pendingDeadlines(), 1u);
    // The clock goes from 5 to 8 s. A ping time-out left armed would end the stream at 8, while
    // the next keep-alive is not due before 10, so staying connected shows that the answer was
    // taken into account.
    clock->advance(platform::seconds(3));
    EXPECT_TRUE(alice.stream->isConnected());

    // A silent one ends it once the ping time-out passes.
    server().setStalled(true);
    // Moves in steps of a second because the ping's time-out starts to run only after the
    // keep-alive has fired. A single jump could pass the first deadline before the second exists.
    ASSERT_TRUE(platform::pumpUntil([&] {
        clock->advance(platform::seconds(1));
        return !alice.recorder->disconnects.empty();
    }));
    EXPECT_EQ(alice.recorder->disconnects[0].kind, XMPPStreamError::Kind::deadPeer);
}

// Whitespace between stanzas is no sign of life: a peer that trickles nothing else, every second,
// still meets the keep-alive ping and its time-out.
TEST_F(XMPPStreamTest, APeerTricklingOnlyWhitespaceIsDeclaredDead) {
    platform::ScopedVirtualClock clock;
    auto config = settings();
    config.keepAliveInterval = 5;
    config.pingTimeout = 3;
    auto alice = start("alice@chat.test/phone", "wonder land", config);
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.recorder->authenticated == 1; }));
    server().setStalled(true);  // the keep-alive ping goes unanswered

    int seconds = 0;
    bool ended = platform::pumpUntil([&] {
        // Taken before sending, so that the wait below can tell when the whitespace has been read.
        auto before = alice.stream->receivedBytes();
        if (server().sendRawToUser("alice", "\n ") == 1) {
            // Read before the clock moves on, so the whitespace is seen at the second it came.
            platform::pumpUntil([&] { return alice.stream->receivedBytes() > before || !alice.stream->isConnected(); });
        }
        clock->advance(platform::seconds(1));
        ++seconds;
        // Locked only after the inner pumpUntil: a handler that runs while pumping needs this
        // mutex too.
        std::lock_guard lock(alice.recorder->mutex);
        // Gives up after 31 seconds of virtual time. The loop then counts as ended, and the size
        // check below fails with a message saying how long the stream stayed up.
        return !alice.recorder->disconnects.empty() || seconds > 30;
    });
    ASSERT_TRUE(ended);
    std::lock_guard lock(alice.recorder->mutex);
    ASSERT_EQ(alice.recorder->disconnects.size(), 1u) << "still up after " << seconds << " s of whitespace";
    EXPECT_EQ(alice.recorder->disconnects[0].kind, XMPPStreamError::Kind::deadPeer);
    // At most 10 seconds: ping after 5, time-out 3 later, 2 spare. If whitespace counted as
    // activity, each tick would put the ping off again and the loop would run to its limit.
    EXPECT_LE(seconds, 5 + 3 + 2);  // the keep-alive interval and the ping time-out, with a tick of slack
}

// Counts messages and checks that each arrives on the module's own queue. The counter is atomic
// because that queue writes it while the test reads it.
class MessageCounter : public XMPPModule {
public:
    using XMPPModule::XMPPModule;
    void didReceiveMessage(StreamPtr, XMPPElement::Ptr) override {
        EXPECT_EQ(platform::DispatchQueue::current(), moduleQueue());
        ++count;
    }
    std::atomic<int> count{0};
};

TEST_F(XMPPStreamTest, ModulesListenOnTheirQueueWhileActivated) {
    auto alice = login("alice@chat.test/phone", "wonder land");
    auto bob = login("bob@chat.test/pad", "builder");
    auto module = std::make_shared<MessageCounter>(platform::DispatchQueue::create("module"));
    EXPECT_TRUE(module->activate(bob.stream));
    EXPECT_FALSE(module->activate(alice.stream));  // one stream at a time
    EXPECT_EQ(bob.stream->moduleCount(), 1u);

    alice.stream->sendElement(chat("bob@chat.test", "one"));
    ASSERT_TRUE(platform::pumpUntil([&] { return module->count == 1; }));
    module->deactivate();
    EXPECT_EQ(bob.stream->moduleCount(), 0u);
    alice.stream->sendElement(chat("bob@chat.test", "two"));
    // That something did not arrive cannot be waited for. Bob's ordinary listener receiving "two"
    // shows that the stream delivered it, so a module count still at 1 means that the module was
    // left out.
    ASSERT_TRUE(platform::pumpUntil([&] { return bob.recorder->messageCount() == 2; }));
    EXPECT_EQ(module->count, 1);
}

// What a listener is handed, one entry per hand-over: the bodies of a message batch, or
// "presence" for the script's presence.
class HandOverRecorder : public XMPPStreamDelegate {
public:
    // Overriding the batch form replaces the default that calls didReceiveMessage for each
    // message, so the batch borders stay visible. The bodies are collected before the lock is
    // taken, which keeps it short.
    void didReceiveMessages(StreamPtr, const std::vector<XMPPElement::Ptr>& messages) override {
        std::vector<std::string> bodies;
        for (const auto& message : messages) bodies.push_back(message->childText("body"));
        std::lock_guard lock(mutex);
        handOvers.push_back(bodies);
    }
    void didReceivePresence(StreamPtr, XMPPElement::Ptr presence) override {
        if (presence->attributeOr("from") != "bob@chat.test/script") return;  // the contacts' at login
        std::lock_guard lock(mutex);
        handOvers.push_back({"presence"});
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return handOvers.size();
    }
    std::mutex mutex;
    std::vector<std::vector<std::string>> handOvers;
};

// A listener whose queue is busy finds what the stream read meanwhile in one hand-over per run
// of messages; a presence between them keeps its place.
TEST_F(XMPPStreamTest, MessagesReadWhileTheListenerIsBusyComeInOneHandOverInOrder) {
    auto alice = login("alice@chat.test/phone", "wonder land");
    // The only listener: another one taking a batch first would close it early.
    alice.stream->removeDelegate(alice.recorder.get());
    auto queue = platform::DispatchQueue::create("busy listener");
    auto recorder = std::make_shared<HandOverRecorder>();
    alice.stream->addDelegate(recorder, queue);
    platform::DispatchSemaphore gate(0);
    // Occupies the queue until the gate is signalled, so hand-overs meant for the listener pile up
    // behind this block.
    queue->async([&gate] { gate.wait(); });

    const std::string script =
        "<message type='chat'><body>1</body></message><message type='chat'><body>2</body></message>"
        "<presence from='bob@chat.test/script'/>"
        "<message type='chat'><body>3</body></message><message type='chat'><body>4</body></message>"
        "<message type='chat'><body>5</body></message>";
    const auto before = alice.stream->receivedBytes();
    ASSERT_EQ(server().sendRawToUser("alice", script), 1);
    // Bytes are counted once their events are queued, so reaching this total means that the whole
    // script waits behind the gate. The result is asserted only after the signal: returning here
    // would leave the block waiting on a semaphore that has gone out of scope.
    const bool read = platform::pumpUntil([&] { return alice.stream->receivedBytes() >= before + script.size(); });
    gate.signal();
    ASSERT_TRUE(read);
    ASSERT_TRUE(platform::pumpUntil([&] { return recorder->count() >= 3; }));
    // Lets the queue finish what it already holds, so that a surplus hand-over is recorded and
    // spoils the comparison below instead of slipping in after it.
    queue->sync([] {});
    using Bodies = std::vector<std::string>;
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->handOvers, (std::vector<Bodies>{{"1", "2"}, {"presence"}, {"3", "4", "5"}}));
    alice.stream->removeDelegate(recorder.get());
}

// Claims requests by namespace but sends no answer. The check touches no member, which suits a
// call made on the stream's I/O thread.
class ClaimingModule : public XMPPModule {
public:
    using XMPPModule::XMPPModule;
    bool handlesIQ(const XMPPElement::Ptr& iq) const override { return iq->child("query", "urn:example:claimed") != nullptr; }
};

TEST_F(XMPPStreamTest, UnhandledIQRequestsAreAnsweredServiceUnavailable) {
    auto alice = login("alice@chat.test/phone", "wonder land");
    auto module = std::make_shared<ClaimingModule>();
    ASSERT_TRUE(module->activate(alice.stream));
    struct Seen {
        std::mutex mutex;
        std::vector<XMPPElement::Ptr> answers;
    };
    auto seen = std::make_shared<Seen>();  // outlives the test body if an assertion ends it early
    server().setStanzaObserver([seen](const std::string&, const XMPPElement::Ptr& stanza) {
        // Keeps just the IQs that carry an id from the script, since the client's answers repeat
        // the id of the request. Other traffic of the session is passed over.
        if (stanza->name() != "iq" || stanza->attributeOr("id").rfind("sim-", 0) != 0) return;
        std::lock_guard lock(seen->mutex);
        seen->answers.push_back(stanza);
    });
    // Requests nobody handles, a claimed one, and a result and an error nobody asked for; the
    // last request marks the end, as the client answers in order.
    const char* script =
        "<iq type='get' id='sim-get' from='chat.test'><query xmlns='urn:example:unknown'/></iq>"
        "<iq type='set' id='sim-set' from='bob@chat.test/pad'><query xmlns='urn:example:unknown'/></iq>"
        "<iq type='get' id='sim-claimed'><query xmlns='urn:example:claimed'/></iq>"
        "<iq type='result' id='sim-result'/>"
        "<iq type='error' id='sim-error'><error type='cancel'><item-not-found "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"
        "<iq type='get' id='sim-last'><unknown xmlns='urn:example:unknown'/></iq>";
    ASSERT_EQ(server().sendRawToUser("alice", script), 1);
    ASSERT_TRUE(platform::pumpUntil([&] {
        std::lock_guard lock(seen->mutex);
        return !seen->answers.empty() && seen->answers.back()->attributeOr("id") == "sim-last";
    }));
    // The reads below take no lock, so they count on the observer being gone.
    server().setStanzaObserver(nullptr);
    const auto& answers = seen->answers;

    std::vector<std::string> ids;
    for (const auto& answer : answers) {
        ids.push_back(answer->attributeOr("id"));
        EXPECT_EQ(answer->attributeOr("type"), "error");
        auto error = answer->child("error");
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->attributeOr("type"), "cancel");
        EXPECT_NE(error->child("service-unavailable", xmppns::kStanzaErrors), nullptr);
    }
    // Three of six: the claimed request is left to its module, and results and errors must never
    // be answered, or two peers could go on replying to each other. A wrong answer to one of them
    // would stand before sim-last, as answers keep the order of the requests.
    EXPECT_EQ(ids, (std::vector<std::string>{"sim-get", "sim-set", "sim-last"}));
    // Index 1 is sim-set, the request that came from bob's full JID: the answer must go back to
    // whoever asked.
    EXPECT_EQ(answers[1]->attributeOr("to"), "bob@chat.test/pad");
    EXPECT_TRUE(alice.stream->isConnected());
    module->deactivate();
}

TEST_F(XMPPStreamTest, SendIQDeliversTheAnswerOrNullWhenTheStreamEnds) {
    auto alice = login("alice@chat.test/phone", "wonder land");
    std::mutex mutex;
    std::vector<XMPPElement::Ptr> answers;
    // Runs on the stream's I/O thread, hence the lock around a vector that the test thread polls.
    auto collect = [&](XMPPElement::Ptr answer) {
        std::lock_guard lock(mutex);
        answers.push_back(answer);
    };
    auto rosterGet = XMPPElement::make("iq", xmppns::kClient);
    rosterGet->setAttribute("type", "get");
    rosterGet->addChild("query", xmppns::kRoster);
    // Sent without an id, unlike the probes of the keep-alive test; the answer must find its
    // callback all the same.
    alice.stream->sendIQ(rosterGet, collect);
    ASSERT_TRUE(platform::pumpUntil([&] {
        std::lock_guard lock(mutex);
        return answers.size() == 1;
    }));
    ASSERT_TRUE(answers[0]);
    auto item = answers[0]->child("query", xmppns::kRoster)->child("item");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->attributeOr("jid"), "bob@chat.test");

    // Stalled first, so the ping cannot be answered before the connection drops. The null then
    // comes from the end of the stream, well before the default request time-out of 30 s.
    server().setStalled(true);
    auto ping = XMPPElement::make("iq", xmppns::kClient);
    ping->setAttribute("type", "get");
    ping->addChild("ping", xmppns::kPing);
    alice.stream->sendIQ(ping, collect);
    server().dropAll();
    ASSERT_TRUE(platform::pumpUntil([&] {
        std::lock_guard lock(mutex);
        return answers.size() == 2;
    }));
    EXPECT_FALSE(answers[1]);
}

TEST_F(XMPPStreamTest, AStreamReleasedInsideItsOwnHandlerHasItsThreadJoined) {
    auto alice = login("alice@chat.test/phone", "wonder land");
    // Events on their way to the listener hold the stream too: none may be left.
    alice.stream->removeDelegate(alice.recorder.get());
    // One reference left means that the test holds the only one. Any other would keep the stream
    // alive past the reset in the handler and move its destruction elsewhere.
    ASSERT_TRUE(platform::pumpUntil([&] { return alice.stream.use_count() == 1; }));
    XMPPStream::joinReleasedIOThreads();  // none of this test's yet
    auto rosterGet = XMPPElement::make("iq", xmppns::kClient);
    rosterGet->setAttribute("type", "get");
    rosterGet->addChild("query", xmppns::kRoster);
    // The answer's handler holds the last reference: the stream goes on its own I/O thread.
    std::atomic<bool> answered{false};
    // The call goes through a plain pointer because building the callback empties alice.stream.
    auto* stream = alice.stream.get();
    // The init-capture moves the reference into the callback, and mutable is needed to reset it
    // there. The flag is set after the reset, so once it reads true the reference has been given
    // up.
    stream->sendIQ(rosterGet, [last = std::exchange(alice.stream, nullptr), &answered](XMPPElement::Ptr) mutable {
        last.reset();
        answered = true;
    });
    ASSERT_TRUE(platform::pumpUntil([&] { return answered.load(); }));
    std::size_t joined = 0;
    // A call may find nothing to join yet, so the results are added up until one does. Threads
    // released earlier were joined above, which is why the sum must be exactly 1.
    EXPECT_TRUE(platform::pumpUntil([&] {
        joined += XMPPStream::joinReleasedIOThreads();
        return joined > 0;
    }));
    EXPECT_EQ(joined, 1u);
}

TEST(XMPPIDTracker, AnswersTimesOutAndClears) {
    platform::ScopedVirtualClock clock;
    auto tracker = XMPPIDTracker::create();
    std::vector<std::string> outcome;
    // Builds a callback that notes its tag with "+" for an answer and "-" for null. The tag is
    // captured by value because the parameter is gone by the time the callback runs.
    auto record = [&](const char* tag) {
        return [&, tag](XMPPElement::Ptr answer) { outcome.push_back(std::string(tag) + (answer ? "+" : "-")); };
    };
    // Three ways to finish: a is answered before its 10 s are over, b runs out at 2 s, and c with
    // 0 has no time-out of its own, so it waits until removeAll() gives it null. In sendIQ, by
    // contrast, 0 stands for the default from the settings.
    tracker->add("a", record("a"), 10);
    tracker->add("b", record("b"), 2);
    tracker->add("c", record("c"), 0);
    auto answer = XMPPElement::make("iq");
    answer->setAttribute("id", "a");
    EXPECT_TRUE(tracker->invokeForElement(answer));
    EXPECT_FALSE(tracker->invokeForElement(answer));  // once only
    clock->advance(platform::seconds(2));
    tracker->removeAll();
    // The order matters as well: "c-" behind "b-" shows that c was still waiting when b timed out.
    // The single "a+" shows that the second answer and removeAll() did not call a again.
    EXPECT_EQ(outcome, (std::vector<std::string>{"a+", "b-", "c-"}));
    EXPECT_EQ(tracker->count(), 0u);
}

}  // namespace
