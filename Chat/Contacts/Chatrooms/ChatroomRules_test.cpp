/*
 * Checks the pure chatroom rules with literal values; no screen or chat service is needed.
 */
#include "Chat/Contacts/Chatrooms/ChatroomRules.h"

#include <gtest/gtest.h>

#include "Platform/Core/Json.h"

namespace chatroomrules {
namespace {

TEST(ChatroomRules, RowsCountsAndKicks) {
    EXPECT_EQ(rowTitle("Lobby", "lobby"), "Lobby");
    EXPECT_EQ(rowTitle("", "lobby"), "lobby");
    EXPECT_EQ(occupantCountText(12, 200), "12 / 200");
    EXPECT_FALSE(serverListDropsKicked(kRemoved));
    EXPECT_TRUE(serverListDropsKicked(kDestroyed));
}

TEST(ChatroomRules, TheStoredChatroomsReadByNameWithoutRegardToCase) {
    const platform::Json stored = {{"r3", "banana"}, {"r1", "Apple"}, {"r2", "cherry"},
                                   {"r4", ""}, {"r5", 7}};
    // The number stored for r5 reads as an empty name, so r4 and r5 tie, come before the named
    // ones and are ordered by id.
    EXPECT_EQ(onceJoinedFromDictionary(stored),
              (std::vector<MyChatroom>{{"r4", ""}, {"r5", ""}, {"r1", "Apple"}, {"r3", "banana"},
                                       {"r2", "cherry"}}));
    // A null, a text and an array: each must give an empty list instead of throwing.
    for (const auto& notADictionary : {platform::Json(), platform::Json("r1"),
                                       platform::Json::array({"r1"})})
        EXPECT_TRUE(onceJoinedFromDictionary(notADictionary).empty());
}

}  // namespace
}  // namespace chatroomrules
