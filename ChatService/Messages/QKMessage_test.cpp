/*
 * Checks the message model on its own and then together with the database and the pool. The first
 * group covers how ids and time stamps are made, addressing, concurrent field access, the links
 * between bodies and their message, the description and the archive. The second group opens a
 * database, inserts messages as rows, changes the objects and calls their update methods, then
 * reads the rows back to see what was written. It also checks which object the pool holds after a
 * successful or a refused write.
 */
#include "ChatService/Messages/QKMessage.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/KeyedArchiver.h"

using platform::Json;
using qkmsgtest::MessagesTest;

namespace {

std::shared_ptr<QKTextMessageBody> textBody(const std::string& text) {
    return QKTextMessageBody::initWithChatObject(QKChatText::initWithText(text));
}

// Lower-case hexadecimal without a prefix, the form a new message's id takes: 255 gives "ff".
std::string hex(std::int64_t value) { return fmt::format("{:x}", value); }

class MessageModelTest : public MessagesTest {};

// Clock readings relative to a whole millisecond n, and the time stamp each gives.
TEST_F(MessageModelTest, IdIsTheRoundedMillisecondAndStrictlyIncreasing) {
    platform::ScopedVirtualClock clock;
    using namespace std::chrono;
    const std::int64_t n = 1'767'225'600'000;
    struct Case {
        microseconds sinceN;
        std::int64_t expected;
    } cases[] = {
        {microseconds(400), n},           // rounds down
        {microseconds(1500), n + 2},      // rounds up
        {microseconds(1500), n + 3},      // the same millisecond again: last + 1
        {microseconds(1600), n + 4},      // still not past the last one
        {microseconds(-5000), n + 5},     // the clock went back
        {microseconds(10'000), n + 10},   // past the last one: the clock's value
    };
    // The cases depend on each other and must run in this order, because each result builds on the
    // last stamp given. After n+2, the reading of 1600 microseconds rounds to n+2 again and is not
    // past the last stamp n+3, so it gives n+4. The clock going back to n-5 then gives n+5, and
    // only n+10 lies ahead of the last stamp and is taken as it is.
    for (const auto& c : cases) {
        clock->setWallTime(platform::Clock::WallTime(milliseconds(n)) + c.sinceN);
        auto message = QKMessage::initWithReceiver("Bob", {});
        EXPECT_EQ(message->timestamp(), c.expected) << c.sinceN.count();
        EXPECT_EQ(message->messageId(), hex(c.expected));
    }
}

TEST_F(MessageModelTest, InitialisersAddressTheMessage) {
    // With no login there is no account to name as sender, and from() is then an empty string
    // rather than an absent value.
    QKConfigManager::shareManager().clearLoginInfo();
    auto noAccount = QKMessage::initWithReceiver("MiXeD", {});
    EXPECT_EQ(noAccount->from(), std::optional<std::string>(""));
    EXPECT_EQ(noAccount->to(), std::optional<std::string>("mixed"));
    EXPECT_EQ(noAccount->conversationChatter(), "mixed");
    EXPECT_EQ(noAccount->messageId(), hex(noAccount->timestamp()));

    auto withSender = QKMessage::initWithReceiver("MiXeD", "SomeOne", {});
    EXPECT_EQ(withSender->from(), std::optional<std::string>("someone"));
    EXPECT_EQ(withSender->to(), std::optional<std::string>("mixed"));
    // With an explicit sender the chatter keeps the spelling it was given, although to() is
    // lower-cased. The form without a sender lower-cases both, so chatter comparisons, which are
    // exact, can differ between the two.
    EXPECT_EQ(withSender->conversationChatter(), "MiXeD");

    auto stored = QKMessage::initMessageWithID("abc", "A", "B", {});
    EXPECT_EQ(stored->messageId(), "abc");
    // A message made from a given id takes no clock reading and no chatter: the time stamp stays 0
    // and the chatter empty until someone sets them.
    EXPECT_EQ(stored->timestamp(), 0);
    EXPECT_EQ(stored->conversationChatter(), "");

    stored->setFrom(std::nullopt);
    EXPECT_FALSE(stored->from().has_value());
}

// The send pipeline and the stream events change a message while a chat screen reads it on the
// main thread (the ThreadSanitizer run checks that this is no data race).
TEST_F(MessageModelTest, FieldsMayBeChangedWhileAnotherThreadReadsThem) {
    auto message = QKMessage::initWithReceiver("peer_bob", {textBody("hi")});
    std::atomic<bool> stop{false};
    // The lambda refers to locals of this test, so the thread must be joined before they go out of
    // scope.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            message->setDeliveryState(i % 2 ? QKMessageDeliveryStateDelivering : QKMessageDeliveryStateDelivered);
            message->setMessageId("srv-" + std::to_string(i));
            message->setIsReadAcked(i % 2 == 0);
            message->setExt(Json{{"n", i}});
        }
        stop = true;
    });
    // The body runs before the flag is tested, so the reader checks the message at least once even
    // if the writer has already finished. The checks are EXPECT rather than ASSERT: a fatal one
    // would return past the join, and destroying a joinable std::thread terminates the process.
    do {
        EXPECT_FALSE(message->toRecord().messageId.empty());
        EXPECT_FALSE(message->description().empty());
    } while (!stop);
    writer.join();
    // The writer's last round is i = 1999, and after the join its values are final.
    EXPECT_EQ(message->messageId(), "srv-1999");
    EXPECT_EQ(message->ext(), (Json{{"n", 1999}}));
}

TEST_F(MessageModelTest, GroupFlagMapsOntoTheType) {
    auto message = QKMessage::init();
    // A chat room counts as a group too, but the flag cannot express the difference: setting it to
    // true turns the chat room into a group chat. Copying isGroup() from one message to another
    // would therefore lose the chat room type.
    message->setMessageType(QKMessageTypeChatRoom);
    EXPECT_TRUE(message->isGroup());
    message->setIsGroup(true);
    EXPECT_EQ(message->messageType(), QKMessageTypeGroupChat);
    message->setIsGroup(false);
    EXPECT_EQ(message->messageType(), QKMessageTypeChat);
    EXPECT_FALSE(message->isGroup());
}

TEST_F(MessageModelTest, BodiesPointToTheMessageThatListsThem) {
    auto first = textBody("1");
    auto second = textBody("2");
    auto message = QKMessage::initWithReceiver("bob", {first, second});
    EXPECT_EQ(first->message(), message);

    // The second body is in both the old list and the new one. Clearing the old links has to come
    // before setting the new ones, or this body would end up without its message.
    message->setMessageBodies({second});
    EXPECT_EQ(first->message(), nullptr);
    EXPECT_EQ(second->message(), message);  // cleared and set again

    // The list is returned as a copy, so the later addition leaves this one at a single element.
    auto snapshot = message->messageBodies();
    auto after = message->addMessageBody(first);
    EXPECT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(after.size(), 2u);
    // A null body is ignored, and the call returns the list as it stands.
    EXPECT_EQ(message->addMessageBody(nullptr).size(), 2u);

    // The list now holds second, first, first, since adding does not filter duplicates. Removing
    // first takes both occurrences and leaves one element.
    message->addMessageBody(first);
    auto left = message->removeMessageBody(first);
    ASSERT_EQ(left.size(), 1u);  // every occurrence goes
    EXPECT_EQ(left[0], second);
    EXPECT_EQ(first->message(), nullptr);
}

TEST_F(MessageModelTest, DescriptionKeepsGroupSenderToGroupMessages) {
    auto message = QKMessage::initWithReceiver("bob", {textBody("hi")});
    message->setGroupSenderName("anna");
    auto one = platform::json::parse(message->description());
    ASSERT_TRUE(one);
    // The name was set above but is left out because the message is not a group message; ext is
    // left out because none was set.
    EXPECT_FALSE(one->contains("groupSenderName"));
    EXPECT_FALSE(one->contains("ext"));
    EXPECT_EQ((*one)["isAcked"], false);
    ASSERT_EQ((*one)["bodies"].size(), 1u);
    // Each element of bodies is a string that itself contains JSON, so it has to be parsed a
    // second time.
    EXPECT_EQ(platform::json::parse((*one)["bodies"][0].get<std::string>())->at("msg"), "hi");

    message->setMessageType(QKMessageTypeGroupChat);
    message->setExt(Json{{"k", 1}});
    auto group = platform::json::parse(message->description());
    EXPECT_EQ((*group)["groupSenderName"], "anna");
    EXPECT_EQ((*group)["ext"]["k"], 1);
}

TEST_F(MessageModelTest, ArchiveRoundTrip) {
    auto location = QKLocationMessageBody::initWithChatObject(QKChatLocation::initWithLatitude(1.5, 2.5, "here"));
    // Runs once with no bodies and once with two of different types, so that an empty list is
    // shown to decode as an empty list and not as a failure.
    for (bool withBodies : {false, true}) {
        auto message = QKMessage::initWithReceiver("bob", withBodies ? QKMessage::Bodies{textBody("x"), location}
                                                                     : QKMessage::Bodies{});
        message->setIsDeliveredAcked(true);
        message->setIsReadAcked(true);
        message->setIsAnonymous(true);
        message->setRequireEncryption(true);
        message->setDeliveryState(QKMessageDeliveryStateFailure);
        message->setMessageType(QKMessageTypeChatRoom);
        message->setGroupSenderName("anna");
        message->setExt(Json{{"a", Json::array({1, 2})}});

        // The message goes through a record, the archived bytes, a second record and back to a
        // message, so both its own coding and the archive format take part.
        platform::ArchiveRecord record(QKMessage::kArchiveTypeName);
        message->encodeWithCoder(record);
        auto data = platform::KeyedArchiver::archivedDataWithRootObject(record);
        auto decodedRecord = platform::KeyedUnarchiver::unarchiveObjectWithData(data, {QKMessage::kArchiveTypeName, {}});
        ASSERT_TRUE(decodedRecord);
        auto decoded = QKMessage::initWithCoder(*decodedRecord);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->messageId(), message->messageId());
        EXPECT_EQ(decoded->from(), message->from());
        EXPECT_EQ(decoded->to(), message->to());
        EXPECT_EQ(decoded->timestamp(), message->timestamp());
        EXPECT_EQ(decoded->conversationChatter(), "bob");
        EXPECT_TRUE(decoded->isDeliveredAcked());
        EXPECT_TRUE(decoded->isReadAcked());
        EXPECT_TRUE(decoded->isAnonymous());
        EXPECT_TRUE(decoded->requireEncryption());
        EXPECT_EQ(decoded->deliveryState(), QKMessageDeliveryStateFailure);
        EXPECT_EQ(decoded->messageType(), QKMessageTypeChatRoom);
        EXPECT_EQ(decoded->groupSenderName(), "anna");
        EXPECT_EQ(decoded->ext(), message->ext());
        auto bodies = decoded->messageBodies();
        ASSERT_EQ(bodies.size(), withBodies ? 2u : 0u);
        if (withBodies) {
            // The static casts check nothing at run time and rely on the bodies coming back in the
            // order they were listed: text first, location second. The size assertion above keeps
            // the indexes valid.
            EXPECT_EQ(std::static_pointer_cast<QKTextMessageBody>(bodies[0])->text(), "x");
            EXPECT_EQ(std::static_pointer_cast<QKLocationMessageBody>(bodies[1])->address(), "here");
        }
    }
}

TEST_F(MessageModelTest, ArchiveWithBrokenBodiesDecodesToNothing) {
    // These are valid JSON that is an object instead of an array, text that is no JSON at all, and
    // an array that breaks off. Each must make the whole decode return null rather than a message
    // without bodies.
    for (const char* bodies : {"{\"messageBodyType\":1}", "not json", "[1,"}) {
        platform::ArchiveRecord record(QKMessage::kArchiveTypeName);
        QKMessage::init()->encodeWithCoder(record);
        record.encodeString(bodies, "bodies");
        EXPECT_EQ(QKMessage::initWithCoder(record), nullptr) << bodies;
    }
}

// Base for the tests that need rows to update: the common set-up runs first, then the database is
// opened.
class MessageWriteThroughTest : public MessagesTest {
protected:
    void SetUp() override {
        MessagesTest::SetUp();
        openDatabase();
    }
    // Inserts the message as a row under its own chatter and the test account, then hands back the
    // same object, so that later updates have a row to change. It returns a value, so it can use
    // EXPECT but not ASSERT, which needs a void function.
    std::shared_ptr<QKMessage> stored(std::shared_ptr<QKMessage> message) {
        auto record = message->toRecord();
        EXPECT_TRUE(DXDBManager::sharedInstance().insertMessage(record, message->conversationChatter(),
                                                                qkmsgtest::kAccount));
        return message;
    }
};

TEST_F(MessageWriteThroughTest, FailedStatusAtLogOff) {
    auto delivered = stored(QKMessage::initWithReceiver("bob", {textBody("a")}));
    delivered->setDeliveryState(QKMessageDeliveryStateDelivered);
    // A message already delivered has nothing to fail: the call returns false, keeps the state and
    // does not pool the object.
    EXPECT_FALSE(delivered->updateMessageStatusFailedToDB());
    EXPECT_EQ(delivered->deliveryState(), QKMessageDeliveryStateDelivered);
    EXPECT_EQ(QKMessagePool::messageWithMessageId(delivered->messageId()), nullptr);

    auto delivering = stored(QKMessage::initWithReceiver("bob", {textBody("b")}));
    delivering->setDeliveryState(QKMessageDeliveryStateDelivering);
    EXPECT_TRUE(delivering->updateMessageStatusFailedToDB());
    EXPECT_EQ(DXDBManager::sharedInstance().fetchMessageForID(delivering->messageId())->deliveryState,
              QKMessageDeliveryStateFailure);
    // The successful write also put the object into the pool, where nothing had added it before.
    EXPECT_EQ(QKMessagePool::messageWithMessageId(delivering->messageId()), delivering);

    // A received message with a running download: only the running status turns failed.
    auto picture = QKImageMessageBody::initWithImage(QKChatImage::init(), QKChatImage::init());
    picture->setAttachmentDownloadStatus(QKAttachmentDownloading);
    picture->setThumbnailDownloadStatus(QKAttachmentDownloadSucceeded);
    // The account is the receiver and bob the sender here, which makes this a received message.
    auto received = stored(QKMessage::initWithReceiver(qkmsgtest::kAccount, "bob", {picture}));
    EXPECT_TRUE(received->updateMessageStatusFailedToDB());
    // Reads the row again and rebuilds the bodies from it, so the statuses checked are the stored
    // ones and not those of the object in memory.
    auto row = DXDBManager::sharedInstance().fetchMessageForID(received->messageId());
    auto reread = QKMessage::fromRecord(*row)->messageBodies();
    ASSERT_EQ(reread.size(), 1u);
    auto image = std::static_pointer_cast<QKImageMessageBody>(reread[0]);
    EXPECT_EQ(image->attachmentDownloadStatus(), QKAttachmentDownloadFailed);
    EXPECT_EQ(image->thumbnailDownloadStatus(), QKAttachmentDownloadSucceeded);

    // A received text has no download that could be running, so there is nothing to write and the
    // result is false.
    auto text = stored(QKMessage::initWithReceiver(qkmsgtest::kAccount, "bob", {textBody("c")}));
    EXPECT_FALSE(text->updateMessageStatusFailedToDB());
}

TEST_F(MessageWriteThroughTest, WritesOneAspectAndPoolsTheWrittenObject) {
    auto message = stored(QKMessage::initWithReceiver("bob", {textBody("a")}));
    // A second object with the same id takes the place in the pool, so the check after the write
    // can tell whether the written object replaced it.
    auto older = QKMessage::initMessageWithID(message->messageId(), "x", "y", {});
    QKMessagePool::addMessageToPool(older);

    message->setDeliveryState(QKMessageDeliveryStateDelivered);
    EXPECT_TRUE(message->updateMessageDeliveryStateToDB());
    EXPECT_EQ(QKMessagePool::messageWithMessageId(message->messageId()), message);

    message->setExt(Json{{"k", "v"}});
    EXPECT_TRUE(message->updateMessageExtToDB());
    message->setMessageBodies({textBody("changed")});
    EXPECT_TRUE(message->updateMessageBodiesToDB());
    // The row is read once after three separate writes, so it also shows that a later write did
    // not undo an earlier one.
    auto row = DXDBManager::sharedInstance().fetchMessageForID(message->messageId());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->deliveryState, QKMessageDeliveryStateDelivered);
    auto reread = QKMessage::fromRecord(*row);
    EXPECT_EQ(reread->ext(), (Json{{"k", "v"}}));
    EXPECT_EQ(std::static_pointer_cast<QKTextMessageBody>(reread->messageBodies().at(0))->text(), "changed");

    // Refused writes leave the pool alone.
    QKMessagePool::clearPool();
    // An empty id names no row, and the message further down has an empty body list; both updates
    // return false. The pool was cleared before, so a count of 0 proves that neither call added
    // its object.
    auto unknown = QKMessage::initMessageWithID("", "a", "b", {});
    EXPECT_FALSE(unknown->updateMessageDeliveryStateToDB());
    message->setMessageBodies({});
    EXPECT_FALSE(message->updateMessageBodiesToDB());
    EXPECT_EQ(QKMessagePool::sharedInstance().count(), 0u);
}

TEST_F(MessageWriteThroughTest, RowRoundTripKeepsEveryField) {
    auto message = QKMessage::initWithReceiver("Bob", "anna", {textBody("a")});
    message->setIsRead(true);
    message->setIsOfflineMessage(true);
    message->setIsEncryptedOnServer(true);
    message->setGroupSenderName("g");
    message->setMessageType(QKMessageTypeGroupChat);
    auto back = QKMessage::fromRecord(message->toRecord());
    // Comparing whole records covers every field a record carries in one step, so a field dropped
    // by fromRecord shows up when its value differs from the default.
    EXPECT_EQ(back->toRecord(), message->toRecord());
    EXPECT_EQ(back->conversationChatter(), "Bob");
}

}  // namespace
