/*
 * Exercises the offline message buffer through the receive side and, in one test, on its own.
 * Records go in with receiveRecord(), advance() moves the virtual clock, and events() hands back
 * what was announced since its previous call and empties the record. Each expectation therefore
 * covers only the stretch since the last events() call, and the exact list also proves that
 * nothing else was announced. Times in the messages count from the first message of a period,
 * which is what starts the timer.
 */
#include "ChatService/QKChatManagerChat/Receive/QKOfflineMessageBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ChatService/QKChatManagerChat/Receive/QKReceiveTestSupport.h"
#include "Platform/Core/Bundle.h"

namespace {

using namespace qkrecvtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OfflineBatches : public ReceiveTest {
protected:
    std::string joinedRoom = "room1";
    void SetUp() override {
        ReceiveTest::SetUp();
        // The lambda reads joinedRoom when it is asked, not now, so a test can change the room
        // later. It has to follow the base SetUp(), which creates receive.
        receive->setChatroomJoinedTest([this](const std::string& id) { return id == joinedRoom; });
    }
};

// With a three-second interval the ticks fall at t = 3 and t = 6. The first finds ten gathered
// messages and announces them; the second finds none and ends the period. Later messages do not
// push a tick back: the last one arrives at t = 1.8 and the batch still goes out at 3.
TEST_F(OfflineBatches, TenMessagesThenSilenceMakeOneBatchAndTheFinishOneIntervalLater) {
    std::string all;
    for (int i = 0; i < 10; ++i) {
        const std::string id = "off" + std::to_string(i);
        receiveRecord(oneToOne(id, "bob", true));
        // Builds the same comma-joined form that ids() gives, so the check covers the order of the
        // batch as well as its content.
        all += (i ? "," : "") + id;
        advance(0.2);
    }
    // t = 2.0: the period runs, nothing is announced message by message.
    EXPECT_THAT(events(), ElementsAre("willOffline"));
    EXPECT_EQ(receive->offlineMessageBuffer().offlineMessageStatus(), QKOfflineMessageStatusReceiving);
    EXPECT_EQ(unreadOf("bob"), 10) << "stored and counted at once, announced with the batch";

    advance(0.9);
    EXPECT_THAT(events(), IsEmpty()) << "t = 2.9";
    advance(0.1);
    EXPECT_THAT(events(), ElementsAre("offline:" + all, "unread")) << "t = 3";
    advance(2.9);
    EXPECT_THAT(events(), IsEmpty()) << "t = 5.9";
    advance(0.1);
    EXPECT_THAT(events(), ElementsAre("finished", "finishedCmd")) << "t = 6";
    EXPECT_EQ(receive->offlineMessageBuffer().offlineMessageStatus(), QKOfflineMessageStatusFinished);
    advance(10);
    EXPECT_THAT(events(), IsEmpty()) << "the timer is gone";
}

TEST_F(OfflineBatches, AnOnlineMessageEndsThePeriodAndIsAnnouncedByItself) {
    receiveRecord(oneToOne("off1", "bob", true));
    receiveRecord(oneToOne("off2", "carol", true));
    advance(1);
    receiveRecord(oneToOne("live", "bob", false));
    // A single call takes everything, because a second one would return only later events.
    auto seen = events();
    // The buffer announces on its own queue: the online message may come before or after it.
    std::vector<std::string> fromBuffer;
    // Dropping the two events whose place is not fixed leaves the buffer's own sequence, which can
    // be checked in strict order: the gathered batch has to go out before the finish.
    for (const auto& e : seen) {
        if (e != "msg:live" && e != "unread") fromBuffer.push_back(e);
    }
    EXPECT_THAT(fromBuffer, ElementsAre("willOffline", "offline:off1,off2", "finished", "finishedCmd"));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "msg:live"), 1);
    // A lower bound, since both the batch and the online message may report a changed count.
    EXPECT_GE(std::count(seen.begin(), seen.end(), "unread"), 1);
    EXPECT_EQ(receive->offlineMessageBuffer().offlineMessageStatus(), QKOfflineMessageStatusFinished);
    // Six seconds span two whole intervals, enough for a leftover timer to show itself.
    advance(6);
    EXPECT_THAT(events(), IsEmpty()) << "no tick after the manual finish";

    // A later offline message starts a new period.
    receiveRecord(oneToOne("off3", "bob", true));
    advance(3);
    EXPECT_THAT(events(), ElementsAre("willOffline", "offline:off3", "unread"));
}

// The first message of a period chooses the interval. Here r1 is a chatroom message, so ticks fall
// at 1, 2 and 3; o1 and o2 are one-to-one messages but join the running period and leave its
// interval alone.
TEST_F(OfflineBatches, APeriodThatBeginsWithAChatroomMessageTicksEverySecond) {
    receiveRecord(inRoom("r1", "room1", "anna", true, true));
    advance(0.5);
    receiveRecord(oneToOne("o1", "bob", true));
    EXPECT_EQ(receive->offlineMessageBuffer().offlineMessageCacheSeconds(), 1);
    advance(0.5);
    EXPECT_THAT(events(), ElementsAre("willOffline", "offline:r1,o1", "unread")) << "t = 1";
    receiveRecord(oneToOne("o2", "bob", true));
    advance(1);
    EXPECT_THAT(events(), ElementsAre("offline:o2", "unread")) << "t = 2, still one second";
    advance(1);
    EXPECT_THAT(events(), ElementsAre("finished", "finishedCmd")) << "t = 3";
    EXPECT_EQ(receive->offlineMessageBuffer().offlineMessageCacheSeconds(), 1) << "until another period begins";

    receiveRecord(oneToOne("o3", "bob", true));
    // Discards the "willOffline" of the new period, so that the next checks see only what the
    // clock brings.
    events();
    EXPECT_EQ(receive->offlineMessageBuffer().offlineMessageCacheSeconds(), 3);
    advance(2.9);
    EXPECT_THAT(events(), IsEmpty());
    advance(0.1);
    EXPECT_THAT(events(), ElementsAre("offline:o3", "unread"));
}

TEST_F(OfflineBatches, IntervalsComeFromTheSettingsAndTheSetter) {
    platform::ScopedSetting normal("chat.waits.offlineMessageSeconds", 2);
    platform::ScopedSetting room("chat.waits.offlineChatroomMessageSeconds", 0.5);
    // Created after both overrides are in place, and reports the 2 at once. Its delegate is the
    // shared chat manager, so its events still reach the fixture's recorder.
    auto buffer = QKOfflineMessageBuffer::initWithDelegate(chatManager);
    EXPECT_EQ(buffer->offlineMessageCacheSeconds(), 2);

    auto message = QKMessage::init();
    message->setMessageId("m1");
    message->setMessageType(QKMessageTypeChatRoom);
    buffer->startReceiveOfflineMessage(message, false);
    // Waits until the start has run on the buffer's queue; otherwise the clock could move before
    // there is a timer to fire.
    buffer->bufferQueue()->sync([] {});
    EXPECT_EQ(buffer->offlineMessageCacheSeconds(), 0.5);
    clock->advance(platform::seconds(0.5));
    buffer->bufferQueue()->sync([] {});
    // No queues are passed because events() would drain the fixture's buffer, not this one, whose
    // queue was drained by hand just above.
    EXPECT_THAT(recorder->take(), ElementsAre("willOffline", "offline:m1", "unread"));

    buffer->setOfflineMessageCacheSeconds(7);
    buffer->setOfflineMessageCacheSeconds(0);  // refused: the timer would spin
    EXPECT_EQ(buffer->offlineMessageCacheSeconds(), 7);
    buffer->resetOfflineMessageBuffer();
    buffer->bufferQueue()->sync([] {});
    EXPECT_EQ(buffer->offlineMessageStatus(), QKOfflineMessageStatusIdle);
}

TEST_F(OfflineBatches, CommandsGoToTheirOwnBatchAndResetOrLeavingDropsWhatWasGathered) {
    receiveRecord(oneToOne("c1", "bob", true, cmdBodies("refresh")));
    receiveRecord(oneToOne("t1", "bob", true));
    receiveRecord(oneToOne("t2", "carol", true));
    // Taken out before the tick, so t2 is missing from the batch while bob's t1 stays.
    receive->offlineMessageBuffer().clearOfflineMessagesForChatter("carol");
    advance(3);
    EXPECT_THAT(events(), ElementsAre("willOffline", "offline:t1", "offlineCmd:c1", "unread"));

    // The period that c1 began is still running, so t3 joins it without a second "willOffline".
    receiveRecord(oneToOne("t3", "bob", true));
    receive->resetOfflineMessageBuffer();  // log-off
    advance(6);
    EXPECT_THAT(events(), IsEmpty()) << "the reset stops the period without announcing";
    EXPECT_EQ(receive->offlineMessageBuffer().offlineMessageStatus(), QKOfflineMessageStatusIdle);
}

}  // namespace
