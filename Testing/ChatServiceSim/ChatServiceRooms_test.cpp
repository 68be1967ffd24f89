#include "Testing/ChatServiceSim/ChatServiceRooms.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace chatsim
