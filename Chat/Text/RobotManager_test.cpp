/*
 * Checks how the robot cache is filled, replaced and read, on a fresh local manager in each test
 * so that no robots carry over; the shared instance is used only to compare its address.
 */
#include "Chat/Text/RobotManager.h"

#include <gtest/gtest.h>

namespace chatui {
namespace {

TEST(RobotManager, KeysWithoutCaseAndFillsOnceFromTheStoredRobots) {
    RobotManager manager;
    int reads = 0;
    manager.setStoredRobots([&] {
        ++reads;
        return std::vector<RobotEntry>{{"robot1", "Helper"}, {"Weather", "Sky"}};
    });
    EXPECT_EQ("Robot1", manager.getRobotNickWithUsername("Robot1"));  // a nickname never fills
    EXPECT_EQ(0, reads);
    EXPECT_TRUE(manager.isRobotWithUsername("Robot1"));
    EXPECT_TRUE(manager.isRobotWithUsername("weather"));
    // A miss in a filled cache does not go back to the stored robots, which is why the count below
    // is still 1.
    EXPECT_FALSE(manager.isRobotWithUsername("anna"));
    EXPECT_EQ(1, reads);
    EXPECT_EQ("Helper", manager.getRobotNickWithUsername("ROBOT1"));
    EXPECT_EQ("anna", manager.getRobotNickWithUsername("anna"));
}

TEST(RobotManager, AFetchReplacesTheCacheAndAnEmptyOneKeepsIt) {
    RobotManager manager;
    // "a" and "A" share the key "a", so three robots leave two entries and the later nickname "A2"
    // wins.
    manager.addRobotsToMemory({{"a", "A1"}, {"b", "B"}, {"A", "A2"}});
    EXPECT_EQ("A2", manager.getRobotNickWithUsername("a"));
    manager.addRobotsToMemory({});
    EXPECT_TRUE(manager.isRobotWithUsername("b"));
    manager.addRobotsToMemory({{"c", "C"}});
    EXPECT_FALSE(manager.isRobotWithUsername("b"));
    EXPECT_TRUE(manager.isRobotWithUsername("C"));
}

TEST(RobotManager, WithoutStoredRobotsAnEmptyCacheKnowsNoRobot) {
    RobotManager manager;
    EXPECT_FALSE(manager.isRobotWithUsername("robot1"));
    EXPECT_EQ(&RobotManager::sharedInstance(), &RobotManager::sharedInstance());
}

}  // namespace
}  // namespace chatui
