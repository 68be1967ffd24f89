// Groups end to end: anna (the chat library) creates, fills and talks in a group through the
// simulator's room service; bob (a raw peer) is a member on line, carl one who is away.
#include <gtest/gtest.h>

#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

// Each test drives the library as anna and checks the outcome in two places: the group objects and
// delegate callbacks on her side, and the simulator's room store on the other. Bob's raw
// connection supplies what another client would send. Library events arrive asynchronously, so
// tests wait on the listener's recorders or pump the run loop before they check.
class GroupsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness.loginAnna(), 0);
        ASSERT_TRUE(harness.loginBob());
        harness.sim.state->addUser("carl", msgtest::kPassword);
        QKGroupInternal::setXMPPManager(harness.annaXmpp);
        QKGroupInternal::setWaitSeconds(10);
        groups = QKChatManagerGroup::create(harness.manager);
        // Room events are handled on the manager's chat queue, so a test can drain that queue to
        // let events already queued finish.
        harness.annaXmpp->addDelegate(QKChatManagerGroup::XmppEvents::listenerOf(groups), harness.manager->chatQueue());
        harness.manager->addDelegate(listener, nullptr);
    }
    void TearDown() override {
        // The group manager goes first, while the harness connection it was created on is still
        // alive; the harness itself is destroyed after TearDown.
        groups.reset();
        QKGroupInternal::setXMPPManager(nullptr);
        QKGroupInternal::setWaitSeconds(0);
    }
    // Returns a snapshot, so call it again after a change to see the new state. If the service has
    // no such room, value() throws and the test fails.
    chatsim::SimRoom roomOf(const QKGroupPtr& group) { return harness.sim.state->rooms().room(group->groupId()).value(); }

    // A room of the service that bob owns, with anna as a member.
    void bobsRoom(const std::string& id) {
        // Written directly to the simulator's store, so anna's library knows nothing of the room
        // until an invitation or a list fetch brings it in.
        chatsim::SimRoom room;
        room.id = id;
        room.name = "Bob's class";
        room.owner = kBob;
        room.members = {kAnna};
        ASSERT_TRUE(harness.sim.state->rooms().addRoom(room));
    }
    // A raw notice from bob: an x (muc#user) child as XML text.
    void bobSends(const std::string& to, const std::string& x) {
        // The text is parsed as one element, so it must be well-formed with a single root. Sending
        // it raw lets a test control attributes such as from and type exactly.
        auto message = XMPPElement::make("message", xmppns::kClient);
        message->setAttribute("to", to);
        message->addChild(XMPPParser::parseStanza(x));
        harness.bob->xmpp()->sendElement(message);
    }
    std::string roomJid(const std::string& id) { return QKUsernameConverter().groupId2Key(id); }

    // Turns callbacks into plain pairs that a test can wait for and compare. A null error becomes
    // 0, so {"b1", 0} means that b1 was accepted without an error; a null group is recorded too,
    // not dereferenced.
    struct Listener : QKChatManagerDelegate {
        void didAcceptInvitationFromGroup(const GroupPtr& group, const QKErrorPtr& error) override {
            accepted.add({group ? group->groupId() : "", error ? error->errorCode() : 0});
        }
        void didLeave(const GroupPtr& group, std::int64_t reason, const QKErrorPtr&) override {
            left.add({group ? group->groupId() : "", static_cast<int>(reason)});
        }
        platform::EventRecorder<std::pair<std::string, int>> accepted;
        platform::EventRecorder<std::pair<std::string, int>> left;
    };

    msgtest::MessagingHarness harness;
    std::shared_ptr<QKChatManagerGroup> groups;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(GroupsEndToEnd, CreateInviteAndTalkToMembersOnLineAndAway) {
    auto setting = std::make_shared<QKGroupStyleSetting>();
    QKErrorPtr error;
    // Anna names herself among the invited, yet must not appear twice: bob, carl and anna go in,
    // the room ends with anna as owner and bob and carl as members, and the occupant count is 3.
    auto group = groups->createGroupWithSubject("Sunflowers", "class A", {kBob, "carl", kAnna}, "welcome", setting, &error);
    ASSERT_TRUE(group);
    ASSERT_FALSE(error) << error->errorCode();
    auto room = roomOf(group);
    EXPECT_EQ(room.owner, kAnna);
    EXPECT_EQ(room.name, "Sunflowers") << "configured through the owner form";
    EXPECT_TRUE(room.membersOnly);
    EXPECT_EQ(room.members, (std::vector<std::string>{kBob, "carl"}));
    EXPECT_EQ(group->groupOccupantsCount(), 3);
    EXPECT_EQ(groups->loginGroupById(group->groupId()), group);

    // The service lists the group as the user's own, with its subject.
    auto listed = groups->fetchMyGroupsListWithError(&error);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front()->groupSubject(), "Sunflowers");

    auto message = msgtest::textMessage(group->groupId(), "", "hello, class");
    // The recipient is a group id, so the message has to be marked as group chat.
    message->setMessageType(QKMessageTypeGroupChat);
    auto outcome = harness.sendAsAnna(message);
    ASSERT_TRUE(platform::pumpUntil([&] { return outcome->done; }, 20s));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
    ASSERT_TRUE(platform::pumpUntil([&] { return !harness.bob->received().empty(); }, 20s));
    const auto got = harness.bob->received().front();
    EXPECT_TRUE(got.isGroup);
    // Carl has an account but no test logs him in, so his copy stays on the server.
    EXPECT_EQ(harness.server->offlineCount("carl"), 1u) << "kept for the member who is away";
}

TEST_F(GroupsEndToEnd, SubjectKickAndDestroy) {
    QKErrorPtr error;
    auto group = groups->createGroupWithSubject("Roses", "", {kBob}, "", std::make_shared<QKGroupStyleSetting>(), &error);
    ASSERT_FALSE(error);
    const auto id = group->groupId();

    groups->changeGroupSubject("Tulips", id, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(roomOf(group).name, "Tulips");
    EXPECT_EQ(group->groupSubject(), "Tulips");

    groups->removeOccupants({kBob}, id, &error);
    EXPECT_FALSE(error) << "bob is not inside: the service's 406 counts as done";
    EXPECT_TRUE(roomOf(group).members.empty());

    // Only the owner destroys; the room's destroy presence ends the wait.
    group->internal()->joinWithNick("");
    // Anna joined just before because the destroy presence goes to occupants of the room; outside
    // it she would have nothing to end the wait.
    groups->destroyGroup(id, &error);
    EXPECT_FALSE(error) << (error ? error->errorCode() : 0);
    // The destroy presence may reach us before the service has dropped the room from its store.
    EXPECT_TRUE(platform::pumpUntil([&] { return !harness.sim.state->rooms().room(id); }));
    EXPECT_FALSE(groups->loginGroupById(id));
}

TEST_F(GroupsEndToEnd, AnInvitationIsAcceptedAndJoined) {
    bobsRoom("b1");
    // The stanza is addressed to the room, and the invite element names anna: the room passes the
    // invitation on to her.
    bobSends(roomJid("b1"), "<x xmlns='http://jabber.org/protocol/muc#user'><invite to='" +
                                QKUsernameConverter().username2Key(kAnna) + "'><reason>join us</reason></invite></x>");
    // The test makes no accepting call of its own; the library accepts on receipt. Any first event
    // is taken, so a failed acceptance shows its code in the comparison below.
    auto accepted = listener->accepted.waitFor([](const auto&) { return true; });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(*accepted, (std::pair<std::string, int>{"b1", 0}));
    auto group = groups->loginGroupById("b1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->groupSubject(), "Bob's class");
    EXPECT_EQ(group->owner(), kBob);
    // Being listed as a group is not enough: the room underneath must have been entered as well.
    EXPECT_TRUE(group->internal()->xmppRoom()->isJoined());
}

TEST_F(GroupsEndToEnd, ARemovalNoticeCountsOnlyFromTheRoomOrItsOwner) {
    bobsRoom("b2");
    // Ownership moves before anna fetches her list, so her side does not first learn of bob as the
    // owner.
    harness.sim.state->rooms().updateRoom("b2", [](chatsim::SimRoom& room) { room.owner = "olga"; });
    QKErrorPtr error;
    ASSERT_TRUE(groups->fetchMyGroupsListWithError(&error));
    ASSERT_TRUE(groups->loginGroupById("b2"));
    // The decline element claims to come from the room, but the message around it is sent by bob.
    // The same text is used twice below, so the room's owner is what makes the difference. The
    // apostrophe is escaped because the attributes are in single quotes.
    const std::string kick = "<x xmlns='http://jabber.org/protocol/muc#user'><decline to='" +
                             QKUsernameConverter().username2Key(kAnna) + "' from='" + roomJid("b2") +
                             "' fromNick='Bob&apos;s class' type='beKick'/></x>";
    // Bob is a member, not the owner: his notice changes nothing.
    bobSends(QKUsernameConverter().username2Key(kAnna), kick);
    // The sync finishes work already on the chat queue; the 500 ms wait that follows covers a
    // notice still on its way.
    harness.manager->chatQueue()->sync([] {});
    EXPECT_FALSE(listener->left.waitFor([](const auto&) { return true; }, 500ms));
    EXPECT_TRUE(groups->loginGroupById("b2"));

    harness.sim.state->rooms().updateRoom("b2", [](chatsim::SimRoom& room) { room.owner = kBob; });
    // The update above changed the simulator's store, not anna's group object, so the owner held
    // there is overwritten too; otherwise bob's notice would be judged against the earlier owner.
    groups->loginGroupById("b2")->internal()->setOwner("");
    bobSends(QKUsernameConverter().username2Key(kAnna), kick);
    auto left = listener->left.waitFor([](const auto&) { return true; });
    ASSERT_TRUE(left);
    // The second number is the leave reason, which is 1 for this removal, not an error code.
    EXPECT_EQ(*left, (std::pair<std::string, int>{"b2", 1}));
    EXPECT_FALSE(groups->loginGroupById("b2"));
}

}  // namespace
