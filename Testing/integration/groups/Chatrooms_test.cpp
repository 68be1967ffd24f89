// Chatrooms end to end: anna (the chat library) lists, joins and leaves a chatroom of the
// simulated service.
#include <gtest/gtest.h>

#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Utility/database/DXDBManager.h"

namespace {

using msgtest::kAnna;

// Both tests start with anna logged in and one chatroom, lobby, owned by olga. The room goes
// straight into the simulator's state, so the library has to learn of it through its own calls.
// The connection and wait time set on QKGroupInternal are static and outlive the fixture, so
// TearDown resets them while the harness still exists.
class ChatroomsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness.loginAnna(), 0);
        QKGroupInternal::setXMPPManager(harness.annaXmpp);
        QKGroupInternal::setWaitSeconds(10);
        chatrooms = QKChatManagerChatroom::create(harness.manager);
        chatsim::SimRoom room;
        room.id = "lobby";
        room.name = "Parents' lobby";
        room.owner = "olga";
        room.chatroom = true;
        ASSERT_TRUE(harness.sim.state->rooms().addRoom(room));
    }
    void TearDown() override {
        QKGroupInternal::setXMPPManager(nullptr);
        QKGroupInternal::setWaitSeconds(0);
    }
    // A null error reads as 0, so the same helper serves for checks and for failure messages.
    static int code(const QKErrorPtr& error) { return error ? error->errorCode() : 0; }
    // A fetch that gives no result counts as 0 rows.
    std::size_t storedRows() {
        return DXDBManager::sharedInstance().fetchAllChatroomsForAccount(kAnna).value_or(std::vector<DXGroupRecord>{}).size();
    }

    msgtest::MessagingHarness harness;
    std::shared_ptr<QKChatManagerChatroom> chatrooms;
};

TEST_F(ChatroomsEndToEnd, ListJoinAndLeave) {
    QKErrorPtr error;
    // The single room fits in a page of five, which is why no cursor for a next page comes back.
    auto page = chatrooms->fetchChatroomsFromServerWithCursor("ignored", 5, &error);
    ASSERT_TRUE(page) << code(error);
    ASSERT_EQ(page->list.size(), 1u);
    EXPECT_EQ(page->list[0]->chatroomSubject(), "Parents' lobby");
    EXPECT_FALSE(page->cursor);
    EXPECT_EQ(QKChatroom::chatroomWithId("lobby"), page->list[0]) << "one live chatroom per id";

    auto joined = chatrooms->joinChatroom("lobby", &error);
    ASSERT_FALSE(error) << code(error);
    EXPECT_EQ(chatrooms->joinedChatroomById("lobby"), joined);
    EXPECT_EQ(storedRows(), 1u);
    // A repeated join returns the same chatroom together with error 1041, so the returned pointer
    // alone does not mean that the join was new.
    EXPECT_EQ(chatrooms->joinChatroom("lobby", &error), joined);
    EXPECT_EQ(code(error), 1041);

    // The error variable still holds 1041 here; the check after this call also shows that a
    // successful leave clears it.
    EXPECT_EQ(chatrooms->leaveChatroom("lobby", &error), joined);
    EXPECT_FALSE(error) << code(error);
    EXPECT_FALSE(chatrooms->joinedChatroomById("lobby"));
    EXPECT_EQ(storedRows(), 0u);
    EXPECT_FALSE(chatrooms->leaveChatroom("lobby", &error));
    EXPECT_EQ(code(error), 1042);
    EXPECT_FALSE(chatrooms->joinChatroom("a/b", &error));
    EXPECT_EQ(code(error), 1040);
}

TEST_F(ChatroomsEndToEnd, ALeaveWhileOfflineIsSentWhenTheStreamIsBack) {
    QKErrorPtr error;
    chatrooms->joinChatroom("lobby", &error);
    ASSERT_FALSE(error);
    harness.server->dropAll();
    // The client notices the cut with a delay. Without this wait the leave could start while the
    // library still believes it is connected, and 1003 would not be certain.
    ASSERT_TRUE(platform::pumpUntil([&] { return !harness.manager->isConnected(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(chatrooms->leaveChatroom("lobby", &error));
    EXPECT_EQ(code(error), 1003);
    EXPECT_TRUE(chatrooms->joinedChatroomById("lobby")) << "still joined until the leave went";
    ASSERT_TRUE(platform::pumpUntil([&] { return harness.manager->isConnected(); }, std::chrono::seconds(20)));
    // Nothing is pumped between this call and the checks, so the leave must be complete, with its
    // database row removed, by the time it returns.
    chatrooms->leavePendingChatrooms(qkLibraryKey());
    EXPECT_FALSE(chatrooms->joinedChatroomById("lobby"));
    EXPECT_EQ(storedRows(), 0u);
}

}  // namespace
