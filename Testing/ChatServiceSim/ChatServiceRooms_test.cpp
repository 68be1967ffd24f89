#include "Testing/ChatServiceSim/ChatServiceRooms.h"

#include <gtest/gtest.h>

#include "Testing/ChatServiceSim/ChatServiceState.h"

namespace chatsim {
namespace {

TEST(RoomOfDescription, APrivateGroupFromItsIdNameOwnerAndMembers) {
    const auto room = roomOfDescription("class11:School-Small:velto_t:velto_a,,velto_b");
    EXPECT_EQ(room.id, "class11");
    EXPECT_EQ(room.name, "School-Small");
    EXPECT_EQ(room.owner, "velto_t");
    EXPECT_EQ(room.members, (std::vector<std::string>{"velto_a", "velto_b"}));
    EXPECT_FALSE(room.isPublic);
    EXPECT_TRUE(roomOfDescription("g:Name:owner").members.empty());
    for (const char* bad : {"", "g", "g:Name", ":Name:owner", "g::owner", "g:Name:"})
        EXPECT_EQ(roomOfDescription(bad).id, "") << bad;
}

// The service pushes a group message's copy to each device of the member who got it, unless the
// member ignores the group's pushes; members without a device get none.
TEST(GroupPushes, EveryDeviceOfAMemberNotIgnoringTheGroup) {
    ChatServiceState state;
    for (const char* name : {"olga", "bob", "carl", "dora"}) ASSERT_TRUE(state.addUser(name, "pw"));
    state.updateUser("bob", [](User& user) { user.deviceTokens = {"bob-phone", "bob-pad"}; });
    state.updateUser("carl", [](User& user) {
        user.deviceTokens = {"carl-phone"};
        user.ignoredGroups = {"g1"};
    });
    for (const char* member : {"bob", "carl", "dora", "nobody"}) state.rooms().offerPush(member, "g1", "olga");
    state.rooms().offerPush("carl", "g2", "olga");
    EXPECT_EQ(state.pushes(), (std::vector<Push>{{"bob", "bob-pad", "g1", "olga"},
                                                 {"bob", "bob-phone", "g1", "olga"},
                                                 {"carl", "carl-phone", "g2", "olga"}}));
}

TEST(GroupPushes, RoomsThatOutliveTheStatePushNothing) {
    std::shared_ptr<ChatServiceRooms> rooms;
    {
        ChatServiceState state;
        rooms = state.sharedRooms();
    }
    rooms->offerPush("bob", "g1", "olga");  // no state to reach: nothing happens
}

}  // namespace
}  // namespace chatsim
