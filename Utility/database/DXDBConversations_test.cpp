/*
 * Checks conversation rows together with the messages that belong to them. A fetched conversation
 * carries its latest message and unread count, which follow from the stored messages and not from
 * the inserted record. Deleting conversations leaves or takes messages depending on a flag, and
 * calls naming an account that is not open are refused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utility/database/DXDBTestSupport.h"

using namespace dxdbtest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using ConversationsTest = DatabaseTest;

// Fields not set here keep the record's defaults, so a test sets only what it is about.
DXConversationRecord conversation(const std::string& chatter, std::int64_t type = 0) {
    DXConversationRecord record;
    record.chatter = chatter;
    record.conversationType = type;
    return record;
}

std::vector<std::string> chattersOf(const std::vector<DXConversationRecord>& conversations) {
    return fieldOf(conversations, &DXConversationRecord::chatter);
}

TEST_F(ConversationsTest, RowComesBackWithLatestMessageAndUnreadCount) {
    auto stored = conversation("group1", 1);
    stored.enableUnreadMessagesCountEvent = false;
    stored.ext = R"({"top":true})";
    ASSERT_TRUE(db.insertConversation(stored, kAccount));
    // The chatter alone names the row: another type does not make a second conversation, and the
    // stored type stays 1, as checked below.
    EXPECT_FALSE(db.insertConversation(conversation("group1", 0), kAccount));
    EXPECT_FALSE(db.insertConversation(conversation(""), kAccount));

    // This message has the highest time, 30, but is inserted between the other two and is marked
    // read. It must therefore be the latest message, whatever the insertion order, while only "a"
    // and "b" count as unread.
    auto read = makeMessage("r", "group1", 30);
    read.isRead = true;
    insert({makeMessage("a", "group1", 10), read, makeMessage("b", "group1", 20)});

    auto found = db.fetchConversationForChatter("group1", kAccount);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->conversationType, 1);
    EXPECT_FALSE(found->enableUnreadMessagesCountEvent);
    EXPECT_EQ(found->ext, R"({"top":true})");
    ASSERT_TRUE(found->latestMessage);
    EXPECT_EQ(found->latestMessage->messageId, "r");
    EXPECT_EQ(found->unreadMessagesCount, 2);

    EXPECT_FALSE(db.fetchConversationForChatter("nobody", kAccount));
    EXPECT_FALSE(db.fetchConversationForChatter("", kAccount));
    EXPECT_FALSE(db.fetchConversationForChatter("group1", kOtherAccount));
}

TEST_F(ConversationsTest, AllConversationsWithMessagesComeFirst) {
    EXPECT_THAT(*db.fetchAllConversationsForAccount(kAccount), IsEmpty());
    for (const char* chatter : {"empty1", "busy1", "empty2", "busy2"})
        ASSERT_TRUE(db.insertConversation(conversation(chatter), kAccount));
    insert({makeMessage("m1", "busy2", 1), makeMessage("m2", "busy1", 2)});

    auto all = db.fetchAllConversationsForAccount(kAccount);
    ASSERT_TRUE(all);
    // busy1 leads because its message has time 2 against 1 for busy2, although busy2's message was
    // inserted first. The two without messages follow in the order they were inserted.
    EXPECT_THAT(chattersOf(*all), ElementsAre("busy1", "busy2", "empty1", "empty2"));
    EXPECT_EQ((*all)[0].latestMessage->messageId, "m2");
    // A conversation without messages has no latest message, not an empty one.
    EXPECT_FALSE((*all)[2].latestMessage);
    EXPECT_FALSE(db.fetchAllConversationsForAccount(kOtherAccount));
}

TEST_F(ConversationsTest, DeletingAConversationOptionallyTakesItsMessages) {
    for (const char* chatter : {"a", "b", "c"})
        ASSERT_TRUE(db.insertConversation(conversation(chatter), kAccount));
    insert({makeMessage("a1", "a", 1), makeMessage("b1", "b", 1), makeMessage("c1", "c", 1)});

    // With false only the conversation goes; its message can still be counted.
    ASSERT_TRUE(db.deleteConversationForChatter("a", false, kAccount));
    EXPECT_FALSE(db.fetchConversationForChatter("a", kAccount));
    EXPECT_EQ(db.allMessagesCountForChatter("a"), 1);

    ASSERT_TRUE(db.deleteConversationForChatters({"b", "c"}, true, kAccount));
    EXPECT_THAT(*db.fetchAllConversationsForAccount(kAccount), IsEmpty());
    EXPECT_EQ(db.allMessagesCountForChatter("b") + db.allMessagesCountForChatter("c"), 0);

    EXPECT_FALSE(db.deleteConversationForChatters({}, true, kAccount));
    EXPECT_FALSE(db.deleteConversationForChatter("", true, kAccount));
    // The message left over from "a" shows that this refused call deleted nothing, even with the
    // flag set.
    EXPECT_FALSE(db.deleteConversationForChatter("a", true, kOtherAccount));
    EXPECT_EQ(db.allMessagesCountForChatter("a"), 1);
}

TEST_F(ConversationsTest, DeletingAllConversations) {
    for (const char* chatter : {"a", "b"})
        ASSERT_TRUE(db.insertConversation(conversation(chatter), kAccount));
    insert({makeMessage("a1", "a", 1), makeMessage("b1", "b", 1)});

    EXPECT_FALSE(db.deleteAllConversationsForAccount(kOtherAccount, true));
    ASSERT_TRUE(db.deleteAllConversationsForAccount(kAccount, false));
    EXPECT_THAT(*db.fetchAllConversationsForAccount(kAccount), IsEmpty());
    // Both messages are unread and have outlived their conversations.
    EXPECT_EQ(db.unreadMessagesCount(), 2);
    // Only "a" gets a conversation again, while "b" has just a leftover message. The count of 0
    // afterwards shows that deleting with true clears messages that have no conversation row as
    // well.
    ASSERT_TRUE(db.insertConversation(conversation("a"), kAccount));
    ASSERT_TRUE(db.deleteAllConversationsForAccount(kAccount, true));
    EXPECT_EQ(db.unreadMessagesCount(), 0);
}

TEST_F(ConversationsTest, ExtensionAndUnreadEventUpdates) {
    ASSERT_TRUE(db.insertConversation(conversation("a"), kAccount));
    ASSERT_TRUE(db.updateConversationForChatterToExt("a", {{"draft", "hi"}}, kAccount));
    EXPECT_EQ(db.fetchConversationForChatter("a", kAccount)->ext, R"({"draft":"hi"})");
    // An empty object clears the extension: the column holds an empty string, not "{}".
    ASSERT_TRUE(db.updateConversationForChatterToExt("a", platform::Json::object(), kAccount));
    EXPECT_EQ(db.fetchConversationForChatter("a", kAccount)->ext, "");
    // The byte FF never occurs in UTF-8, so the extension cannot be written as JSON and the update
    // is refused.
    EXPECT_FALSE(db.updateConversationForChatterToExt("a", {{"x", "\xff"}}, kAccount));

    ASSERT_TRUE(db.updateConversationForChatterToUnreadCountEvent("a", false, kAccount));
    EXPECT_FALSE(db.fetchConversationForChatter("a", kAccount)->enableUnreadMessagesCountEvent);
    EXPECT_FALSE(db.updateConversationForChatterToUnreadCountEvent("a", true, kOtherAccount));
    EXPECT_FALSE(db.updateConversationForChatterToExt("a", {{"x", 1}}, kOtherAccount));
    // Still false, so the refused update for the other account, which asked for true, changed
    // nothing.
    EXPECT_FALSE(db.fetchConversationForChatter("a", kAccount)->enableUnreadMessagesCountEvent);
}

}  // namespace
