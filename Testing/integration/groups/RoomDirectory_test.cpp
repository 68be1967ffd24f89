// The room directory over the simulator: the user's rooms, the app's public rooms and chatrooms
// (disco#items), whether a room exists (disco#info) and the services of the chat domain.
#include <gtest/gtest.h>

#include "ChatService/Groups/QKChatManagerChatroom.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/testkit/EventRecorder.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;

// Logs anna in, hooks both managers and a recorder onto her XMPP connection, and fills the
// simulator with one room of each sort. The tests then ask through harness.annaXmpp and read the
// answers back from the managers or the recorder.
class RoomDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness.loginAnna(), 0);
        groups = QKChatManagerGroup::create(harness.manager);
        chatrooms = QKChatManagerChatroom::create(harness.manager);
        harness.annaXmpp->addDelegate(QKChatManagerGroup::XmppEvents::listenerOf(groups), harness.manager->chatQueue());
        harness.annaXmpp->addDelegate(QKChatManagerChatroom::XmppEvents::listenerOf(chatrooms), harness.manager->chatQueue());
        harness.annaXmpp->addDelegate(existence, nullptr);
        // The room domain is read out of a full address built for the id "x", so it follows the
        // converter's own format. No room "x" is ever added; only the domain of its address is
        // used.
        const auto room = XMPPJID::parse(QKUsernameConverter().groupId2Key("x"));
        ASSERT_TRUE(room);
        directory = {room->domain(), harness.sim.state->chatDomain(), harness.sim.state->appKey()};
        // The lambda returns a copy of the member as it stands at each call, so a test that
        // changes directory afterwards affects the requests that follow.
        harness.annaXmpp->setRoomDirectory([this] { return directory; });
        // Each room belongs in exactly one of the three lists: g1 is private with anna as a
        // member, g2 is public without members, c1 is a chatroom. The owner is olga throughout, so
        // anna's link to g1 comes from the member list alone.
        addRoom("g1", "Sunflowers", false, false, {kAnna});
        addRoom("g2", "Open day", false, true, {});
        addRoom("c1", "Parents' lobby", true, false, {});
    }
    void addRoom(const std::string& id, const std::string& name, bool chatroom, bool isPublic,
                 std::vector<std::string> members) {
        chatsim::SimRoom room;
        room.id = id;
        room.name = name;
        room.owner = "olga";
        room.chatroom = chatroom;
        room.isPublic = isPublic;
        room.members = std::move(members);
        // A refused room ends only this helper and SetUp runs on, but googletest skips the test
        // body after a fatal failure in SetUp.
        ASSERT_TRUE(harness.sim.state->rooms().addRoom(room));
    }
    // Puts subject and bare address into one string per room, so a single vector comparison checks
    // the names, the addresses, the order and that no further room is listed.
    static std::vector<std::string> names(const std::vector<XMPPRoomRoughInfoPtr>& rooms) {
        std::vector<std::string> list;
        for (const auto& room : rooms) list.push_back(room->roomSubject + " " + room->roomJid.bare());
        return list;
    }
    std::string roomJid(const std::string& id) { return QKUsernameConverter().groupId2Key(id); }

    // Keeps each answer with the room it is about, so a test can wait for one and then check that
    // it names the room asked for.
    struct Existence : XMPPDelegate {
        void didCheckIfGroupExists(const std::string& room, bool exists) override { answers.add({room, exists}); }
        platform::EventRecorder<std::pair<std::string, bool>> answers;
    };

    msgtest::MessagingHarness harness;
    std::shared_ptr<QKChatManagerGroup> groups;
    std::shared_ptr<QKChatManagerChatroom> chatrooms;
    std::shared_ptr<Existence> existence = std::make_shared<Existence>();
    XMPPMUCDirectory directory;
};

TEST_F(RoomDirectory, ListsComeByTheirNodes) {
    // Each answer is kept and signalled on its key of the chat manager's tracker.
    auto& tracker = harness.manager->semaphoreTracker();
    // The key is expected before the request goes out, so that the answer cannot arrive ahead of
    // the expectation. The other two lists keep the same order of expect, fetch, wait.
    ASSERT_TRUE(tracker.expect("fetch_myGroups_action"));
    harness.annaXmpp->fetchMyGroupsList();
    EXPECT_EQ(tracker.wait("fetch_myGroups_action", 10).result, QKSemaphoreWaitResultSignalled);
    EXPECT_EQ(names(QKChatManagerGroup::XmppEvents::of(*groups).directoryMyGroups()), (std::vector<std::string>{"Sunflowers " + roomJid("g1")}));

    ASSERT_TRUE(tracker.expect("fetch_publicGroups_action"));
    harness.annaXmpp->fetchAllPublicGroups();
    EXPECT_EQ(tracker.wait("fetch_publicGroups_action", 10).result, QKSemaphoreWaitResultSignalled);
    // Only g2 may appear: g1 is not public, and c1 is a chatroom.
    EXPECT_EQ(names(QKChatManagerGroup::XmppEvents::of(*groups).directoryPublicGroups()), (std::vector<std::string>{"Open day " + roomJid("g2")}));

    ASSERT_TRUE(tracker.expect("fetch_chatrooms_action"));
    harness.annaXmpp->fetchAllChatrooms();
    EXPECT_EQ(tracker.wait("fetch_chatrooms_action", 10).result, QKSemaphoreWaitResultSignalled);
    EXPECT_EQ(names(QKChatManagerChatroom::XmppEvents::of(*chatrooms).directoryChatrooms()), (std::vector<std::string>{"Parents' lobby " + roomJid("c1")}));
}

TEST_F(RoomDirectory, ExistenceOfARoom) {
    harness.annaXmpp->checkIfGroupExists(roomJid("g2"));
    // Only one question has been asked so far, so whichever answer comes first will do.
    auto found = existence->answers.waitFor([](const auto&) { return true; });
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::pair<std::string, bool>{roomJid("g2"), true}));
    harness.annaXmpp->checkIfGroupExists(roomJid("nothing"));
    // Filtering on a negative answer keeps the earlier positive one for g2 from satisfying this
    // wait.
    auto missing = existence->answers.waitFor([](const auto& answer) { return !answer.second; });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->first, roomJid("nothing"));
}

// Parses a reply built by hand, without server or login. The suite has its own name because
// googletest does not allow TEST and TEST_F to share one.
TEST(RoomDirectoryRecords, ItemsBecomeRoomSummaries) {
    auto reply = XMPPElement::make("iq");
    auto query = reply->addChild("query", "http://jabber.org/protocol/disco#items");
    auto item = query->addChild("item");
    item->setAttribute("jid", "org#app_g1@conference.chat.test");
    item->setAttribute("name", "Sunflowers");
    // An item without a name must stay in the list with an empty subject, not be dropped.
    query->addChild("item")->setAttribute("jid", "org#app_g2@conference.chat.test");
    auto rooms = XMPPMUC::roomListFromItems(reply);
    ASSERT_TRUE(rooms);
    ASSERT_EQ(rooms->size(), 2u);
    EXPECT_EQ((*rooms)[0]->roomSubject, "Sunflowers");
    EXPECT_EQ((*rooms)[1]->roomJid.bare(), "org#app_g2@conference.chat.test");
    EXPECT_EQ((*rooms)[1]->roomSubject, "");
    // A reply without a query, like a null one, gives no list at all, which callers can tell apart
    // from a list without rooms.
    EXPECT_FALSE(XMPPMUC::roomListFromItems(XMPPElement::make("iq"))) << "no query: no list";
    EXPECT_FALSE(XMPPMUC::roomListFromItems(nullptr));
}

}  // namespace
