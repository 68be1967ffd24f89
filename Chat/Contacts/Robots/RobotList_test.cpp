// The robot list over the scripted chat services.
#include <gtest/gtest.h>

#include "Chat/Contacts/Robots/RobotListViewController.h"
#include "Chat/Text/RobotManager.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

// Supplies the set-up both tests share. The scripted robots, and a failure if one is wanted, must
// be in place before open(), because the screen fetches while it is being opened.
class RobotListTest : public chatscreens::ChatScreenTest {
protected:
    // The half-second wait lets the HUD finish hiding, so a hudUp() check made straight afterwards
    // reads the settled state.
    std::shared_ptr<RobotListViewController> open() {
        auto screen = std::make_shared<RobotListViewController>(services, chatContext());
        nav = showInNavigation(screen);
        deliver();
        driver().wait(0.5);  // the HUD hides animated
        return screen;
    }
    // Asks the screen for each cell of section 0 directly, so the texts come from its data source
    // and not from whichever cells happen to be laid out.
    static std::vector<std::string> rows(RobotListViewController& screen) {
        std::vector<std::string> texts;
        auto& table = *screen.tableView();
        for (std::size_t row = 0; row < table.numberOfRowsInSection(0); ++row)
            texts.push_back(screen.cellForRowAtIndexPath(table, {0, row})->textLabel()->text());
        return texts;
    }
    std::shared_ptr<NavigationController> nav;
};

TEST_F(RobotListTest, TheFetchedRobotsInTheServersOrderNamedByNicknameElseUserName) {
    chatServices->robots = {{true, "weather", "天气"}, {false, "asleep", "Asleep"}, {true, "clock", ""}};
    auto screen = open();
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_EQ((std::vector<std::string>{"天气", "clock"}), rows(*screen));
    EXPECT_EQ(50, screen->tableView()->rectForRowAtIndexPath({0, 0}).height());
    // The cache follows the fetch.
    EXPECT_TRUE(chatui::RobotManager::sharedInstance().isRobotWithUsername("CLOCK"));
    EXPECT_EQ("天气", chatui::RobotManager::sharedInstance().getRobotNickWithUsername("weather"));

    // Row 1 is the third scripted robot: "asleep", whose flag is false, got no row after the
    // successful fetch.
    screen->tableView()->tapRow({0, 1});
    EXPECT_EQ((std::vector<std::string>{"openConversation clock chat"}), chatRoutes->opened);
}

// The same flag does not filter here: with the fetch failing, "Asleep" is expected among the rows.
TEST_F(RobotListTest, AFailedFetchShowsTheStoredRobotsOrNone) {
    chatServices->robots = {{true, "weather", "天气"}, {false, "asleep", "Asleep"}};
    chatServices->failNext("fetchRobots", 1003);
    auto screen = open();
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_EQ((std::vector<std::string>{"天气", "Asleep"}), rows(*screen));

    // The failure is scripted again for the second fetch, and with no robots left the refresh must
    // empty the list.
    chatServices->robots.clear();
    chatServices->failNext("fetchRobots", 1003);
    screen->slimeView()->beginRefreshing();
    deliver();
    driver().wait(0.5);
    EXPECT_FALSE(screen->slimeView()->isRefreshing());
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_TRUE(rows(*screen).empty());
}

}  // namespace
