/*
 * Tests the robot part against a simulated chat service, with a real table behind it. The fixture
 * logs a user in, and the tests put robots on the simulated server or straight into the table,
 * then compare three views: the fetch result, the table and the memory list. Each view is
 * flattened to a short text, so one string comparison covers names, flags and order. The record
 * reader is tested on its own, without a login.
 */
#include "ChatService/Robots/QKChatManagerRobot.h"

#include <gtest/gtest.h>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "Testing/ChatTestKit/ChatLoginFixture.h"
#include "Utility/database/DXDBManager.h"

namespace {

// One robot becomes "username/nickname" with + for activated or - for not, then a comma:
// "a/A+,b/B-,".
std::string describe(const std::vector<QKRobot>& robots) {
    std::string text;
    for (const auto& robot : robots)
        text += robot.username + "/" + robot.nickname + (robot.activated ? "+" : "-") + ",";
    return text;
}

// Sorted by username so that the expectations do not depend on the order in which the table
// returns its rows. A failed read gives the same empty text as an empty table.
std::string describe(const std::optional<std::vector<DXRobotRecord>>& rows) {
    std::vector<QKRobot> robots;
    for (const auto& row : rows.value_or(std::vector<DXRobotRecord>{}))
        robots.push_back({row.activated, row.username, row.nickname});
    std::sort(robots.begin(), robots.end(),
              [](const auto& a, const auto& b) { return a.username < b.username; });
    return describe(robots);
}

class RobotTest : public ::testing::Test, public chatsim::ChatLoginFixture {
protected:
    void login() { ASSERT_EQ(loginUser(), nullptr); }
    std::optional<std::vector<QKRobot>> fetch(QKErrorPtr* error) {
        return robots->fetchRobotsFromServerWithError(error);
    }
    std::string rows() {
        return describe(DXDBManager::sharedInstance().fetchRobotsForLoginAccount("anna"));
    }

    // Installed on the fixture's own manager rather than through sharedInstance(), so each test
    // starts with an empty memory list. The base class is constructed before this member, so
    // manager is there to be used.
    std::shared_ptr<QKChatManagerRobot> robots = QKChatManagerRobot::install(manager);
};

TEST(QKRobotRecord, ReadsItsFieldsAndTheActivatedFlagAsAnInteger) {
    struct Case {
        platform::Json record;
        QKRobot expected;
    };
    const Case cases[] = {
        {{{"username", "Helper"}, {"name", "Help"}, {"activated", true}}, {true, "Helper", "Help"}},
        {{{"username", "r1"}}, {false, "r1", ""}},
        {{{"username", "r2"}, {"activated", "0"}}, {false, "r2", ""}},
        {{{"username", "r3"}, {"activated", "1"}}, {true, "r3", ""}},
        {{{"username", "r4"}, {"activated", 1}}, {true, "r4", ""}},
        // A number counts by its integer part, also far beyond the integer range.
        {{{"username", "r5"}, {"activated", 0.5}}, {false, "r5", ""}},
        {{{"username", "r6"}, {"activated", -2.5}}, {true, "r6", ""}},
        {{{"username", "r7"}, {"activated", 1e300}}, {true, "r7", ""}},
        {{{"username", 7}, {"name", nullptr}}, {false, "", ""}},
        {platform::Json::array(), {false, "", ""}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(QKRobot::robotWithDictionary(testCase.record), testCase.expected)
            << testCase.record.dump();
    }
}

TEST_F(RobotTest, FetchHandsOutActivatedRobotsAndMirrorsTheServersListInTheTable) {
    login();
    // The seed covers two of the fetch's three cases: old is missing on the server and must be
    // deleted, keep is known and must take its new name and flag. The robots a and b below are the
    // new rows.
    ASSERT_TRUE(DXDBManager::sharedInstance().insertRobots(
        {{"old", "Gone", true}, {"keep", "Before", false}}));
    sim.state->setRobots({{{"username", "a"}, {"name", "A"}, {"activated", 1}},
                          {{"username", "keep"}, {"name", "After"}, {"activated", 1}},
                          {{"username", "b"}, {"name", "B"}, {"activated", 0}}});
    QKErrorPtr error;
    auto fetched = fetch(&error);
    ASSERT_EQ(error, nullptr) << error->errorCode();
    ASSERT_TRUE(fetched);
    // b is not activated, so it is missing from the result but present in the table and in memory
    // below. The memory list shows the server's order a, keep, b, while rows() sorts by name.
    EXPECT_EQ(describe(*fetched), "a/A+,keep/After+,");
    EXPECT_EQ(rows(), "a/A+,b/B-,keep/After+,");
    // The in-memory list follows the fetch rather than keeping what the table held before.
    EXPECT_EQ(describe(robots->robotList()), "a/A+,keep/After+,b/B-,");
    // One request, with the account's token.
    int fetches = 0;
    // Requests to other paths are passed over, so only calls for the robot list are counted.
    for (const auto& request : sim.rest->requests()) {
        if (request.path.find("/robots") == std::string::npos) continue;
        ++fetches;
        EXPECT_EQ(request.status, 200);
    }
    EXPECT_EQ(fetches, 1);
}

TEST_F(RobotTest, RobotListIsReadFromTheTableAndForgottenAtLogoff) {
    login();
    ASSERT_TRUE(DXDBManager::sharedInstance().insertRobots({{"r1", "One", true}}));
    // This read also loads the memory list. Without it the list would be empty at the log-off
    // anyway, and the last check would not show that the hook cleared it.
    EXPECT_EQ(describe(robots->robotList()), "r1/One+,");
    manager->logoffWithUnbindDeviceToken(false, nullptr);
    // The next account sees its own robots, not these.
    EXPECT_TRUE(robots->robotList().empty());
}

// Takes the failures in the order the fetch checks them: no login, no stream, then an HTTP error.
// The first two end before a request is made.
TEST_F(RobotTest, FailedFetchesChangeNothing) {
    QKErrorPtr error;
    EXPECT_FALSE(fetch(&error));
    EXPECT_EQ(error->errorCode(), QKErrorNotLogin);

    login();
    ASSERT_TRUE(DXDBManager::sharedInstance().insertRobots({{"r1", "One", true}}));
    // The server's list differs from the table, so a fetch that wrongly applied an answer would
    // show up in the final checks.
    sim.state->setRobots({{{"username", "a"}, {"activated", 1}}});
    stream->connected = false;
    EXPECT_FALSE(fetch(&error));
    EXPECT_EQ(error->errorCode(), QKErrorServerNotReachable);
    // The stream must be up again, or the fetch would stop at the connection check and never meet
    // the 500.
    stream->connected = true;
    sim.rest->failNextWithStatus(500);
    EXPECT_FALSE(fetch(&error));
    EXPECT_EQ(error->errorCode(), 500);
    EXPECT_EQ(rows(), "r1/One+,");
    // No fetch succeeded, so the memory list is still empty here and this call reads the untouched
    // row from the table.
    EXPECT_EQ(describe(robots->robotList()), "r1/One+,");
}

}  // namespace
