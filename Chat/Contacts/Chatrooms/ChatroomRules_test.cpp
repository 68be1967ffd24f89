#include "Chat/Contacts/Chatrooms/ChatroomRules.h"

#include <gtest/gtest.h>

#include "Platform/Core/Json.h"

namespace chatroomrules {
namespace {

TEST(ChatroomRules, TheGridHasARowPerFiveTilesAndOneMoreAfterAFullRow) {
    struct Case {
        std::size_t occupants;
        std::size_t rows;
        double rowHeight;
    };
    for (const auto& c : {Case{0, 1, 100}, Case{4, 1, 100}, Case{5, 2, 160}, Case{9, 2, 160},
                          Case{10, 3, 220}, Case{12, 3, 220}}) {
        EXPECT_EQ(gridRows(c.occupants), c.rows) << c.occupants;
        EXPECT_EQ(gridRowHeight(c.occupants), c.rowHeight) << c.occupants;
    }
    EXPECT_EQ(tileFrame(0), (platform::Rect{0, 0, 60, 60}));
    EXPECT_EQ(tileFrame(4), (platform::Rect{240, 0, 60, 60}));
    EXPECT_EQ(tileFrame(7), (platform::Rect{120, 60, 60, 60}));
}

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
    EXPECT_EQ(onceJoinedFromDictionary(stored),
              (std::vector<MyChatroom>{{"r4", ""}, {"r5", ""}, {"r1", "Apple"}, {"r3", "banana"},
                                       {"r2", "cherry"}}));
    for (const auto& notADictionary : {platform::Json(), platform::Json("r1"),
                                       platform::Json::array({"r1"})})
        EXPECT_TRUE(onceJoinedFromDictionary(notADictionary).empty());
}

}  // namespace
}  // namespace chatroomrules
