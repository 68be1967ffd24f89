#include "ChatService/Conversations/QKConversation.h"

#include <gmock/gmock.h>

#include "ChatService/Conversations/QKConversationsTestSupport.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/KeyedArchiver.h"

using namespace qkconvtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ConversationTest : public ConversationsTest {
protected:
    void SetUp() override {
        ConversationsTest::SetUp();
        delegate_ = std::make_shared<CountingConversationDelegate>();
        conversation_ = looseConversation("Velto_Anna", delegate_);
    }
    QKConversationInternal& internal() { return *conversation_->internal(); }

    std::shared_ptr<CountingConversationDelegate> delegate_;
    QKConversationPtr conversation_;
};

TEST_F(ConversationTest, ChatterIsLowerCasedAndMessagesOfOtherChattersAreRefused) {
    EXPECT_EQ(conversation_->chatter(), "velto_anna");
    EXPECT_FALSE(internal().insertMessage(textMessage("Velto_Anna", 100), true));
    EXPECT_FALSE(internal().insertMessage(textMessage("velto_bob", 100), true));
    EXPECT_FALSE(internal().insertMessage(nullptr, true));
    EXPECT_EQ(db().allMessagesCountForChatter("velto_anna"), 0);
    EXPECT_EQ(conversation_->unreadMessagesCount(), 0u);
}

TEST_F(ConversationTest, AMessageReadsItsConversationFromTheDatabase) {
    auto message = textMessage("velto_anna", 100);
    EXPECT_EQ(conversationOfMessage(*message), nullptr) << "no row yet";
    ASSERT_TRUE(db().insertConversation(conversation_->toRecord(), kAccount));
    ASSERT_TRUE(internal().insertMessage(message, true));
    auto found = conversationOfMessage(*message);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->chatter(), "velto_anna");
    EXPECT_NE(found, conversation_) << "read from the database, not the one in memory";
    ASSERT_NE(found->latestMessage(), nullptr);
    EXPECT_EQ(found->latestMessage()->messageId(), message->messageId());
    EXPECT_EQ(conversationOfMessage(*textMessage("velto_bob", 100)), nullptr);
}

TEST_F(ConversationTest, InsertingCountsUnreadMessagesAndAnnouncesByFlags) {
    struct Case {
        const char* name;
        bool isRead;
        bool append2Chat;
        bool sendEvent;
        std::uint64_t unread;
        int announcements;
        bool latestSet;
    };
    const Case cases[] = {
        {"unread, shown, announced", false, true, true, 1, 1, true},
        {"unread, shown, silent", false, true, false, 1, 0, true},
        {"read, shown", true, true, true, 0, 0, true},
        {"unread, row only", false, false, true, 0, 0, false},
    };
    std::int64_t time = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_->count = 0;
        auto conversation = looseConversation("velto_" + std::to_string(time), delegate_);
        auto message = textMessage(conversation->chatter(), ++time, c.isRead);
        ASSERT_TRUE(conversation->internal()->insertMessage(message, c.append2Chat, c.sendEvent));
        EXPECT_EQ(db().allMessagesCountForChatter(conversation->chatter()), 1);
        EXPECT_EQ(conversation->unreadMessagesCount(), c.unread);
        EXPECT_EQ(delegate_->count, c.announcements);
        EXPECT_EQ(conversation->latestMessage() == message, c.latestSet);
        EXPECT_EQ(QKMessagePool::messageWithMessageId(message->messageId()) == message, c.latestSet);
    }
}

TEST_F(ConversationTest, EventFlagOffNeverAnnounces) {
    internal().setEnableUnreadMessagesCountEvent(false);
    ASSERT_TRUE(internal().insertMessage(textMessage("velto_anna", 1), true));
    ASSERT_TRUE(conversation_->markAllMessagesAsRead(true));
    EXPECT_EQ(delegate_->count, 0);
}

TEST_F(ConversationTest, BatchRaisesUnreadByItsUnreadMessagesAndAnnouncesOnce) {
    ASSERT_TRUE(internal().insertMessages(
        {textMessage("velto_anna", 1), textMessage("velto_anna", 3, true), textMessage("velto_anna", 2)}, true));
    EXPECT_EQ(conversation_->unreadMessagesCount(), 2u);
    EXPECT_EQ(delegate_->count, 1);
    EXPECT_EQ(conversation_->latestMessage()->timestamp(), 3);
    EXPECT_FALSE(internal().insertMessages({}, true));
}

TEST_F(ConversationTest, EqualTimestampsMakeTheLaterInsertTheLatest) {
    auto first = textMessage("velto_anna", 500);
    auto second = textMessage("velto_anna", 500);
    ASSERT_TRUE(internal().insertMessage(first, true));
    ASSERT_TRUE(internal().insertMessage(second, true));
    EXPECT_EQ(conversation_->latestMessage(), second);
    // An older message does not take the place.
    ASSERT_TRUE(internal().insertMessage(textMessage("velto_anna", 499), true));
    EXPECT_EQ(conversation_->latestMessage(), second);
}

TEST_F(ConversationTest, UnreadCountNeverReadsNegative) {
    internal().setUnreadMessagesCount(-3);
    EXPECT_EQ(conversation_->unreadMessagesCount(), 0u);
    EXPECT_EQ(internal().unreadMessagesCount(), 0);
}

class ConversationPagingTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        for (std::int64_t time : {100, 200, 200, 300}) {
            auto message = textMessage("velto_anna", time);
            ASSERT_TRUE(internal().insertMessage(message, true));
            inserted_.push_back(message);
        }
    }
    std::vector<QKMessagePtr> inserted_;
};

TEST_F(ConversationPagingTest, PagesAreStrictlyBeforeTheTimeOldestFirst) {
    struct Case {
        std::int64_t count;
        std::int64_t before;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {10, 300, {100, 200, 200}},
        {10, 301, {100, 200, 200, 300}},
        {2, 301, {200, 300}},
        {10, 100, {}},
        {0, 1000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " before " << c.before);
        EXPECT_EQ(times(conversation_->loadNumbersOfMessagesBefore(c.count, c.before)), c.expected);
    }
    // Equal times: the newer insert is chosen first, and the objects are the live ones.
    auto one = conversation_->loadNumbersOfMessagesBefore(1, 300);
    ASSERT_TRUE(one && one->size() == 1);
    EXPECT_EQ(one->front(), inserted_[2]);
}

TEST_F(ConversationPagingTest, PagesByMessageIdExcludeThatMillisecond) {
    EXPECT_EQ(times(conversation_->loadNumbersOfMessagesWithMessageId(10, inserted_[2]->messageId())),
              (std::vector<std::int64_t>{100}));
    EXPECT_EQ(times(conversation_->loadNumbersOfMessagesWithMessageId(10, std::nullopt)),
              (std::vector<std::int64_t>{100, 200, 200, 300}));
    EXPECT_THAT(times(conversation_->loadNumbersOfMessagesWithMessageId(10, std::string("no-such-id"))), IsEmpty());
}

TEST_F(ConversationPagingTest, ListLoadsAdoptTheirNewestAsLatest) {
    internal().setLatestMessage(nullptr);
    ASSERT_TRUE(conversation_->loadNumbersOfMessagesBefore(2, 250));
    EXPECT_EQ(conversation_->latestMessage(), inserted_[2]);
    ASSERT_TRUE(conversation_->loadAllMessages());
    EXPECT_EQ(conversation_->latestMessage(), inserted_[3]);
    // An older page leaves a newer latest message in place.
    ASSERT_TRUE(conversation_->loadNumbersOfMessagesBefore(1, 150));
    EXPECT_EQ(conversation_->latestMessage(), inserted_[3]);
}

TEST_F(ConversationPagingTest, PagesByBodyType) {
    EXPECT_EQ(times(conversation_->loadNumbersOfMessagesBefore(10, QKMessageBodyTypeText, 250)),
              (std::vector<std::int64_t>{100, 200, 200}));
    EXPECT_THAT(times(conversation_->loadNumbersOfMessagesBefore(10, QKMessageBodyTypeImage, 1000)), IsEmpty());
}

TEST_F(ConversationPagingTest, RemovingTheLatestMakesTheNextNewestLatest) {
    delegate_->count = 0;
    EXPECT_TRUE(conversation_->removeMessage(inserted_[3]));
    EXPECT_EQ(conversation_->latestMessage(), inserted_[2]);
    EXPECT_EQ(conversation_->unreadMessagesCount(), 3u);
    EXPECT_EQ(delegate_->count, 1);
    EXPECT_EQ(QKMessagePool::messageWithMessageId(inserted_[3]->messageId()), nullptr);
    // By id, for a message that is only in the database.
    QKMessagePool::clearPool();
    EXPECT_EQ(conversation_->removeMessagesWithIds({inserted_[0]->messageId(), "no-such-id"}), 1u);
    EXPECT_EQ(db().allMessagesCountForChatter("velto_anna"), 2);
    EXPECT_EQ(conversation_->unreadMessagesCount(), 2u);
}

TEST_F(ConversationPagingTest, MarkingAllReadAndUnread) {
    delegate_->count = 0;
    EXPECT_TRUE(conversation_->markAllMessagesAsRead(true));
    EXPECT_EQ(conversation_->unreadMessagesCount(), 0u);
    EXPECT_EQ(db().unreadMessagesCountForChatter("velto_anna"), 0);
    EXPECT_TRUE(inserted_[1]->isRead());
    EXPECT_EQ(delegate_->count, 1);

    EXPECT_TRUE(conversation_->markAllMessagesAsRead(false));
    EXPECT_EQ(conversation_->unreadMessagesCount(), 4u);
    EXPECT_FALSE(inserted_[1]->isRead());
    EXPECT_EQ(conversation_->markMessagesAsRead(true), 1u);
}

TEST_F(ConversationTest, MarkingAllReadWithNothingUnreadTouchesNothing) {
    // The row is unread, but the conversation counts none.
    auto message = textMessage("velto_anna", 1);
    ASSERT_TRUE(internal().insertMessage(message, false));
    QKMessagePool::addMessageToPool(message);
    EXPECT_FALSE(conversation_->markAllMessagesAsRead(true));
    EXPECT_EQ(db().unreadMessagesCountForChatter("velto_anna"), 1);
    EXPECT_FALSE(message->isRead());
    EXPECT_EQ(delegate_->count, 0);
}

TEST_F(ConversationPagingTest, MarkingOneMessage) {
    delegate_->count = 0;
    const std::string id = inserted_[1]->messageId();
    EXPECT_TRUE(conversation_->markMessageWithIdAsRead(id, true));
    EXPECT_EQ(conversation_->unreadMessagesCount(), 3u);
    EXPECT_TRUE(inserted_[1]->isRead());
    EXPECT_EQ(db().unreadMessagesCountForChatter("velto_anna"), 3);
    EXPECT_EQ(delegate_->count, 1);
    // Already read, empty id, unknown id, another conversation's message.
    EXPECT_FALSE(conversation_->markMessageWithIdAsRead(id, true));
    EXPECT_FALSE(conversation_->markMessageWithIdAsRead("", true));
    EXPECT_FALSE(conversation_->markMessageWithIdAsRead("no-such-id", true));
    auto other = looseConversation("velto_bob", std::make_shared<CountingConversationDelegate>());
    auto foreign = textMessage("velto_bob", 5);
    ASSERT_TRUE(other->internal()->insertMessage(foreign, true));
    EXPECT_FALSE(conversation_->markMessageAsRead(foreign, true));
    EXPECT_EQ(conversation_->unreadMessagesCount(), 3u);
    // Back to unread, from the database when not pooled.
    QKMessagePool::clearPool();
    EXPECT_TRUE(conversation_->markMessageWithIdAsRead(id, false));
    EXPECT_EQ(conversation_->unreadMessagesCount(), 4u);
    EXPECT_EQ(delegate_->count, 2);
}

TEST_F(ConversationPagingTest, RemovingAllMessages) {
    delegate_->count = 0;
    EXPECT_TRUE(conversation_->removeAllMessages());
    EXPECT_EQ(conversation_->unreadMessagesCount(), 0u);
    EXPECT_EQ(conversation_->latestMessage(), nullptr);
    EXPECT_EQ(db().allMessagesCountForChatter("velto_anna"), 0);
    EXPECT_EQ(QKMessagePool::messageWithMessageId(inserted_[0]->messageId()), nullptr);
    EXPECT_EQ(delegate_->count, 1);
}

TEST_F(ConversationPagingTest, LoggedOutOperationsFailButKeepTheCountHonest) {
    QKConfigManager::shareManager().clearLoginInfo();
    EXPECT_FALSE(internal().insertMessage(textMessage("velto_anna", 400), true));
    EXPECT_FALSE(conversation_->loadAllMessages().has_value());
    EXPECT_FALSE(conversation_->loadNumbersOfMessagesBefore(10, 1000).has_value());
    EXPECT_EQ(conversation_->loadMessageWithId(inserted_[0]->messageId()), nullptr);
    EXPECT_FALSE(conversation_->markMessageWithIdAsRead(inserted_[0]->messageId(), true));
    // The removal of an unread message still lowers the count; removing all clears it.
    EXPECT_FALSE(conversation_->removeMessage(inserted_[0]));
    EXPECT_EQ(conversation_->unreadMessagesCount(), 3u);
    EXPECT_FALSE(conversation_->removeAllMessages());
    EXPECT_EQ(conversation_->unreadMessagesCount(), 0u);
}

TEST_F(ConversationPagingTest, AcknowledgementFlagsReachPoolAndRow) {
    const std::string id = inserted_[0]->messageId();
    EXPECT_TRUE(internal().updateMessageWithIdReadAcked(id, true));
    EXPECT_TRUE(internal().updateMessageWithIdDeliveredAcked(id, true));
    EXPECT_TRUE(inserted_[0]->isReadAcked());
    EXPECT_TRUE(inserted_[0]->isDeliveredAcked());
    auto row = db().fetchMessageForID(id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isReadAcked);
    EXPECT_TRUE(row->isDeliveredAcked);
    EXPECT_FALSE(internal().updateMessageWithIdReadAcked("", true));
}

TEST_F(ConversationTest, LatestMessageFromOthersAndLoadsById) {
    auto received = textMessage("velto_anna", 10);
    auto sent = textMessage("velto_anna", 20, true, true);
    ASSERT_TRUE(internal().insertMessage(received, true));
    ASSERT_TRUE(internal().insertMessage(sent, true));
    EXPECT_EQ(conversation_->latestMessageFromOthers(), received);
    EXPECT_EQ(conversation_->latestMessage(), sent);
    EXPECT_THAT(conversation_->loadMessagesWithIds({sent->messageId(), "no-such-id", received->messageId()}),
                ElementsAre(sent, received));
}

TEST_F(ConversationTest, RemovingAMessageDeletesItsAttachment) {
    const std::string path = library_.appRoot() + "/note.txt";
    ASSERT_FALSE(platform::files::writeFileAtomically(path, std::string("notes")));
    auto body = QKFileMessageBody::initWithChatObject(QKChatFile::initWithFile(path, "note.txt"));
    auto message = QKMessage::initWithReceiver(kAccount, "velto_anna", {body});
    message->setConversationChatter("velto_anna");
    ASSERT_TRUE(internal().insertMessage(message, true));
    const auto stored = body->localPath();
    ASSERT_TRUE(stored && platform::files::exists(*stored)) << stored.value_or("");
    EXPECT_TRUE(conversation_->removeMessage(message));
    EXPECT_FALSE(platform::files::exists(*stored));
}

TEST_F(ConversationTest, ImageThumbnailsGoOnlyWithTheirPictureAndVideoThumbnailsStay) {
    struct Case {
        const char* name;
        bool video;
        bool mainFileExists;
        bool thumbnailRemains;
    };
    const Case cases[] = {
        {"image", false, true, false},
        {"image whose picture is gone", false, false, true},
        {"video", true, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored paths live in the Library folder.
        const std::string main = platform::AppFolders::library() + "/main" + std::to_string(n) + ".bin";
        const std::string thumb = platform::AppFolders::library() + "/thumb" + std::to_string(n++) + ".jpg";
        if (c.mainFileExists) {
            ASSERT_FALSE(platform::files::writeFileAtomically(main, std::string("m")));
        }
        ASSERT_FALSE(platform::files::writeFileAtomically(thumb, std::string("t")));
        QKMessageBodyPtr body;
        if (c.video) {
            auto video = QKVideoMessageBody::initWithChatObject(QKChatVideo::init());
            video->setLocalPath(main);
            video->setThumbnailLocalPath(thumb);
            body = video;
        } else {
            auto image = QKImageMessageBody::initWithImage(QKChatImage::init(), QKChatImage::init());
            image->setLocalPath(main);
            image->setThumbnailLocalPath(thumb);
            ASSERT_EQ(image->thumbnailLocalPath(), thumb);
            body = image;
        }
        auto message = QKMessage::initWithReceiver(kAccount, "velto_anna", {body});
        message->setConversationChatter("velto_anna");
        ASSERT_TRUE(internal().insertMessage(message, true));
        EXPECT_TRUE(conversation_->removeMessage(message));
        EXPECT_FALSE(platform::files::exists(main));
        EXPECT_EQ(platform::files::exists(thumb), c.thumbnailRemains);
    }
}

TEST_F(ConversationTest, SettingsAreStoredInTheConversationRow) {
    auto conversation = manager_->conversationForChatter("velto_anna", QKConversationTypeChat);
    conversation->setExt(platform::Json{{"top", true}});
    conversation->setEnableUnreadMessagesCountEvent(false);
    auto row = db().fetchConversationForChatter("velto_anna", kAccount);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ext, R"({"top":true})");
    EXPECT_FALSE(row->enableUnreadMessagesCountEvent);
}

TEST_F(ConversationTest, ArchiveRoundTripTouchesNoDatabase) {
    auto internal = QKConversationInternal::initWithChatter("Velto_Group", true);
    internal->setUnreadMessagesCount(4);
    internal->setExt(platform::Json{{"k", "v"}});
    internal->setLatestMessage(textMessage("velto_group", 77));
    QKConversation original(internal);
    platform::ArchiveRecord record(QKConversation::kArchiveTypeName);
    original.encodeWithCoder(record);

    auto back = QKConversation::initWithCoder(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->chatter(), "velto_group");
    EXPECT_EQ(back->conversationType(), QKConversationTypeGroupChat);
    EXPECT_TRUE(back->isGroup());
    EXPECT_EQ(back->unreadMessagesCount(), 4u);
    EXPECT_EQ(back->ext(), (platform::Json{{"k", "v"}}));
    ASSERT_TRUE(back->latestMessage());
    EXPECT_EQ(back->latestMessage()->timestamp(), 77);
    EXPECT_TRUE(back->isEqual(original));
    EXPECT_FALSE(db().fetchConversationForChatter("velto_group", kAccount));
}

}  // namespace
