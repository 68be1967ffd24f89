/*
 * Feeds hand-made records through the receive side and checks what came of them in four places:
 * the event strings seen by listeners, the unread counts, the message and Receipt rows in the
 * database, and the acknowledgements the test transport noted. The event list is emptied by
 * reading it, so a bare events() call discards what the set-up announced before the part under
 * test begins. Offline batches are announced as advance() moves time on, which is why offline
 * tests advance and then read events again. Stream events called directly go through
 * runOnChatQueueSync to keep their queue rule, while the acknowledgement operations run on the
 * test's own thread, as an application would call them.
 */
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/QKChatManager/internal/DXAdvancedDebugManager.h"
#include "ChatService/QKChatManagerChat/Receive/QKReceiveTestSupport.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/RunLoop.h"

namespace {

using namespace qkrecvtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Base of the other fixtures here. Exactly one chatroom, "room1", counts as joined, so a chatroom
// record naming another room exercises the drop path.
class ReceivePipeline : public ReceiveTest {
protected:
    void SetUp() override {
        ReceiveTest::SetUp();
        // Without this test function no chatroom counts as joined, and the "room1" records below
        // would be dropped before reaching the code they are meant to check.
        receive->setChatroomJoinedTest([](const std::string& id) { return id == "room1"; });
    }
    // The transport notes the stream address of the receiver, not the plain user name, so expected
    // strings such as "read:m1>..." must be built with the same conversion.
    std::string bobJid() { return QKUsernameConverter().username2Key("bob"); }
};

// The plain online path with default settings: one event, one unread message, one row whose
// delivery state is already Delivered although no acknowledgement was sent. That state and the
// delivered acknowledgement are separate things.
TEST_F(ReceivePipeline, AnOnlineMessageIsStoredCountedAndAnnounced) {
    receiveRecord(oneToOne("m1"));
    // The unread event of an online message is the conversation manager's own.
    EXPECT_THAT(events(), ElementsAre("msg:m1"));
    EXPECT_EQ(unreadOf("bob"), 1);
    auto stored = DXDBManager::sharedInstance().fetchMessageForID("m1");
    ASSERT_TRUE(stored);
    auto message = QKMessage::fromRecord(*stored);
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
    EXPECT_THAT(transport->acknowledgements(), IsEmpty()) << "delivery notifications are off by default";
}

// The record's address names only the group, so the conversation has to be that of the sender's
// chatter, "g1__anna". The last check guards against filing the message under the receiver's own
// chatter, "g1__me", which would happen if the payload's "to" were taken for a conversation
// partner.
TEST_F(ReceivePipeline, AnAnonymousChatIsStoredUnderTheSendersAnonymousChatter) {
    QKUsernameConverter names;
    XMPPChatdata record;
    record.fromJid = names.groupId2Key("g1");
    record.toJid = names.username2Key(kAccount);
    record.chatId = "anon1";
    record.isAnonymous = true;
    record.anonymousNick = "Anna";
    // The payload's "to" is the receiver's own anonymous chatter, not the login account.
    record.rawMessage = R"({"from":"g1__anna","to":"g1__me","bodies":[{"type":"txt","msg":"psst"}]})";
    receiveRecord(record);
    EXPECT_THAT(events(), ElementsAre("msg:anon1"));
    EXPECT_TRUE(storedInDatabase("anon1"));
    EXPECT_EQ(unreadOf("g1__anna"), 1);
    EXPECT_EQ(conversations->conversationInMemory("g1__me"), nullptr);
}

// Records that never reach a conversation or a listener.
TEST_F(ReceivePipeline, FilteredRecordsAreDroppedSilently) {
    // The name is printed when a check fails, since the cases share one loop and the line alone
    // would not tell them apart.
    struct Case {
        const char* name;
        XMPPChatdata record;
    };
    XMPPChatdata garbage = oneToOne("bad");
    garbage.rawMessage = "{not json";
    // A member of one room names another group, or a joined chatroom, in the payload.
    XMPPChatdata viaOtherRoom = inRoom("g-forged", "group1", "anna", false);
    // The payload still says "group1" while the address now says "group9"; this disagreement alone
    // must be enough to drop the record.
    viaOtherRoom.fromJid = QKUsernameConverter().groupId2Key("group9");
    XMPPChatdata intoJoinedRoom = inRoom("r-forged", "room1", "anna", true);
    // The payload names "room1", which is joined, so the joined test by itself would let this
    // record pass. The comparison with the sending room has to stop it.
    intoJoinedRoom.fromJid = QKUsernameConverter().groupId2Key("room2");
    // A user whose name is a group's id is no room.
    XMPPChatdata fromAUser = inRoom("g-user", "group1", "anna", false);
    // Same name, other kind of address: a comparison of the bare names "group1" and "group1" would
    // match, so the kind of address has to count as well.
    fromAUser.fromJid = QKUsernameConverter().username2Key("group1");
    const Case cases[] = {
        {"own group echo", inRoom("g-echo", "group1", kAccount, false)},
        {"own online chatroom echo", inRoom("r-echo", "room1", kAccount, true)},
        {"chatroom not joined", inRoom("r-other", "room2", "anna", true)},
        {"undecodable payload", garbage},
        {"group named by the payload, not the room", viaOtherRoom},
        {"joined chatroom named by a message of another room", intoJoinedRoom},
        {"group message from a user address", fromAUser},
    };
    // Events are read after each record, so an unexpected one is reported under the case that
    // caused it and does not spill into the next.
    for (const auto& c : cases) {
        receiveRecord(c.record);
        EXPECT_THAT(events(), IsEmpty()) << c.name;
        EXPECT_FALSE(storedInDatabase(c.record.chatId)) << c.name;
    }
    // A dropped record must not leave an empty conversation behind either, which the row check in
    // the loop would not notice.
    EXPECT_THAT(conversations->conversations(), IsEmpty());

    // Someone else in the group, and the user's own offline chatroom message, go through.
    receiveRecord(inRoom("g-anna", "group1", "anna", false));
    // The last argument makes the record an offline one. Compare "r-echo" above: the same sender
    // and room are dropped online, but offline this may be a message the device does not have yet,
    // so it is stored and counted as unread.
    receiveRecord(inRoom("r-own-offline", "room1", kAccount, true, true));
    EXPECT_TRUE(storedInDatabase("g-anna"));
    EXPECT_TRUE(storedInDatabase("r-own-offline"));
    EXPECT_EQ(unreadOf("group1"), 1);
    EXPECT_EQ(unreadOf("room1"), 1);
}

// In an anonymous group the room's copy of the user's own message comes from the own
// nickname; an occupant who took the account's name as nickname is someone else.
TEST_F(ReceivePipeline, TheOwnEchoIsKnownByTheOwnOccupantNotByTheAccountName) {
    // Only "anon1" has an own nickname here. For other groups the lookup gives none, which makes
    // the account name the own occupant again.
    receive->setOwnRoomNickLookup([](const std::string& groupId) -> std::optional<std::string> {
        if (groupId == "anon1") return "Foxy";
        return std::nullopt;
    });
    // The sender carries the account's name, yet in "anon1" the own occupant is "Foxy". Comparing
    // with the account name here would lose another member's message and let the own echo "a-own"
    // through.
    receiveRecord(inRoom("a-namesake", "anon1", kAccount, false));
    receiveRecord(inRoom("a-own", "anon1", "Foxy", false));
    // Where the room knows the user by the account name, that name is the own occupant.
    receiveRecord(inRoom("g-own", "group1", kAccount, false));
    EXPECT_THAT(events(), ElementsAre("msg:a-namesake"));
    EXPECT_TRUE(storedInDatabase("a-namesake"));
    EXPECT_FALSE(storedInDatabase("a-own"));
    EXPECT_FALSE(storedInDatabase("g-own"));
}

// Three records carry the id "r1" and the unread count ends at 1. The unreadable one and the
// readable one are treated alike, because the id is looked up before the payload matters.
TEST_F(ReceivePipeline, AnOfflineChatroomReplayOfAStoredMessageIsDroppedBeforeDecoding) {
    receiveRecord(inRoom("r1", "room1", "anna", true, true));
    ASSERT_TRUE(storedInDatabase("r1"));
    events();
    // The first period has to be over before the replay arrives. Otherwise a replay that wrongly
    // opened a period of its own would hide in the one still running.
    advance(2);  // the first period ends
    events();

    auto replay = inRoom("r1", "room1", "anna", true, true);
    replay.rawMessage = "{not json";  // would be logged as undecodable if it were read
    receiveRecord(replay);
    auto again = inRoom("r1", "room1", "anna", true, true);
    receiveRecord(again);
    advance(2);
    EXPECT_THAT(events(), IsEmpty()) << "no new period, no batch";
    EXPECT_EQ(unreadOf("room1"), 1);

    // Online, the same id is not a replay: the stream's duplicate window decides there.
    auto online = inRoom("r2", "room1", "anna", true, false);
    receiveRecord(online);
    EXPECT_THAT(events(), ElementsAre("msg:r2"));
    EXPECT_EQ(unreadOf("room1"), 2);
}

// The server hands a message back when our receipt answer did not reach it: after a cut in the
// same session, or at the next login, past the stream's window of ten recent ids.
TEST_F(ReceivePipeline, AMessageStoredAlreadyIsNeitherAnnouncedNorDownloadedAgainButAcknowledged) {
    // Raised by the downloader and polled by the test while downloads run elsewhere, hence atomic.
    std::atomic<int> downloads{0};
    receive->attachments().setDownloaderForTesting([&](const QKMessagePtr&) {
        ++downloads;
        return QKErrorPtr();
    });
    chatManager->enableDeliveryNotification();
    const std::string picture =
        R"([{"type":"img","url":"http://127.0.0.1:9/chatfiles/p","filename":"p.png","secret":"s"}])";

    // In the same session: once online, then again online and in an offline batch.
    receiveRecord(oneToOne("m1", "bob", false, picture));
    receiveRecord(oneToOne("m1", "bob", false, picture));
    receiveRecord(oneToOne("m1", "bob", true, picture));
    // Long enough for an offline period to show itself, so a batch wrongly opened by the third
    // copy would be among the events read below.
    advance(4);
    // Downloads finish in their own time, so the test waits for the first one before it reads
    // events and counts.
    ASSERT_TRUE(platform::pumpUntil([&] { return downloads.load() >= 1; }, std::chrono::seconds(10)));
    auto announced = events();
    // How many status and progress events a download produces is not the point here, so both kinds
    // are removed by their prefix and the message announcement is left.
    std::erase_if(announced, [](const std::string& e) { return e.rfind("status:", 0) == 0 || e.rfind("progress:", 0) == 0; });
    EXPECT_THAT(announced, ElementsAre("msg:m1"));
    // Nothing running and nothing waiting makes the download count below final: a second download
    // cannot still be on its way.
    EXPECT_EQ(receive->attachments().downloadingCount() + receive->attachments().waitingCount(), 0u);
    EXPECT_EQ(downloads.load(), 1);
    EXPECT_EQ(unreadOf("bob"), 1);
    // Each of the three arrivals is answered, the two copies included, because a copy means the
    // server may not have got the earlier answer.
    EXPECT_EQ(transport->acknowledgements(), std::vector<std::string>(3, "delivered:m1>" + bobJid()));

    // At the next login: a burst of eleven comes back as offline messages.
    std::vector<std::string> expected;
    // Eleven is one more than the ten ids the stream remembers, so the burst cannot be recognised
    // by that window and the database has to tell the copies.
    for (int i = 0; i < 11; ++i) receiveRecord(oneToOne("b" + std::to_string(i), "carl"));
    events();
    for (int i = 0; i < 11; ++i) receiveRecord(oneToOne("b" + std::to_string(i), "carl", true));
    advance(4);
    EXPECT_THAT(events(), IsEmpty()) << "no offline batch of copies";
    EXPECT_EQ(unreadOf("carl"), 11);
    // The sum is 3 for "m1", 11 for the first arrival of the burst and 11 for its copies, 25 in
    // all.
    EXPECT_EQ(transport->acknowledgements().size(), 3u + 22u) << "every copy acknowledged again";
}

// Delivery notifications are on, so the missing acknowledgement can only come from the failed
// store. Were it sent, the server would consider the message delivered and it would be lost for
// good.
TEST_F(ReceivePipeline, AMessageThatFailedToStoreIsNotAcknowledgedAsDelivered) {
    chatManager->enableDeliveryNotification();
    DXDBManager::sharedInstance().closeDatabase();
    receiveRecord(oneToOne("lost"));
    EXPECT_THAT(transport->acknowledgements(), IsEmpty());
}

// What the stream hands over one after another is stored in one transaction, then acknowledged
// in one write (only once stored: after a crash the batch is there whole or not at all, and
// what is not there was never acknowledged) and announced as stored.
TEST_F(ReceivePipeline, ABatchIsStoredInOneTransactionAcknowledgedInOneWriteAndAnnounced) {
    chatManager->enableDeliveryNotification();
    // This id comes back inside the batch below, as a copy of a stored message. Creating the
    // conversations here keeps that work out of the commit count taken next.
    receiveRecord(oneToOne("known", "bob"));
    receiveRecord(oneToOne("hello", "carol"));  // both conversations exist
    events();
    auto& db = DXDBManager::sharedInstance();
    // The set-up has already committed and acknowledged, so the checks below use differences from
    // these three values.
    const auto commitsBefore = db.commitCount();
    const auto writesBefore = transport->acknowledgementWrites();
    const auto acknowledgedBefore = transport->acknowledgements().size();

    std::vector<XMPPChatdata> batch;
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        // Even numbers come from bob (o0, o2, o4) and odd ones from carol (o1, o3, o5), so one
        // transaction has to cover two conversations.
        const std::string from = i % 2 ? "carol" : "bob";
        batch.push_back(oneToOne("o" + std::to_string(i), from, true));
        expected.push_back("delivered:o" + std::to_string(i) + ">" + QKUsernameConverter().username2Key(from));
    }
    batch.push_back(oneToOne("known", "bob", true));  // handed back: acknowledged again, stored once
    expected.push_back("delivered:known>" + bobJid());
    batch.push_back(oneToOne("o0", "bob", true));     // twice in one batch
    expected.push_back("delivered:o0>" + bobJid());

    // Minus one stands for "no acknowledgement seen". A result of 0 to 5 would mean that the first
    // one left before the whole batch was readable in the database.
    int storedAtFirstAcknowledgement = -1;
    transport->onAcknowledgement = [&] {
        transport->onAcknowledgement = nullptr;
        storedAtFirstAcknowledgement = 0;
        for (int i = 0; i < 6; ++i) storedAtFirstAcknowledgement += storedInDatabase("o" + std::to_string(i));
    };
    receiveRecords(batch);

    // Eight records, six of them new, make one commit. A commit for each message or each
    // conversation would show up here.
    EXPECT_EQ(db.commitCount() - commitsBefore, 1u);
    EXPECT_EQ(transport->acknowledgementWrites() - writesBefore, 1);
    auto acknowledged = transport->acknowledgements();
    // Skips the two answers of the set-up ("known" and "hello"). The remaining eight must come in
    // record order, copies in their own places at the end.
    EXPECT_EQ(std::vector<std::string>(acknowledged.begin() + static_cast<std::ptrdiff_t>(acknowledgedBefore),
                                       acknowledged.end()),
              expected);
    EXPECT_EQ(storedAtFirstAcknowledgement, 6) << "acknowledged before the batch was committed";
    // Bob has "known" plus o0, o2 and o4; carol has "hello" plus o1, o3 and o5. Had a copy been
    // counted, bob would stand at 5 or 6.
    EXPECT_EQ(unreadOf("bob"), 4);
    EXPECT_EQ(unreadOf("carol"), 4);
    for (int i = 0; i < 6; ++i) {
        auto row = db.fetchMessageForID("o" + std::to_string(i));
        ASSERT_TRUE(row);
        // Read from the row, not from the message in memory, so the delivered mark has to survive
        // a restart.
        EXPECT_TRUE(QKMessage::fromRecord(*row)->isDeliveredAcked());
    }
    advance(3);
    // The batch lists each new message once and leaves out both copies. The period's end is
    // announced separately, after a further stretch without messages.
    EXPECT_THAT(events(), ElementsAre("willOffline", "offline:o0,o1,o2,o3,o4,o5", "unread"));
    advance(3);
    EXPECT_THAT(events(), ElementsAre("finished", "finishedCmd"));

    // Down: the answers wait in the Receipt table, written in the same one transaction.
    transport->setConnected(false);
    // Two messages and two waiting answers must share one commit. With separate commits, a crash
    // in between could leave a stored message whose answer is lost.
    const auto commitsDown = db.commitCount();
    receiveRecords({oneToOne("d1", "bob"), oneToOne("d2", "carol")});
    EXPECT_EQ(db.commitCount() - commitsDown, 1u);
    EXPECT_EQ(receive->loadAllReceiptsForType(QKReceiptTypeDeliveredAnswer).size(), 2u);
    EXPECT_THAT(events(), ElementsAre("msg:d1", "msg:d2"));
}

// An online message ends the offline period only after the offline ones before it in the same
// batch joined it.
TEST_F(ReceivePipeline, AnOnlineMessageInABatchEndsTheOfflinePeriodAfterTheOfflineOnesBeforeIt) {
    // The order matters: if the online record ended the period as soon as it was seen, f1 and f2,
    // still waiting to be stored, would miss their batch or open a second one.
    receiveRecords({oneToOne("f1", "bob", true), oneToOne("f2", "bob", true), oneToOne("n1", "bob", false)});
    auto seen = events();
    // The online announcement comes from another queue than the batch's: its place among them is open.
    EXPECT_EQ(std::erase(seen, "msg:n1"), 1u);
    // The finishing events appear although time was not moved, so the online message ended the
    // period and not a tick.
    EXPECT_THAT(seen, ElementsAre("willOffline", "offline:f1,f2", "finished", "finishedCmd", "unread"));
    advance(4);
    EXPECT_THAT(events(), IsEmpty()) << "the period ended with the online message";
}

// Adds a debug action that notes who ran it, with remote debugging switched on and bob as the one
// allowed sender.
class CommandMessages : public ReceivePipeline {
protected:
    void SetUp() override {
        ReceivePipeline::SetUp();
        // The handler holds this fixture's address, so TearDown has to unregister it before the
        // fixture is destroyed.
        DXAdvancedDebugManager::registerAction("dbg_upload_log", [this](const QKDebugCommand& c) {
            ran.push_back(c.action + "<" + c.sender);
        });
    }
    void TearDown() override {
        DXAdvancedDebugManager::unregisterAction("dbg_upload_log");
        ReceivePipeline::TearDown();
    }
    // As members, both settings are in place before SetUp runs and are restored after TearDown,
    // when the fixture is destroyed.
    platform::ScopedSetting enabled{"chat.remoteDebug.enabled", true};
    platform::ScopedSetting sender{"chat.remoteDebug.allowedSender", "bob"};
    std::vector<std::string> ran;  // written on "chat_queue", read after it synced
};

TEST_F(CommandMessages, DebugActionsAreConsumedOtherCommandsReachTheListenersNeverAConversation) {
    struct Case {
        const char* name;
        XMPPChatdata record;
        std::vector<std::string> events;
        bool actionRuns;
    };
    // The outcomes differ by kind: an accepted debug action runs without an event, an ordinary
    // command only raises an event, and a refused debug action does neither, so listeners never
    // see it as a plain command.
    const Case cases[] = {
        {"online debug action", oneToOne("c1", "bob", false, cmdBodies("dbg_upload_log")), {}, true},
        {"online other command", oneToOne("c2", "bob", false, cmdBodies("refresh")), {"cmd:c2"}, false},
        {"online command without action", oneToOne("c3", "bob", false, cmdBodies("")), {}, false},
        {"debug action from another sender", oneToOne("c4", "eve", false, cmdBodies("dbg_upload_log")), {}, false},
        // A room nickname is chosen by its user: it never authorises a debug action.
        {"debug action in a group", inRoom("c5", "group1", "bob", false, false, cmdBodies("dbg_upload_log")), {},
         false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the count below is 0 or 1 for this record alone.
        ran.clear();
        receiveRecord(c.record);
        EXPECT_EQ(events(), c.events) << c.name;
        EXPECT_EQ(ran.size(), c.actionRuns ? 1u : 0u) << c.name;
        EXPECT_FALSE(storedInDatabase(c.record.chatId)) << c.name;
    }
    EXPECT_THAT(conversations->conversations(), IsEmpty());

    // Offline: the debug action runs and the command still joins the offline command batch.
    ran.clear();
    receiveRecord(oneToOne("c6", "bob", true, cmdBodies("dbg_upload_log")));
    receiveRecord(oneToOne("c7", "bob", true, cmdBodies("refresh")));
    // Checked before time moves: the action runs on arrival and does not wait for the batch.
    EXPECT_THAT(ran, ElementsAre("dbg_upload_log<bob"));
    advance(3);
    // The batch holds commands only, so no "offline:" event for messages appears between the
    // opening and the unread event.
    EXPECT_THAT(events(), ElementsAre("willOffline", "offlineCmd:c6,c7", "unread"));
    EXPECT_FALSE(storedInDatabase("c6"));
    EXPECT_FALSE(storedInDatabase("c7"));
}

// Adds helpers that receive a message through the real pipeline and read its acknowledgement marks
// back from the database.
class Acknowledgements : public ReceivePipeline {
protected:
    // A received one-to-one message, stored as the pipeline stores it.
    QKMessagePtr received(const std::string& id, const std::string& from = "bob") {
        receiveRecord(oneToOne(id, from));
        events();
        auto conversation = conversations->conversationInMemory(from);
        // Hands back the message of the loaded conversation, or null when there is none, so
        // callers can check marks in memory as well as in the row.
        return conversation ? conversation->internal()->loadMessageWithId(id) : nullptr;
    }
    static bool readAckedInDatabase(const std::string& id) {
        auto row = DXDBManager::sharedInstance().fetchMessageForID(id);
        // False also when there is no row. A check that expects false therefore means something
        // only if the message is known to be stored.
        return row && QKMessage::fromRecord(*row)->isReadAcked();
    }
    static bool deliveredInDatabase(const std::string& id) {
        auto row = DXDBManager::sharedInstance().fetchMessageForID(id);
        return row && QKMessage::fromRecord(*row)->isDeliveredAcked();
    }
    std::vector<QKReceipt> stored(std::int64_t type) { return receive->loadAllReceiptsForType(type); }
};

TEST_F(Acknowledgements, AReadAckGoesOutOnceWhileConnected) {
    auto message = received("m1");
    ASSERT_TRUE(message);
    receive->sendReadAckForMessage(message);
    // The second name forwards to the first, so this is a repeat. The mark set by the first call
    // has to stop it.
    receive->sendHasReadResponseForMessage(message);
    EXPECT_THAT(transport->acknowledgements(), ElementsAre("read:m1>" + bobJid()));
    EXPECT_TRUE(message->isReadAcked());
    EXPECT_TRUE(readAckedInDatabase("m1"));
    EXPECT_THAT(stored(QKReceiptTypeReadAnswer), IsEmpty());
}

TEST_F(Acknowledgements, AReadAckIsStoredWhileDownSentOnReconnectThenDeleted) {
    auto m1 = received("m1");
    auto m2 = received("m2", "carol");
    transport->setConnected(false);
    receive->sendReadAckForMessage(m1);
    receive->sendReadAckForMessage(m2);
    receive->sendReadAckForMessage(m1);  // stored once
    EXPECT_FALSE(m1->isReadAcked()) << "not acknowledged until it went out";
    auto waiting = stored(QKReceiptTypeReadAnswer);
    // Three calls, two rows: the repeat for "m1" must not add a second receipt, or the other side
    // would be answered twice on reconnect.
    ASSERT_EQ(waiting.size(), 2u);
    // The receipt runs opposite to the message: it goes to the sender and comes from the login
    // account. It holds plain names, which become addresses when the stanza is sent.
    EXPECT_EQ(waiting[0].to, "bob");
    EXPECT_EQ(waiting[0].from, kAccount);

    transport->setConnected(true);
    int resends = 0;
    // The pass is a stream event and belongs on "chat_queue". The call waits for it, so the
    // results can be checked right after.
    chatManager->runOnChatQueueSync([&] { receive->reconnectPass([&] { ++resends; }); });
    EXPECT_THAT(transport->acknowledgements(),
                ElementsAre("read:m1>" + bobJid(), "read:m2>" + QKUsernameConverter().username2Key("carol")));
    EXPECT_EQ(resends, 1);
    EXPECT_THAT(stored(QKReceiptTypeReadAnswer), IsEmpty());

    // A second pass has nothing left to send.
    chatManager->runOnChatQueueSync([&] { receive->reconnectPass(nullptr); });
    EXPECT_EQ(transport->acknowledgements().size(), 2u);
}

TEST_F(Acknowledgements, AStreamThatDropsDuringThePassKeepsTheUnsentReceipts) {
    auto m1 = received("m1");
    auto m2 = received("m2");
    transport->setConnected(false);
    receive->sendReadAckForMessage(m1);
    receive->sendReadAckForMessage(m2);
    transport->setConnected(true);
    // The stream goes down after one acknowledgement: "m1" leaves and "m2" fails in the middle of
    // the pass. Removing the receipts before knowing which went out would lose "m2".
    transport->dropAfter = 1;
    chatManager->runOnChatQueueSync([&] { receive->reconnectPass(nullptr); });
    EXPECT_THAT(transport->acknowledgements(), ElementsAre("read:m1>" + bobJid()));
    auto left = stored(QKReceiptTypeReadAnswer);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].chatId, "m2");
}

// The pass may delete just the receipts it sent. Clearing the whole type at its end would also
// remove one saved meanwhile from another thread, and that message would never be acknowledged.
TEST_F(Acknowledgements, AReceiptStoredWhileThePassRunsWaitsForTheNextPass) {
    auto m1 = received("m1");
    auto m2 = received("m2");
    transport->setConnected(false);
    receive->sendReadAckForMessage(m1);
    transport->setConnected(true);
    // The application's thread found the stream still down and stores m2's receipt while the
    // pass is sending m1's.
    transport->onAcknowledgement = [&] {
        transport->onAcknowledgement = nullptr;
        receive->saveReceipt(*QKReceipt::createFromMessage(m2, QKReceiptTypeReadAnswer));
    };
    chatManager->runOnChatQueueSync([&] { receive->reconnectPass(nullptr); });
    EXPECT_THAT(transport->acknowledgements(), ElementsAre("read:m1>" + bobJid()));
    auto left = stored(QKReceiptTypeReadAnswer);
    ASSERT_EQ(left.size(), 1u) << "not deleted unsent";
    EXPECT_EQ(left[0].chatId, "m2");

    chatManager->runOnChatQueueSync([&] { receive->reconnectPass(nullptr); });
    EXPECT_THAT(transport->acknowledgements(), ElementsAre("read:m1>" + bobJid(), "read:m2>" + bobJid()));
    EXPECT_THAT(stored(QKReceiptTypeReadAnswer), IsEmpty());
}

TEST_F(Acknowledgements, DeliveredAcksOnlyWhenEnabledAndResentAsDelivered) {
    // Received while delivery notifications are off. It is missing from the later lists too:
    // neither enabling them nor a reconnect makes up for it.
    received("m0");
    EXPECT_THAT(transport->acknowledgements(), IsEmpty()) << "disabled by default";

    chatManager->enableDeliveryNotification();
    received("m1");
    EXPECT_THAT(transport->acknowledgements(), ElementsAre("delivered:m1>" + bobJid()));
    EXPECT_TRUE(deliveredInDatabase("m1"));
    receiveRecord(inRoom("g1", "group1", "anna", false));
    EXPECT_EQ(transport->acknowledgements().size(), 1u) << "no delivered acknowledgement to a room";

    transport->setConnected(false);
    received("m2");
    // The two kinds of answer are kept apart by type. A delivered answer filed as a read one would
    // tell bob that an unread message had been read.
    EXPECT_THAT(stored(QKReceiptTypeReadAnswer), IsEmpty());
    auto waiting = stored(QKReceiptTypeDeliveredAnswer);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].chatId, "m2");
    // The mark waits until the acknowledgement has gone out; here it is merely stored.
    EXPECT_FALSE(deliveredInDatabase("m2"));

    transport->setConnected(true);
    chatManager->runOnChatQueueSync([&] { receive->reconnectPass(nullptr); });
    EXPECT_THAT(transport->acknowledgements(), ElementsAre("delivered:m1>" + bobJid(), "delivered:m2>" + bobJid()))
        << "resent as delivered, never as read";
    EXPECT_THAT(stored(QKReceiptTypeDeliveredAnswer), IsEmpty());
}

TEST_F(Acknowledgements, GroupAndChatroomMessagesKeepTheirReadStateLocally) {
    receiveRecord(inRoom("g1", "group1", "anna", false));
    auto message = conversations->conversationInMemory("group1")->internal()->loadMessageWithId("g1");
    ASSERT_TRUE(message);
    // Being disconnected would make a one-to-one read answer go into the Receipt table. A group
    // message takes neither that way nor the stream, and is marked read at once.
    transport->setConnected(false);
    receive->sendReadAckForMessage(message);
    EXPECT_TRUE(message->isReadAcked());
    EXPECT_TRUE(readAckedInDatabase("g1"));
    EXPECT_THAT(stored(QKReceiptTypeReadAnswer), IsEmpty());
    transport->setConnected(true);
    chatManager->runOnChatQueueSync([&] { receive->reconnectPass(nullptr); });
    EXPECT_THAT(transport->acknowledgements(), IsEmpty());
}

TEST_F(Acknowledgements, AcksFromOthersMarkMessagesOfLoadedConversationsOnly) {
    // The user's own message to bob, in a loaded conversation.
    auto own = QKMessage::initWithReceiver("bob", kAccount,
                                           {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("x"))});
    own->setMessageId("own1");
    own->setConversationChatter("bob");
    // Asking the manager for the conversation also loads it, which is the condition for an
    // acknowledgement to take effect.
    auto conversation = conversations->conversationForChatter("bob", QKConversationTypeChat);
    ASSERT_TRUE(conversation->internal()->insertMessage(own, true, false));
    events();

    XMPPReceiptResp ack;
    ack.fromJid = bobJid();
    ack.toJid = QKUsernameConverter().username2Key(kAccount);
    ack.chatId = "own1";
    chatManager->runOnChatQueueSync([&] {
        receive->didReceiveHasDeliveredResponse(ack);
        receive->didReceiveHasReadResponse(ack);
    });
    EXPECT_THAT(events(), ElementsAre("delivered:own1:bob", "read:own1:bob"));
    EXPECT_TRUE(readAckedInDatabase("own1"));
    EXPECT_TRUE(deliveredInDatabase("own1"));

    // An anonymous chat: the acknowledgement comes from the occupant, the chatter is
    // "<group id>__<nickname>".
    auto anonymous = conversations->conversationForChatter("g1__nick", QKConversationTypeChat);
    auto toNick = QKMessage::initWithReceiver("g1__nick", kAccount,
                                              {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("z"))});
    toNick->setMessageId("own3");
    toNick->setConversationChatter("g1__nick");
    ASSERT_TRUE(anonymous->internal()->insertMessage(toNick, true, false));
    events();
    XMPPReceiptResp fromOccupant;
    // The address is that of the room, so the peer has to be put together from the two parts: "g1"
    // and "nick" give "g1__nick", the chatter of the conversation above.
    fromOccupant.fromJid = QKUsernameConverter().groupId2Key("g1");
    fromOccupant.toJid = QKUsernameConverter().username2Key(kAccount);
    fromOccupant.chatId = "own3";
    fromOccupant.isAnonymous = true;
    fromOccupant.anonymousNick = "nick";
    chatManager->runOnChatQueueSync([&] { receive->didReceiveHasReadResponse(fromOccupant); });
    EXPECT_THAT(events(), ElementsAre("read:own3:g1__nick"));
    EXPECT_TRUE(readAckedInDatabase("own3"));

    // Carol's conversation is not loaded: nothing happens, also not in the database.
    auto other = QKMessage::initWithReceiver("carol", kAccount,
                                             {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("y"))});
    other->setMessageId("own2");
    other->setConversationChatter("carol");
    // Built directly and not through the manager, so the message gets its row in the database
    // while the manager knows of no loaded conversation with carol.
    auto loose = QKConversationInternal::initWithChatter("carol", QKConversationTypeChat);
    ASSERT_TRUE(loose->insertMessage(other, false, false));
    ack.fromJid = QKUsernameConverter().username2Key("carol");
    ack.chatId = "own2";
    chatManager->runOnChatQueueSync([&] { receive->didReceiveHasReadResponse(ack); });
    EXPECT_THAT(events(), IsEmpty());
    // The insert above succeeded, so the row exists and false means that it was left unmarked.
    EXPECT_FALSE(readAckedInDatabase("own2"));
}

TEST_F(Acknowledgements, APeerAnswersOnlyForMessagesOfItsOwnConversation) {
    auto toBob = QKMessage::initWithReceiver("bob", kAccount,
                                             {QKTextMessageBody::initWithChatObject(QKChatText::initWithText("x"))});
    toBob->setMessageId("to-bob");
    toBob->setConversationChatter("bob");
    ASSERT_TRUE(conversations->conversationForChatter("bob", QKConversationTypeChat)->internal()->insertMessage(toBob, true, false));
    // With carol's conversation loaded, the acknowledgement cannot be ignored merely for lack of
    // one. It has to fail because "to-bob" is not among her messages.
    ASSERT_TRUE(conversations->conversationForChatter("carol", QKConversationTypeChat));
    events();

    // Carol, whose conversation is loaded too, names the message to bob.
    XMPPReceiptResp ack;
    ack.fromJid = QKUsernameConverter().username2Key("carol");
    ack.toJid = QKUsernameConverter().username2Key(kAccount);
    ack.chatId = "to-bob";
    chatManager->runOnChatQueueSync([&] {
        receive->didReceiveHasDeliveredResponse(ack);
        receive->didReceiveHasReadResponse(ack);
    });
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_FALSE(readAckedInDatabase("to-bob"));
    EXPECT_FALSE(deliveredInDatabase("to-bob"));
    // The message in memory must stay unmarked too, or bob would appear to have read it until the
    // next start.
    EXPECT_FALSE(toBob->isReadAcked());
}

TEST_F(Acknowledgements, TheReceiptTableOperations) {
    // The type is not set here, and the counts below show that a new receipt is a read answer by
    // default.
    QKReceipt a;
    a.chatId = "a";
    a.from = kAccount;
    a.to = "bob";
    QKReceipt b = a;
    b.chatId = "b";
    QKReceipt d = a;
    // Same message id as the first receipt but another type: both must fit in the table, since a
    // message can wait for a read and a delivered answer at once.
    d.chatId = "a";
    d.type = QKReceiptTypeDeliveredAnswer;
    EXPECT_TRUE(receive->saveReceipt(a));
    EXPECT_TRUE(receive->saveReceipts({b, d}));
    EXPECT_EQ(receive->loadAllReceiptsForType(QKReceiptTypeReadAnswer).size(), 2u);
    ASSERT_TRUE(receive->loadReceipt("a", QKReceiptTypeDeliveredAnswer));
    EXPECT_EQ(receive->loadReceipt("a", QKReceiptTypeDeliveredAnswer)->type, QKReceiptTypeDeliveredAnswer);
    EXPECT_FALSE(receive->loadReceipt("b", QKReceiptTypeDeliveredAnswer));
    // The unknown id "zz" is passed over; the two known ones are still returned.
    EXPECT_EQ(receive->loadReceipts({"a", "b", "zz"}, QKReceiptTypeReadAnswer).size(), 2u);
    EXPECT_TRUE(receive->removeReceipt(a));
    // "b" remains. The delivered answer that shares the id "a" must survive this removal as well,
    // which the later count of 1 confirms.
    EXPECT_EQ(receive->loadAllReceiptsForType(QKReceiptTypeReadAnswer).size(), 1u);
    EXPECT_TRUE(receive->removeAllReceiptsForType(QKReceiptTypeReadAnswer));
    EXPECT_THAT(receive->loadAllReceiptsForType(QKReceiptTypeReadAnswer), IsEmpty());
    EXPECT_EQ(receive->loadAllReceiptsForType(QKReceiptTypeDeliveredAnswer).size(), 1u) << "other types stay";
    EXPECT_TRUE(receive->removeReceipts({d}));
    EXPECT_THAT(receive->loadAllReceiptsForType(QKReceiptTypeDeliveredAnswer), IsEmpty());
}

}  // namespace
