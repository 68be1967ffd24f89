// The send pipeline: acknowledgements, time-outs, disconnects and reconnects during the waits,
// late errors, error stanzas, parking, commands, forwarding and the log-off clean-up.
#include "ChatService/QKChatManagerChat/QKChatManagerChatTestSupport.h"

#include "ChatService/Messages/QKMessageFiles.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Platform/Core/FileSystem.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"

namespace qkchattest {
namespace {

using std::chrono::seconds;

// A typical test plays the server and the stream around a sender that runs on another thread: it
// starts the send, waits until that sender is blocked, then acknowledges, fails, disconnects or
// moves the test clock. Waiting for the blocked sender comes first, because an acknowledgement
// that no send waits for takes the late path, which changes only messages that already ended
// failed.
class SendTest : public ChatTest {
public:
    // A message this account sent and the server took, in the database only.
    bool storeDeliveredMessage(const std::string& id, const std::string& to, std::int64_t messageType) {
        // The sender must be the login account, since errors leave other users' messages alone.
        // Inserting with false creates no conversation in memory.
        auto message = textMessage(to, messageType);
        message->setMessageId(id);
        message->setFrom(kAccount);
        message->setDeliveryState(QKMessageDeliveryStateDelivered);
        return conversations_->insertMessageToDB(message, false);
    }
};

TEST_F(SendTest, AcknowledgedMessageTakesTheServerIdEverywhere) {
    auto message = textMessage("Peer_Bob");
    auto prepared = chat_->asyncSendMessage(message, nullptr);
    // Preparation works on the caller's own object and on the caller's thread, so the id,
    // addresses and state can be checked straight after the call, without waiting.
    ASSERT_EQ(prepared, message);
    // The id is copied because the acknowledgement replaces it in the message; the later checks
    // that the old id is gone from pool and database need the copy.
    const std::string localId = message->messageId();
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivering);
    EXPECT_EQ(message->from(), kAccount);
    EXPECT_EQ(message->to(), "peer_bob");
    EXPECT_EQ(message->conversationChatter(), "peer_bob");
    EXPECT_TRUE(message->isRead());

    ASSERT_TRUE(senderWaitsAfter(1));
    EXPECT_EQ(transport_->sent()[0].chatId, localId);
    acknowledge(localId, "srv-1");

    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    EXPECT_EQ(did->code, 0);
    EXPECT_EQ(did->message, message);
    EXPECT_EQ(message->messageId(), "srv-1");
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
    EXPECT_EQ(QKMessagePool::messageWithMessageId("srv-1"), message);
    EXPECT_EQ(QKMessagePool::messageWithMessageId(localId), nullptr);
    ASSERT_TRUE(stored("srv-1"));
    EXPECT_EQ(stored("srv-1")->deliveryState, QKMessageDeliveryStateDelivered);
    EXPECT_FALSE(stored(localId));
    // The entry in the waiting table is already gone when didSendMessage reaches the listener.
    EXPECT_EQ(chat_->waitingSendCount(), 0u);
    // The new conversation was announced, then the send began and ended.
    auto names = listener_->names();
    EXPECT_NE(std::find(names.begin(), names.end(), "list"), names.end());
    // A missing "will" would give end(), which does not lie before "did", so this also proves that
    // the event was fired.
    EXPECT_LT(std::find(names.begin(), names.end(), "will"), std::find(names.begin(), names.end(), "did"));
    // Only a send that ends failed takes its id back from the transport; after an acknowledgement
    // nothing is removed this way.
    EXPECT_TRUE(transport_->removed().empty());
}

TEST_F(SendTest, BlockingSendReturnsTheOutcome) {
    auto message = textMessage("peer_bob");
    QKErrorPtr error;
    // The sending thread writes error before it sets done, and this thread reads error only after
    // seeing done, so the atomic flag also orders the access to the plain pointer.
    std::atomic<bool> done{false};
    // The blocking form waits on the thread that calls it. It needs a thread of its own, because
    // the test thread has to deliver the acknowledgement.
    platform::DispatchQueue::global()->async([&] {
        chat_->sendMessage(message, nullptr, &error);
        done = true;
    });
    ASSERT_TRUE(senderWaitsAfter(1));
    acknowledge(transport_->sent()[0].chatId, "srv-2");
    ASSERT_TRUE(platform::pumpUntil([&] { return done.load(); }));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(message->messageId(), "srv-2");
    // The blocking form fires no listener event of the send.
    listener_->drain();
    auto names = listener_->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "did"), 0);
}

// How the waits end, and what the message looks like afterwards.
struct WaitCase {
    const char* name;
    // Runs while the sender is in its first wait. It gets the local id, which is the one the
    // server's acknowledgement names.
    std::function<void(SendTest&, const std::string& chatId)> during;
    // 1 when only the first attempt was made, 2 when a reconnect started the second.
    std::size_t stanzasSent;
    int code;  // 0: delivered
};

TEST_F(SendTest, WaitOutcomes) {
    const std::vector<WaitCase> cases = {
        {"ack timed out",
         [](SendTest& t, const std::string&) { t.clock_->advance(kAck); }, 1, QKErrorServerTimeout},
        {"disconnect during the first wait keeps waiting",
         [](SendTest& t, const std::string& id) {
             // A disconnect leaves a send in kFirstAttempt alone, so the sender stays blocked and
             // can still be acknowledged or try again after a reconnect.
             t.onChatQueue([&] { t.chat_->handleDisconnect(qkLibraryKey()); });
             ASSERT_TRUE(t.senderWaitsAfter(1));
             // One second short of the whole wait: the sender must still be blocked here, which
             // shows that the disconnect neither ended nor shortened the wait.
             t.clock_->advance(kAck - seconds(1));
             ASSERT_TRUE(t.senderWaitsAfter(1));
             t.acknowledge(id, "srv-a");
         },
         1, 0},
        {"reconnect during the first wait: second attempt, same id, acknowledged",
         [](SendTest& t, const std::string& id) {
             // The reconnect pass moves the send from kFirstAttempt to kSecondAttempt and wakes
             // it; the sender sends the same id again and waits anew, so two stanzas are recorded.
             t.onChatQueue([&] { t.chat_->resendMessagesIfNecessary(qkLibraryKey()); });
             ASSERT_TRUE(t.senderWaitsAfter(2));
             t.acknowledge(id, "srv-b");
         },
         2, 0},
        {"disconnect during the second wait ends it at once",
         [](SendTest& t, const std::string&) {
             t.onChatQueue([&] { t.chat_->resendMessagesIfNecessary(qkLibraryKey()); });
             ASSERT_TRUE(t.senderWaitsAfter(2));
             // In the second attempt a disconnect does end the wait. The clock never moves in this
             // case, yet the code is the same as for a time-out.
             t.onChatQueue([&] { t.chat_->handleDisconnect(qkLibraryKey()); });
         },
         2, QKErrorServerTimeout},
        {"a second reconnect does not end the second wait",
         [](SendTest& t, const std::string& id) {
             t.onChatQueue([&] { t.chat_->resendMessagesIfNecessary(qkLibraryKey()); });
             ASSERT_TRUE(t.senderWaitsAfter(2));
             // The pass picks first attempts only, so this send, already in its second, is not
             // woken and the count stays at two stanzas.
             t.onChatQueue([&] { t.chat_->resendMessagesIfNecessary(qkLibraryKey()); });
             ASSERT_TRUE(t.senderWaitsAfter(2));
             t.acknowledge(id, "srv-c");
         },
         2, 0},
        {"second wait timed out",
         [](SendTest& t, const std::string&) {
             t.onChatQueue([&] { t.chat_->resendMessagesIfNecessary(qkLibraryKey()); });
             ASSERT_TRUE(t.senderWaitsAfter(2));
             // The clock has not moved before this, so the step covers the second wait in full.
             // There is no third attempt after it.
             t.clock_->advance(kAck);
         },
         2, QKErrorServerTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty transport, listener and database. The framework has already run
        // SetUp for the first case and will run TearDown after the last, so this order keeps the
        // calls paired.
        TearDown();
        SetUp();
        auto message = textMessage("peer_bob");
        chat_->asyncSendMessage(message, nullptr);
        ASSERT_TRUE(senderWaitsAfter(1));
        const std::string localId = message->messageId();
        // An ASSERT that fails inside the function leaves only that function; the loop still goes
        // on to the checks below.
        c.during(*this, localId);
        auto did = listener_->waitFor("did");
        ASSERT_TRUE(did);
        EXPECT_EQ(did->code, c.code);
        auto sent = transport_->sent();
        ASSERT_EQ(sent.size(), c.stanzasSent);
        for (const auto& record : sent) EXPECT_EQ(record.chatId, localId);
        if (c.code == 0) {
            EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
            // The server ids differ from case to case, so it is enough that the local one was
            // replaced.
            EXPECT_NE(message->messageId(), localId);
        } else {
            EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateFailure);
            EXPECT_EQ(message->messageId(), localId);
            ASSERT_TRUE(stored(localId));
            EXPECT_EQ(stored(localId)->deliveryState, QKMessageDeliveryStateFailure);
            // A failed send is taken back from the transport exactly once, even when it made two
            // attempts under the id.
            EXPECT_EQ(transport_->removed(), std::vector<std::string>{localId});
        }
    }
}

TEST_F(SendTest, AnAcknowledgementAfterTheTimeOutTurnsTheMessageDelivered) {
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    const std::string localId = message->messageId();
    clock_->advance(kAck);
    // The failure has to be complete before the acknowledgement comes; otherwise the
    // acknowledgement would simply end the wait and the late path would not be tested.
    ASSERT_TRUE(listener_->waitFor("did"));
    ASSERT_EQ(message->deliveryState(), QKMessageDeliveryStateFailure);
    acknowledge(localId, "srv-late");
    EXPECT_EQ(message->messageId(), "srv-late");
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
    ASSERT_TRUE(stored("srv-late"));
    EXPECT_EQ(stored("srv-late")->deliveryState, QKMessageDeliveryStateDelivered);
}

// An error can overtake the acknowledgement. It is then kept under the server's id until a message
// takes that id. The stanza's "srv-9_late" counts as "srv-9", since the part from the underscore
// on is not used for the match.
TEST_F(SendTest, LateErrorForTheServerIdFailsTheAcknowledgedMessage) {
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    // The error names the server's id, which no message has yet.
    errorStanza("srv-9_late", 408);
    listener_->drain();
    // The sender wakes as acknowledged, takes "srv-9" and finds the kept error, so the message
    // ends with the server's id and yet failed, with the code that 408 maps to.
    acknowledge(message->messageId(), "srv-9");
    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    EXPECT_EQ(did->code, QKErrorMessageContainSensitiveWords);
    EXPECT_EQ(message->messageId(), "srv-9");
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateFailure);
    EXPECT_EQ(stored("srv-9")->deliveryState, QKMessageDeliveryStateFailure);
    auto names = listener_->names();
    // The error is told once, as the outcome in didSendMessage, and not a second time as a
    // separate failure event.
    EXPECT_EQ(std::count(names.begin(), names.end(), "failed"), 0);
}

TEST_F(SendTest, ErrorStanzaCodesAndWhoseMessageItChanges) {
    struct Case {
        int stanzaCode;
        // The library's code expected in the failure event; 0 means no event and an unchanged
        // message.
        int code;
        // Whether the login account sent the message; if not, peer_bob sent it to the account.
        bool own;
        // Added to the id in the stanza only. The second row stores "m2" and reports "m2_x", which
        // must still find "m2".
        std::string idSuffix;
    };
    const std::vector<Case> cases = {
        {408, QKErrorMessageContainSensitiveWords, true, ""},
        {406, QKErrorInsufficientPrivilege, true, "_x"},
        {404, QKErrorNotFound, true, ""},
        {503, QKErrorFailure_Compression, true, ""},
        // An error about a message another user sent leaves it alone.
        {408, 0, false, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stanzaCode);
        // The rows share one listener and one database, so each needs an id of its own to find its
        // event and its stored message.
        const std::string id = "m" + std::to_string(++n);
        auto message = textMessage(c.own ? "peer_bob" : kAccount);
        message->setMessageId(id);
        message->setFrom(c.own ? kAccount : "peer_bob");
        message->setDeliveryState(QKMessageDeliveryStateDelivered);
        ASSERT_TRUE(conversations_->insertMessageToDB(message, false));
        QKMessagePool::clearPool();  // found through the database
        errorStanza(id + c.idSuffix, c.stanzaCode);
        // Draining first makes a missing event meaningful: one still on its way would otherwise
        // pass as none.
        listener_->drain();
        auto pooled = QKMessagePool::messageWithMessageId(id);
        ASSERT_TRUE(pooled);
        auto events = listener_->events();
        auto found = std::find_if(events.begin(), events.end(),
                                  [&](const ChatEvent& e) { return e.name == "failed" && e.messageId == id; });
        if (c.code == 0) {
            EXPECT_EQ(found, events.end());
            EXPECT_EQ(pooled->deliveryState(), QKMessageDeliveryStateDelivered);
            EXPECT_EQ(stored(id)->deliveryState, QKMessageDeliveryStateDelivered);
        } else {
            ASSERT_NE(found, events.end());
            EXPECT_EQ(found->code, c.code);
            EXPECT_EQ(found->chatter, "peer_bob");
            EXPECT_EQ(pooled->deliveryState(), QKMessageDeliveryStateFailure);
            EXPECT_EQ(stored(id)->deliveryState, QKMessageDeliveryStateFailure);
        }
    }
}

TEST_F(SendTest, AnErrorCountsOnlyFromTheServerOrTheRecipient) {
    struct Case {
        const char* from;
        bool fails;
    };
    // The first two rows are the server itself, with no sender or its bare domain. The next two
    // are the recipient, once with a resource and once with capitals. The rest have a wrong user
    // or a wrong domain; the right name under the conference domain does not count for a
    // one-to-one message.
    const std::vector<Case> cases = {
        {"", true},
        {"chat.test", true},
        {"peer_bob@chat.test/phone", true},
        {"Peer_Bob@chat.test", true},
        {"eve@chat.test", false},
        {"peer_bob@elsewhere.example", false},
        {"peer_bob@conference.chat.test", false},
        {"evil.example", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const std::string id = "e" + std::to_string(++n);
        ASSERT_TRUE(storeDeliveredMessage(id, "peer_bob", QKMessageTypeChat));
        errorStanza(id, 406, c.from);
        EXPECT_EQ(stored(id)->deliveryState,
                  c.fails ? QKMessageDeliveryStateFailure : QKMessageDeliveryStateDelivered);
    }

    // A group message fails only through its room (or the server).
    ASSERT_TRUE(storeDeliveredMessage("g1", "group_1", QKMessageTypeGroupChat));
    errorStanza("g1", 406, "group_1@chat.test");
    EXPECT_EQ(stored("g1")->deliveryState, QKMessageDeliveryStateDelivered);
    // The converter builds the room's address from the group id. The same name under the plain
    // user domain, tried just before, is somebody else and left the message delivered.
    errorStanza("g1", 406, QKUsernameConverter().groupId2Key("group_1"));
    EXPECT_EQ(stored("g1")->deliveryState, QKMessageDeliveryStateFailure);
}

// Shows the limit on kept errors from both sides: the first half pushes an error out, the second
// leaves one in.
TEST_F(SendTest, ErrorsAboutUnknownIdsAreKeptOnlyForTheMostRecent) {
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    errorStanza("srv-first", 408);
    // Together with "srv-first" this makes 101 unmatched errors. Only the newest 64 stay,
    // "nobody-36" to "nobody-99", so "srv-first" is gone before its message takes that id.
    for (int i = 0; i < 100; ++i) errorStanza("nobody-" + std::to_string(i), 408);
    acknowledge(message->messageId(), "srv-first");
    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    EXPECT_EQ(did->code, 0) << "the oldest unmatched error was dropped";
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);

    // A recent one still reaches its message.
    auto second = textMessage("peer_bob");
    chat_->asyncSendMessage(second, nullptr);
    // The transport counts stanzas over the whole test, so the second message's first stanza is
    // number 2.
    ASSERT_TRUE(senderWaitsAfter(2));
    errorStanza("srv-second", 408);
    // Only 10 newer errors follow "srv-second", well inside the limit of 64, so it is still there
    // when the acknowledgement names the id.
    for (int i = 0; i < 10; ++i) errorStanza("nobody-more-" + std::to_string(i), 408);
    acknowledge(second->messageId(), "srv-second");
    // The first send has already recorded a "did", so the second message's state is polled instead
    // of waiting for that event name.
    ASSERT_TRUE(platform::pumpUntil([&] { return second->deliveryState() == QKMessageDeliveryStateFailure; }));
}

TEST_F(SendTest, ParkedWhileDisconnected) {
    struct Case {
        const char* name;
        // Whether the stream is up again before the sender is released. A release alone does not
        // send anything: the woken sender looks at the connection first.
        bool connectFirst;
        std::function<void(SendTest&)> release;
        int code;
    };
    const std::vector<Case> cases = {
        {"released by a login", true,
         [](SendTest& t) {
             // The null error stands for a login that succeeded.
             t.chatManager_->delegates().invoke(&QKChatManagerLoginDelegate::didLoginWithInfo, platform::Json(),
                                                QKErrorPtr());
         },
         0},
        {"released by an automatic reconnect", true,
         [](SendTest& t) {
             t.chatManager_->delegates().invoke(&QKChatManagerLoginDelegate::didAutoReconnectFinishedWithError,
                                                QKErrorPtr());
         },
         0},
        {"released by the network going away, still down", false,
         [](SendTest& t) {
             t.chatManager_->delegates().invoke(&QKChatManagerUtilDelegate::didConnectionStateChanged,
                                                QKConnectionDisconnected);
         },
         QKErrorServerNotReachable},
        {"not released: still down after the parking", false,
         [](SendTest& t) { t.clock_->advance(kParking); }, QKErrorServerNotReachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The stream has to be down before the send starts, or the sender would go straight to its
        // first attempt instead of parking.
        transport_->setConnected(false);
        auto message = textMessage("peer_bob");
        chat_->asyncSendMessage(message, nullptr);
        ASSERT_TRUE(senderParked());
        // The connection comes back before the release, because a sender that wakes while the
        // stream is down gives up with QKErrorServerNotReachable.
        if (c.connectFirst) transport_->setConnected(true);
        c.release(*this);
        if (c.code == 0) {
            ASSERT_TRUE(senderWaitsAfter(1));
            acknowledge(message->messageId(), "srv-p");
        }
        auto did = listener_->waitFor("did");
        ASSERT_TRUE(did);
        EXPECT_EQ(did->code, c.code);
        // However the parking ended, by release or by time-out, the sender has left the buffer.
        EXPECT_EQ(chat_->sendBuffer(qkLibraryKey()).parkedCount(), 0u);
        EXPECT_EQ(message->deliveryState(),
                  c.code == 0 ? QKMessageDeliveryStateDelivered : QKMessageDeliveryStateFailure);
        EXPECT_EQ(stored(message->messageId())->deliveryState, message->deliveryState());
    }
}

// A sender parks while the account is logged in or on its way in, since the stream may come back.
// When logging off or logged out, the send fails at once.
TEST_F(SendTest, OnlyALoginParksTheSender) {
    struct Case {
        QKLoginState state;
        bool parks;
    };
    for (const auto& c : std::vector<Case>{{QKLoginStateLoggedIn, true},
                                           {QKLoginStateFetchingToken, true},
                                           {QKLoginStateBindingDevice, true},
                                           {QKLoginStateLoggingOff, false},
                                           {QKLoginStateNotLoggedIn, false}}) {
        SCOPED_TRACE(c.state);
        TearDown();
        SetUp();
        chatManager_->setLoginState(c.state, qkLibraryKey());
        transport_->setConnected(false);
        auto message = textMessage("peer_bob");
        chat_->asyncSendMessage(message, nullptr);
        if (c.parks) {
            ASSERT_TRUE(senderParked());
            // Only the parked senders need the clock. In the other two states the clock stands
            // still, so a sender that parked by mistake would never report its end.
            clock_->advance(kParking);
        }
        auto did = listener_->waitFor("did");
        ASSERT_TRUE(did);
        EXPECT_EQ(did->code, QKErrorServerNotReachable);
        EXPECT_EQ(transport_->sentCount(), 0u);
        // A send that gives up before its first attempt leaves no id pending in the transport,
        // which could otherwise go out on a later stream.
        EXPECT_TRUE(transport_->pending().empty());
    }
}

// The stream is up but the transport refuses the stanza. The send ends without any wait, with the
// time-out code and not with QKErrorServerNotReachable.
TEST_F(SendTest, FailedAttemptLeavesThePendingChats) {
    transport_->refuseSends = true;
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    EXPECT_EQ(did->code, QKErrorServerTimeout);
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateFailure);
    EXPECT_TRUE(transport_->pending().empty());
    // The id is taken back after a refused attempt as well, so the failed message cannot go out
    // later without a resend.
    EXPECT_EQ(transport_->removed(), std::vector<std::string>{message->messageId()});

    // A resend is a new attempt under the same id and time.
    transport_->refuseSends = false;
    const auto id = message->messageId();
    const auto time = message->timestamp();
    chat_->asyncResendMessage(message, nullptr);
    // A resend is prepared on the caller's thread like a first send, so the state has already
    // changed from failed to delivering on return.
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivering);
    // The refused stanza was not recorded as sent, so the resend's stanza is the first one.
    ASSERT_TRUE(senderWaitsAfter(1));
    EXPECT_EQ(transport_->sent()[0].chatId, id);
    EXPECT_EQ(message->timestamp(), time);
    acknowledge(id, "srv-r");
    ASSERT_TRUE(platform::pumpUntil([&] {
        auto names = listener_->names();
        // The refused send has already given one "did"; the second belongs to the resend.
        return std::count(names.begin(), names.end(), "did") == 2;
    }));
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
    EXPECT_EQ(message->messageId(), "srv-r");
}

// The acknowledgement was lost and the second attempt cut: the message ended failed although the
// server has it. Its acknowledgement, when it comes after all, turns it delivered.
TEST_F(SendTest, ALateAcknowledgementTurnsAFailedMessageDelivered) {
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    const std::string localId = message->messageId();
    onChatQueue([&] { chat_->resendMessagesIfNecessary(qkLibraryKey()); });
    ASSERT_TRUE(senderWaitsAfter(2));
    // Losing the stream in the second attempt ends the send as failed without moving the clock.
    onChatQueue([&] { chat_->handleDisconnect(qkLibraryKey()); });
    auto failed = listener_->waitFor("did");
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->code, QKErrorServerTimeout);
    ASSERT_EQ(stored(localId)->deliveryState, QKMessageDeliveryStateFailure);

    acknowledge(localId, "srv-late");
    // The late acknowledgement is announced as another didSendMessage, this time with code 0, so
    // the same message reports twice: first failed, then delivered.
    ASSERT_TRUE(platform::pumpUntil([&] {
        auto names = listener_->names();
        return std::count(names.begin(), names.end(), "did") == 2;
    }));
    auto events = listener_->events();
    EXPECT_EQ(events.back().code, 0);
    EXPECT_EQ(events.back().messageId, "srv-late");
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
    EXPECT_EQ(message->messageId(), "srv-late");
    // The pool holds the very object the caller sent, now under the server's id, so a screen that
    // shows it sees the change.
    EXPECT_EQ(QKMessagePool::messageWithMessageId("srv-late"), message);
    ASSERT_TRUE(stored("srv-late"));
    EXPECT_EQ(stored("srv-late")->deliveryState, QKMessageDeliveryStateDelivered);
    EXPECT_FALSE(stored(localId));

    // Acknowledgements of ids that are not a failed message of this account change nothing.
    acknowledge("srv-late", "srv-other");
    acknowledge("unknown", "srv-x");
    listener_->drain();
    EXPECT_EQ(message->messageId(), "srv-late");
    auto names = listener_->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "did"), 2);
}

TEST_F(SendTest, ALateAcknowledgementOfAMessageOnlyTheDatabaseKnows) {
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    clock_->advance(kAck);
    ASSERT_TRUE(listener_->waitFor("did"));
    // The id can still be read after the failure, since a failed message keeps its local one.
    const std::string localId = message->messageId();
    QKMessagePool::clearPool();  // only the database knows it now

    // With the pool empty the message has to be found by its stored row. Therefore the checks look
    // at the database and not at the object held here.
    acknowledge(localId, "srv-stored");
    ASSERT_TRUE(stored("srv-stored"));
    EXPECT_EQ(stored("srv-stored")->deliveryState, QKMessageDeliveryStateDelivered);
    EXPECT_FALSE(stored(localId));
}

// A command goes through the same send and acknowledgement as other messages, but leaves no row,
// no conversation and no "list" event behind.
TEST_F(SendTest, CommandMessageIsSentButNotStored) {
    auto command = QKChatCommand::init();
    command->setCmd("refresh");
    auto body = QKCommandMessageBody::initWithChatObject(command);
    auto message = QKMessage::initWithReceiver("peer_bob", {body});
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    acknowledge(message->messageId(), "srv-cmd");
    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    EXPECT_EQ(did->code, 0);
    EXPECT_TRUE(conversations_->conversations().empty());
    EXPECT_FALSE(stored("srv-cmd"));
    listener_->drain();
    auto names = listener_->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "list"), 0);
}

TEST_F(SendTest, PreparationWithoutLoginAccountFailsAtOnce) {
    // Without a login account there is no sender to stamp on the message, so preparation fails and
    // nothing reaches the transport.
    QKConfigManager::shareManager().clearLoginInfo();
    auto message = textMessage("Peer_Bob");
    const auto id = message->messageId();
    chat_->asyncSendMessage(message, nullptr);
    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    EXPECT_EQ(did->code, QKErrorNotLogin);
    auto will = listener_->waitFor("will");
    // Both events carry the preparation error, so a listener that watches only one of them still
    // learns of it.
    ASSERT_TRUE(will);
    EXPECT_EQ(will->code, QKErrorNotLogin);
    EXPECT_EQ(transport_->sentCount(), 0u);
    // The receiver is put in lower case before the account is looked for, so this change stays
    // although the preparation fails. The id and the pending state are left as they were.
    EXPECT_EQ(message->to(), "peer_bob");
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStatePending);
    EXPECT_EQ(message->messageId(), id);

    QKErrorPtr error;
    // The blocking form hands the message back even when its preparation failed; the caller must
    // look at the error to know.
    EXPECT_EQ(chat_->resendMessage(message, nullptr, &error), message);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), QKErrorNotLogin);
}

TEST_F(SendTest, GroupMessagePreparation) {
    auto message = textMessage("Group_1", QKMessageTypeGroupChat);
    // 0 until the prepare callback runs, then 1 without an error or 2 with one.
    std::atomic<int> prepared{0};
    QKErrorPtr outcome;
    std::atomic<bool> completed{false};
    auto queue = platform::DispatchQueue::create("test.callbacks");
    // Both callbacks hold references to locals of this test, so the test must not return before
    // the completion has run.
    chat_->asyncSendMessage(
        message, nullptr, [&](const QKMessagePtr&, const QKErrorPtr& error) { prepared = error ? 2 : 1; }, queue,
        [&](const QKMessagePtr&, const QKErrorPtr& error) {
            // Set before the flag, so the test thread can read it once it sees completed.
            outcome = error;
            completed = true;
        },
        queue);
    // For a group message the sender's name is stamped too, and the conversation is the group, in
    // lower case, not the sender.
    EXPECT_EQ(message->groupSenderName(), kAccount);
    EXPECT_EQ(message->conversationChatter(), "group_1");
    auto conversation = conversations_->conversationInMemory("group_1");
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->conversationType(), QKConversationTypeGroupChat);
    EXPECT_EQ(conversation->latestMessage(), message);
    ASSERT_TRUE(senderWaitsAfter(1));
    acknowledge(message->messageId(), "srv-g");
    ASSERT_TRUE(platform::pumpUntil([&] { return completed.load(); }));
    EXPECT_EQ(prepared.load(), 1);
    EXPECT_EQ(outcome, nullptr);
    // The callback form tells no listener about the send.
    listener_->drain();
    auto names = listener_->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "will") + std::count(names.begin(), names.end(), "did"), 0);
}

TEST_F(SendTest, NullMessage) {
    QKErrorPtr error;
    // A null message gives a null result and an error, without a transport or listener being
    // involved.
    EXPECT_EQ(chat_->sendMessage(nullptr, nullptr, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), QKErrorMessageInvalidNULL);
}

TEST_F(SendTest, EveryForwardFormFailsWith1038AndDoesNothing) {
    auto message = textMessage("peer_bob");
    QKErrorPtr error;
    EXPECT_EQ(chat_->forwardMessage(message, nullptr, "peer_carl", false, nullptr, &error), nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorFeatureNotImplemented);
    error.reset();
    EXPECT_EQ(chat_->forwardMessage(message, nullptr, "group_1", QKMessageTypeGroupChat, nullptr, &error), nullptr);
    EXPECT_EQ(error->errorCode(), QKErrorFeatureNotImplemented);
    EXPECT_EQ(chat_->asyncForwardMessage(message, nullptr, "peer_carl", true, nullptr), nullptr);
    EXPECT_EQ(chat_->asyncForwardMessage(message, nullptr, "peer_carl", QKMessageTypeChat, nullptr), nullptr);
    // Form 0 is the callback overload with isGroup, form 1 the one with a message type.
    for (int form = 0; form < 2; ++form) {
        // A plain counter is enough, as the completion runs on this thread before the call
        // returns, even with a null queue.
        int completions = 0;
        bool prepared = false;
        QKErrorPtr completionError;
        auto prepare = [&](const QKMessagePtr&, const QKErrorPtr&) { prepared = true; };
        auto completion = [&](const QKMessagePtr& result, const QKErrorPtr& e) {
            EXPECT_EQ(result, nullptr);
            completionError = e;
            ++completions;
        };
        // Called before the operation returns, on this thread.
        if (form == 0) {
            chat_->asyncForwardMessage(message, nullptr, "peer_carl", false, nullptr, prepare, nullptr, completion,
                                       nullptr);
        } else {
            chat_->asyncForwardMessage(message, nullptr, "peer_carl", QKMessageTypeChat, nullptr, prepare, nullptr,
                                       completion, nullptr);
        }
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(prepared);
        ASSERT_TRUE(completionError);
        EXPECT_EQ(completionError->errorCode(), QKErrorFeatureNotImplemented);
    }
    listener_->drain();
    EXPECT_TRUE(listener_->events().empty());
    EXPECT_EQ(transport_->sentCount(), 0u);
    EXPECT_TRUE(conversations_->conversations().empty());
}

TEST_F(SendTest, LogOffFailsDeliveringMessagesAndReleasesParkedSenders) {
    // The clean-up is reached only through the hooks, so they must be installed before
    // clearMemoryInfo is called.
    chat_->installLoginHooks(qkLibraryKey());
    // A message still waiting for its acknowledgement when the account logs off.
    auto waiting = textMessage("peer_bob");
    waiting->setMessageId("delivering-1");
    waiting->setFrom(kAccount);
    waiting->setDeliveryState(QKMessageDeliveryStateDelivering);
    // Stored and put in memory directly, with no sender behind it. Log-off has to fail it by going
    // through the pooled messages that are still delivering, not by ending a wait.
    ASSERT_TRUE(conversations_->insertMessageToDB(waiting, true));
    // A sender parked while the stream is down.
    transport_->setConnected(false);
    auto parked = textMessage("peer_carl");
    chat_->asyncSendMessage(parked, nullptr);
    ASSERT_TRUE(senderParked());
    // Makes sure there is something to clear, or the check for an empty list below would prove
    // nothing.
    ASSERT_FALSE(conversations_->conversations().empty());

    chatManager_->loginHooks().clearMemoryInfo();

    EXPECT_EQ(stored("delivering-1")->deliveryState, QKMessageDeliveryStateFailure);
    EXPECT_EQ(waiting->deliveryState(), QKMessageDeliveryStateFailure);
    EXPECT_TRUE(conversations_->conversations().empty());
    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    // The released sender finds the stream still down and ends as not reachable, without its
    // parking time running out.
    EXPECT_EQ(did->code, QKErrorServerNotReachable);
    EXPECT_EQ(chat_->sendBuffer(qkLibraryKey()).parkedCount(), 0u);
}

// Here the sender is past parking and waits for the server. Log-off must end that wait as well,
// not only mark the message as failed.
TEST_F(SendTest, LogOffEndsSendsStillWaitingForTheirAcknowledgement) {
    chat_->installLoginHooks(qkLibraryKey());
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    const std::string localId = message->messageId();

    chatManager_->loginHooks().clearMemoryInfo();
    // The reconnect pass of the next login must not send the failed message behind the
    // user's back (nor on another account's stream).
    onChatQueue([&] { chat_->resendMessagesIfNecessary(qkLibraryKey()); });
    auto did = listener_->waitFor("did");
    EXPECT_EQ(transport_->sentCount(), 1u);
    ASSERT_TRUE(did);
    // The clock did not move: log-off ended the wait, and the result has the same code as a
    // time-out.
    EXPECT_EQ(did->code, QKErrorServerTimeout);
    EXPECT_EQ(chat_->waitingSendCount(), 0u);
    EXPECT_EQ(message->messageId(), localId);
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateFailure);
    EXPECT_EQ(stored(localId)->deliveryState, QKMessageDeliveryStateFailure);
}

// Two sends of one message overlap: the first still waits when the resend starts, and both use the
// same id. Only the resend may decide the message's state.
TEST_F(SendTest, EarlierAttemptStillWaitingLeavesTheResendsOutcomeAlone) {
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    const std::string localId = message->messageId();
    // The server refuses the first attempt; the message fails while its sender keeps waiting.
    errorStanza(localId, 503);
    ASSERT_TRUE(listener_->waitFor("failed"));
    ASSERT_EQ(message->deliveryState(), QKMessageDeliveryStateFailure);

    chat_->asyncResendMessage(message, nullptr);
    // Both senders must be blocked at the same moment, so two stanzas and two threads waiting on
    // the clock are asked for.
    ASSERT_TRUE(platform::pumpUntil([&] { return transport_->sentCount() == 2 && clock_->waitingThreads() == 2; }));
    // The waiting table has one entry for an id, by now the resend's. The acknowledgement wakes
    // that sender, while the first goes on waiting until its time-out.
    acknowledge(localId, "srv-again");
    auto dids = [&] {
        auto names = listener_->names();
        return std::count(names.begin(), names.end(), "did");
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return dids() == 1; }));
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);

    // The first attempt's wait runs out afterwards: it reports its own end, and changes
    // neither the message nor its row.
    clock_->advance(kAck);
    ASSERT_TRUE(platform::pumpUntil([&] { return dids() == 2; }));
    EXPECT_EQ(message->messageId(), "srv-again");
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
    ASSERT_TRUE(stored("srv-again"));
    EXPECT_EQ(stored("srv-again")->deliveryState, QKMessageDeliveryStateDelivered);
    // The older attempt does not take the id back from the transport either, although its own wait
    // ran out.
    EXPECT_TRUE(transport_->removed().empty());
}

TEST_F(SendTest, ReconnectHookMakesWaitingSendsTryAgain) {
    chat_->installLoginHooks(qkLibraryKey());
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    // Runs on the chat queue, where the chat manager's stream events are handled. The hook starts
    // the same second attempt as a direct call of the reconnect pass.
    onChatQueue([&] { chatManager_->loginHooks().handleReconnect(); });
    ASSERT_TRUE(senderWaitsAfter(2));
    acknowledge(message->messageId(), "srv-h");
    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    EXPECT_EQ(did->code, 0);
}

TEST_F(SendTest, HooksKeepWhatWasInstalledBefore) {
    int before = 0;
    auto hooks = chatManager_->loginHooks();
    hooks.clearMemoryInfo = [&] { ++before; };
    hooks.handleReconnect = [&] { ++before; };
    hooks.loadData = [&](const std::string&) { ++before; };
    // These hooks have to be in place before installLoginHooks, which wraps what it finds; set
    // afterwards, they would replace the chat's own.
    chatManager_->setLoginHooks(hooks, qkLibraryKey());
    chat_->installLoginHooks(qkLibraryKey());
    auto installed = chatManager_->loginHooks();
    installed.clearMemoryInfo();
    onChatQueue([&] { installed.handleReconnect(); });
    installed.loadData(kAccount);
    // One call for each of the three hooks. Had installing replaced the earlier ones, the count
    // would still be 0.
    EXPECT_EQ(before, 3);
}

TEST_F(SendTest, EventsOfTheXmppManagerArriveOnTheChatQueue) {
    auto xmpp = XMPPManager::create();
    // The adapter is registered with the chat queue, so the manager's events are handled there and
    // not on the thread that raises them.
    xmpp->addDelegate(QKChatManagerChat::XmppEvents::listenerOf(chat_), chatManager_->chatQueue());
    auto message = textMessage("peer_bob");
    chat_->asyncSendMessage(message, nullptr);
    ASSERT_TRUE(senderWaitsAfter(1));
    const std::string localId = message->messageId();
    // The XMPP manager's own reconnect event starts no second attempt.
    xmpp->delegates().invoke(&XMPPDelegateConnection::xmppDidReconnect);
    // An empty block run with sync works as a barrier: it returns only after the event queued
    // before it was handled, so the unchanged counts below mean something.
    chatManager_->chatQueue()->sync([] {});
    EXPECT_EQ(transport_->sentCount(), 1u);
    EXPECT_EQ(clock_->waitingThreads(), 1u);

    XMPPReceiptResp response;
    // The response pairs the two ids: chatId finds the waiting send, and mid becomes the message's
    // new id.
    response.chatId = localId;
    response.mid = "srv-x";
    xmpp->delegates().invoke(&XMPPDelegateChat::didMessageSendSuccess, xmpp, response);
    auto did = listener_->waitFor("did");
    ASSERT_TRUE(did);
    EXPECT_EQ(did->code, 0);
    EXPECT_EQ(transport_->sentCount(), 1u);
    EXPECT_EQ(message->messageId(), "srv-x");

    // An error stanza about it, later, the same way.
    auto stanza = XMPPMessageStanzas::errorStanza(kAccount + std::string("@chat.test"), "srv-x", 406, "");
    // The address is the recipient's, so the error counts. From another user it would leave the
    // message delivered.
    stanza->setAttribute("from", "peer_bob@chat.test");
    xmpp->delegates().invoke(&XMPPDelegateChat::didMessageSendFailure, xmpp, stanza);
    auto failed = listener_->waitFor("failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, QKErrorInsufficientPrivilege);
    EXPECT_EQ(failed->messageId, "srv-x");
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateFailure);
    // The adapter is removed by its address while chat_, which owns it, still exists.
    xmpp->removeDelegate(&QKChatManagerChat::XmppEvents::of(*chat_));
}

TEST_F(SendTest, AttachmentFilesMoveIntoTheChattersFolderOnce) {
    auto file = QKChatFile::initWithFile(writeOutside("report.txt", "bytes"), "report.txt");
    auto body = QKFileMessageBody::initWithChatObject(file);
    auto message = QKMessage::initWithReceiver("peer_bob", {body});
    // Kept as a copy, since the move changes the path in the body.
    auto before = body->localPath();
    ASSERT_TRUE(before && platform::files::exists(*before));
    auto folder = QKMessageFiles::chatterDir("peer_bob");
    ASSERT_TRUE(folder);

    // Called directly, without a send: the function is static and needs only the message, whose
    // chatter gives the folder.
    QKChatManagerChat::adjustMessageDirectoryForSendMessage(message);
    auto after = body->localPath();
    ASSERT_TRUE(after);
    // Only the folder changes; the file keeps its name.
    EXPECT_EQ(*after, *folder + "/" + QKMessageFiles::lastPathComponent(*before));
    EXPECT_TRUE(platform::files::exists(*after));
    // The file was moved, not copied, so nothing stays at the old place.
    EXPECT_FALSE(platform::files::exists(*before));
    // A resend finds it there already.
    QKChatManagerChat::adjustMessageDirectoryForSendMessage(message);
    // On the second call the file already lies in the chatter's folder, so path and file stay as
    // they are.
    EXPECT_EQ(body->localPath(), after);
    EXPECT_TRUE(platform::files::exists(*after));
}

}  // namespace
}  // namespace qkchattest
