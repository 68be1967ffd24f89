/*
 * Checks the group list by driving its table, search bar and refresh header, then reading the
 * cells, the recorded routes and the stored defaults. A test fills chatServices->groups and calls
 * show(), which puts up a new screen and lets pending answers through with deliver(). Later events
 * and pulls need their own deliver() before their effects can be checked. Answers can be held,
 * released out of order or made to fail, which is how overlapping and failed fetches are tried.
 */
#include "Chat/GroupList/GroupListViewController.h"

#include <gtest/gtest.h>

#include "Chat/Kit/DisplayEntries.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/Window.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

namespace {

using platform::IndexPath;
using platform::Json;
using platform::UserDefaults;

// Sets only the id and subject; the other fields keep their defaults, so a test that needs a
// public group sets isPublic itself.
ChatGroupSnapshot group(std::string id, std::string subject) {
    ChatGroupSnapshot g;
    g.groupId = std::move(id);
    g.subject = std::move(subject);
    return g;
}

std::vector<std::string> idsOf(const std::vector<ChatGroupSnapshot>& groups) {
    std::vector<std::string> ids;
    for (const auto& g : groups) ids.push_back(g.groupId);
    return ids;
}

class GroupListTest : public chatscreens::ChatScreenTest {
protected:
    // Tapping a row changes this process-wide appearance, so it is reset for each test; otherwise
    // the tests that expect {0, 0} would depend on which ran before them.
    GroupListTest() {
        platform::BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment = {};
    }
    // Groups and login must be set before the call, since loading the view fetches at once. Each
    // call replaces screen, so a test can start again with a new controller.
    std::shared_ptr<GroupListViewController> show() {
        screen = std::make_shared<GroupListViewController>(services, chatContext());
        showInNavigation(screen);
        deliver();
        return screen;
    }
    // Asks the table for its cells rather than reading groups_, so it also notices a table that
    // was not wired up or filled.
    std::vector<std::string> titles() {
        auto& table = *screen->tableView();
        std::vector<std::string> shown;
        for (std::size_t row = 0; row < table.numberOfRowsInSection(0); ++row)
            shown.push_back(table.cellForRowAtIndexPath({0, row})->textLabel()->text());
        return shown;
    }
    // The display entries stored now, by key.
    std::map<std::string, Json> entries() {
        std::map<std::string, Json> found;
        const Json all = UserDefaults::standard()->dictionaryRepresentation();
        // rfind with position 0 matches only at the start, so this tests the prefix. The map sorts
        // by key, which is why expected key lists are written in ascending order.
        for (const auto& [key, value] : all.items())
            if (key.rfind("velto_", 0) == 0) found[key] = value;
        return found;
    }
    std::shared_ptr<GroupListViewController> screen;
};

TEST_F(GroupListTest, ListsTheUsersGroupsInTheLibrarysOrderBySubjectElseId) {
    // Neither ids nor subjects are sorted here, so the expected titles show that the given order
    // is kept; g1 has no subject and appears by its id.
    chatServices->groups = {group("g2", "School-Small"), group("g1", ""), group("g3", "Middle")};
    show();
    EXPECT_EQ(titles(), (std::vector<std::string>{"School-Small", "g1", "Middle"}));
    auto& table = *screen->tableView();
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), 50);
    auto cell = table.cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(cell->reuseIdentifier(), "GroupCell");
    EXPECT_EQ(cell->textLabel()->lineBreakMode(), platform::LineBreakMode::truncateMiddle);
    EXPECT_EQ(chatServices->listenerCount(), 1u);
    saveScreenshot("group-list.png");
}

TEST_F(GroupListTest, AGroupsConversationIsTitledAsItsRowSubjectElseId) {
    chatServices->groups = {group("g2", "School-Small"), group("g1", "")};
    show();
    screen->tableView()->tapRow({0, 0});
    screen->tableView()->tapRow({0, 1});
    EXPECT_EQ(chatRoutes->opened,
              (std::vector<std::string>{"openConversation g2 group", "openConversation g1 group"}));
    ASSERT_EQ(chatRoutes->conversationOpenings.size(), 2u);
    EXPECT_EQ(chatRoutes->conversationOpenings[0].title, "School-Small");
    EXPECT_EQ(chatRoutes->conversationOpenings[1].title, "g1");
}

TEST_F(GroupListTest, TheSearchBarHeadsTheListAndAResultOpensWithoutWritingEntries) {
    ChatGroupSnapshot open = group("g2", "Sunflowers");
    open.isPublic = true;
    chatServices->groups = {group("g1", "Daisies"), open, group("g3", "Sunbirds")};
    // Gives an opening that did write entries something to read, so the empty entries() further
    // down means the search path skips them.
    UserDefaults::standard()->setObject(
        Json::parse(R"([{"user_id": "1", "student_name": "Ann", "class_name": "x"}])"),
        "ClassStongxunlu");
    show();
    auto& table = *screen->tableView();
    EXPECT_EQ(table.tableHeaderView(), screen->searchBar());
    EXPECT_EQ(screen->searchBar()->placeholder(), "搜索");
    driver().tap(screen->searchBar()->textField());
    driver().type("sun");
    // The results arrive through the search's callback and then the main queue, so the test has to
    // wait. "sun" finds Sunflowers and Sunbirds despite their capital letter and not Daisies,
    // hence 2.
    driver().waitUntil([&] { return screen->searchController()->resultsSource.size() == 2; }, 5);
    deliver();
    auto& results = *screen->searchController()->searchResultsTableView();
    ASSERT_EQ(results.numberOfRowsInSection(0), 2u);
    EXPECT_EQ(results.rectForRowAtIndexPath({0, 0}).height(), 50);
    const std::pair<const char*, const char*> rows[] = {{"Sunflowers", "groupPublicHeader"},
                                                        {"Sunbirds", "groupPrivateHeader"}};
    for (std::size_t row = 0; row < 2; ++row) {
        auto cell = results.cellForRowAtIndexPath({0, row});
        EXPECT_EQ(cell->textLabel()->text(), rows[row].first);
        EXPECT_EQ(cell->imageView()->image().identity(),
                  platform::Image::named(rows[row].second).identity());
    }
    saveScreenshot("group-search.png");
    results.tapRow({0, 0});
    EXPECT_EQ(chatRoutes->opened, std::vector<std::string>{"openConversation g2 group"});
    EXPECT_EQ(chatRoutes->conversationOpenings.at(0).title, "Sunflowers");
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(platform::BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment,
              (platform::Point{0, 0}));
    // Cancelled, the list is back with the bar at its head.
    driver().tap(screen->searchBar()->cancelButton());
    deliver();
    EXPECT_EQ(screen->searchBar()->text(), "");
    EXPECT_FALSE(screen->searchController()->isActive());
    EXPECT_EQ(table.tableHeaderView(), screen->searchBar());
}

TEST_F(GroupListTest, ThePublicGroupsAndTheGroupCreationAreOpenedByTheirRoutes) {
    show();
    screen->showPublicGroupList();
    screen->createGroup();
    EXPECT_EQ(chatRoutes->opened,
              (std::vector<std::string>{"openPublicGroupList", "openGroupCreation"}));
}

TEST_F(GroupListTest, TheListStaysBetweenTheBarsInTheCampusCornersTabsAndWhenPushed) {
    chatServices->groups = {group("g1", "One")};
    screen = std::make_shared<GroupListViewController>(services, chatContext());
    auto tabs = std::make_shared<platform::TabBarController>();
    tabs->setViewControllers({screen});
    showInNavigation(tabs);
    deliver();
    const auto window = screen->tableView()->convertRectTo(screen->tableView()->bounds(), nullptr);
    EXPECT_EQ(window.origin.y, 64);
    EXPECT_EQ(window.origin.y + window.height(), driver().window()->bounds().height() - 50);

    // show() pushes a new screen without tabs: the top is still 64 in the window, but nothing is
    // kept free at the bottom, where the tabs took 50.
    show();
    const auto pushed = screen->tableView()->convertRectTo(screen->tableView()->bounds(), nullptr);
    EXPECT_EQ(pushed.origin.y, 64);
    EXPECT_EQ(pushed.origin.y + pushed.height(), driver().window()->bounds().height());
}

// On each new screen the load is request 1, the list event request 2 and the group event request
// 3. The two held answers are 2 at index 0 and 3 at index 1. Newest first, 3 fills the list and 2
// is then dropped; oldest first, 2 is dropped on arrival and 3 fills it. Both ways end with a and
// b.
TEST_F(GroupListTest, OverlappingReloadsShowOnlyTheNewestAnswerWhateverOrderTheyArriveIn) {
    for (bool newestFirst : {true, false}) {
        SCOPED_TRACE(newestFirst ? "newest answer first" : "oldest answer first");
        chatServices->groups = {group("old", "Old")};
        show();
        chatServices->holdAnswers = true;
        chatServices->raise([](ChatEvents& e) { e.groupListDidChange({}, nullptr); });
        deliver();
        // Emptied at once, so the table asks for no row that has gone.
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0u);
        chatServices->groups = {group("a", "A"), group("b", "B")};
        chatServices->raise([](ChatEvents& e) { e.groupDidChange({}, nullptr); });
        deliver();
        ASSERT_EQ(chatServices->heldAnswers(), 2u);
        chatServices->releaseAnswer(newestFirst ? 1 : 0);
        deliver();
        chatServices->releaseAll();
        deliver();
        EXPECT_EQ(idsOf(screen->groups()), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B"}));
        // Holding must end here, or the next pass's show() would not get its groups.
        chatServices->holdAnswers = false;
    }
}

TEST_F(GroupListTest, AFailedPullKeepsTheListAFailedReloadLeavesItEmpty) {
    chatServices->groups = {group("g1", "One")};
    show();
    // Changed before the failing pull, so that One staying in the table shows the failed answer
    // was not used.
    chatServices->groups = {group("g2", "Two")};
    chatServices->failNext("fetchMyGroups", 1003);
    screen->refreshHeader()->beginRefreshing();
    deliver();
    EXPECT_FALSE(screen->refreshHeader()->isRefreshing());
    EXPECT_EQ(titles(), (std::vector<std::string>{"One"}));
    // A pull that succeeds replaces the list.
    screen->refreshHeader()->beginRefreshing();
    deliver();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Two"}));

    chatServices->failNext("fetchMyGroups", 1003);
    screen->reloadDataSource();
    deliver();
    EXPECT_EQ(titles(), std::vector<std::string>{});
}

TEST_F(GroupListTest, GroupEventsReloadExceptAFailedGroupUpdate) {
    show();
    // Counts from the start of the test: the load makes 1, the two failed events add only the
    // list's, giving 2, and the group update without error makes 3.
    const auto fetches = [&] {
        return std::count(chatServices->calls.begin(), chatServices->calls.end(), "fetchMyGroups");
    };
    EXPECT_EQ(fetches(), 1);
    chatServices->raise([](ChatEvents& e) {
        e.groupListDidChange({}, QKError::errorWithCode(1003));  // whatever the error
        e.groupDidChange({}, QKError::errorWithCode(1003));
    });
    deliver();
    EXPECT_EQ(fetches(), 2);
    chatServices->raise([](ChatEvents& e) { e.groupDidChange({}, nullptr); });
    deliver();
    EXPECT_EQ(fetches(), 3);
}

// The first two cases share a class and expect the same three keys, the tapping user's own among
// them. The third subject has a prefix before the class name and still yields only the two people
// of 中一班.
TEST_F(GroupListTest, OpeningAGroupWritesTheEntriesOfTheRolesPeopleAndOpensItsConversation) {
    struct Case {
        const char* user;
        const char* subject;
        std::vector<std::string> written;
    };
    // The seed: class 11 (小一班) holds the parents 13900000001 and 13900000002 and the
    // teacher 13800000002; class 12 (中一班) the parent 13900000003 and the teacher 13800000003.
    const Case cases[] = {
        {"13900000001", "小一班", {"velto_13800000002", "velto_13900000001", "velto_13900000002"}},
        {"13800000002", "小一班", {"velto_13800000002", "velto_13900000001", "velto_13900000002"}},
        {"13800000001", "禾萌幼儿园-中一班", {"velto_13800000003", "velto_13900000003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Entries outlast a screen, so each case begins by removing them; otherwise the third case
        // would also find the keys of 小一班. entries() returns a separate map, so removing from the
        // defaults doesn't disturb the loop.
        for (const auto& [key, value] : entries())
            UserDefaults::standard()->removeObjectForKey(key);
        logInAs(c.user);
        chatServices->groups = {group("g7", c.subject)};
        chatRoutes->opened.clear();
        show();
        screen->tableView()->tapRow({0, 0});
        deliver();
        std::vector<std::string> written;
        for (const auto& [key, value] : entries()) {
            written.push_back(key);
            EXPECT_TRUE(value.contains(chatui::kDisplayName)) << key;
            EXPECT_TRUE(value.contains(chatui::kDisplayLogo)) << key;
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(chatRoutes->opened, std::vector<std::string>{"openConversation g7 group"});
    }
    // The loop leaves the last case's entries in the defaults, and one of them is read back here.
    const auto parent = chatui::displayEntryOf(*UserDefaults::standard(), "velto_13900000003");
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->name, "陈浩然");
    EXPECT_NE(parent->logo.value_or("").find("/files/avatar6.png"), std::string::npos);
}

TEST_F(GroupListTest, AfterTheFirstOpeningBackButtonsShowNoTitleAnywhere) {
    chatServices->groups = {group("g1", "One")};
    show();
    EXPECT_EQ(platform::BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment,
              (platform::Point{0, 0}));
    screen->tableView()->tapRow({0, 0});
    EXPECT_EQ(platform::BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment,
              (platform::Point{0, -60}));
    ASSERT_TRUE(screen->navigationItem().backBarButtonItem());
    EXPECT_EQ(screen->navigationItem().backBarButtonItem()->title, "");
}

}  // namespace
