// Groups end to end: anna (the chat library) creates, fills and talks in a group through the
// simulator's room service; bob (a raw peer) is a member on line, carl one who is away.
#include <gtest/gtest.h>

#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Messages/QKMessage.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

class GroupsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness.loginAnna(), 0);
        ASSERT_TRUE(harness.loginBob());
        harness.sim.state->addUser("carl", msgtest::kPassword);
        QKGroupInternal::setXMPPManager(harness.annaXmpp);
        QKGroupInternal::setWaitSeconds(10);
        groups = QKChatManagerGroup::create(harness.manager);
    }
    void TearDown() override {
        groups.reset();
        QKGroupInternal::setXMPPManager(nullptr);
        QKGroupInternal::setWaitSeconds(0);
    }
    chatsim::SimRoom roomOf(const QKGroupPtr& group) { return harness.sim.state->rooms().room(group->groupId()).value(); }

    msgtest::MessagingHarness harness;
    std::shared_ptr<QKChatManagerGroup> groups;
};

TEST_F(GroupsEndToEnd, CreateInviteAndTalkToMembersOnLineAndAway) {
    auto setting = std::make_shared<QKGroupStyleSetting>();
    QKErrorPtr error;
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
    message->setMessageType(QKMessageTypeGroupChat);
    auto outcome = harness.sendAsAnna(message);
    ASSERT_TRUE(platform::pumpUntil([&] { return outcome->done; }, 20s));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(message->deliveryState(), QKMessageDeliveryStateDelivered);
    ASSERT_TRUE(platform::pumpUntil([&] { return !harness.bob->received().empty(); }, 20s));
    const auto got = harness.bob->received().front();
    EXPECT_TRUE(got.isGroup);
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
    groups->destroyGroup(id, &error);
    EXPECT_FALSE(error) << (error ? error->errorCode() : 0);
    EXPECT_FALSE(harness.sim.state->rooms().room(id));
    EXPECT_FALSE(groups->loginGroupById(id));
}

}  // namespace
