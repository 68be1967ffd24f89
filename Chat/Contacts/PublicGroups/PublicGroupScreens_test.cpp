/*
 * Drives the public-group list and detail screens against a fake chat service and checks what the
 * user sees and which calls are made. A test fills chatServices through serve, opens a screen,
 * acts on it and then calls deliver so that pending answers arrive before it checks anything. Held
 * answers and failNext let a test choose the order or the failure of an answer. Toasts and alerts
 * are read from the shared UIRecorder. The last test calls the rules directly, without a screen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "Chat/Contacts/PublicGroups/PublicGroupDetailViewController.h"
#include "Chat/Contacts/PublicGroups/PublicGroupListViewController.h"
#include "Chat/Contacts/PublicGroups/PublicGroupRules.h"
#include "Chat/Text/RealtimeSearchUtil.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextInput.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

// The number is padded to three digits, so 7 gives "pg007". The 16 bytes are enough for any int:
// two letters, at most eleven characters and the closing zero.
std::string groupId(int index) {
    char id[16];
    std::snprintf(id, sizeof id, "pg%03d", index);
    return id;
}

// Shared steps for the screen tests. The navigation controller is kept in nav, so a test can check
// which screen is on top after a tap.
class PublicGroupScreens : public chatscreens::ChatScreenTest {
protected:
    // `count` public groups "pg000"... named "Group <id>".
    void serve(int count) {
        // Cleared first, so a second call replaces the server's list; the refresh test relies on
        // this to change the list in mid-flight.
        chatServices->publicGroups.clear();
        for (int i = 0; i < count; ++i)
            chatServices->publicGroups.push_back({groupId(i), "Group " + groupId(i), "", "olga", {}, true});
    }
    // Returns with the first load already answered. A test that wants that load to fail or to see
    // special data must set this up before calling it.
    template <class Screen, class... Extra>
    std::shared_ptr<Screen> open(Extra... extra) {
        auto screen = std::make_shared<Screen>(services, chatContext(), extra...);
        nav = showInNavigation(screen);
        deliver();
        driver().wait(1);  // the HUD's hiding ends
        return screen;
    }
    // The list shows its last row, which asks for the next page.
    void showLastRow(PublicGroupListViewController& list) {
        auto& table = *list.tableView();
        // Needs at least one loaded row: with none, the unsigned subtraction would wrap round to a
        // huge index.
        const std::size_t last = list.dataSource().size() - 1;
        // Calls the delegate method directly, so the row counts as shown again even if the table
        // has displayed it before.
        list.willDisplayCell(table, *list.cellForRowAtIndexPath(table, {0, last}), {0, last});
    }
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // starts-with test. The calls keep the order in which they were made.
        for (const auto& call : chatServices->calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }
    static std::vector<std::string> hints() {
        std::vector<std::string> texts;
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
            texts.push_back(record.text);
        return texts;
    }
    // Types the text, lets the name search finish, presses the search button and returns the ids
    // then on screen. These may be name matches or the result of the id search, depending on which
    // the screen kept.
    std::vector<std::string> searchById(PublicGroupListViewController& list, const std::string& text) {
        auto bar = list.search()->searchBar();
        driver().wait(1);  // a HUD's hiding ends
        driver().tap(bar->textField());
        driver().type(text);
        // The name search's results are in before the search button is pressed.
        auto searched = std::make_shared<std::atomic<bool>>(false);
        // This marker is queued behind the name search, so once it has run the search before it
        // has had its turn. The deliver that follows brings the results to the screen, where the
        // button's handler checks whether there are any.
        chatui::RealtimeSearchUtil::currentUtil().searchQueue()->async([searched] { *searched = true; });
        driver().waitUntil([&] { return searched->load(); }, 5);
        deliver();
        list.search()->searchButtonClicked(*bar);
        deliver();
        std::vector<std::string> ids;
        for (const auto& group : list.search()->display()->resultsSource) ids.push_back(group.groupId);
        return ids;
    }
    std::shared_ptr<NavigationController> nav;
};

// ---- The list ----

TEST_F(PublicGroupScreens, PagesOfFiftyComeAsTheLastRowShowsUpToTheLastPage) {
    // 120 groups make two full pages of 50 and a last one of 20.
    serve(120);
    auto list = open<PublicGroupListViewController>();
    EXPECT_EQ(list->dataSource().size(), 50u);
    // State 1 means that loaded rows may be followed by more, and the label stays hidden.
    EXPECT_EQ(list->footerView()->state(), 1);
    EXPECT_TRUE(list->footerView()->label()->isHidden());
    // Scrolled to the bottom, the table itself shows the last row.
    driver().scroll(list->tableView(), {0, 5000});
    deliver();
    EXPECT_EQ(list->dataSource().size(), 100u);
    showLastRow(*list);
    deliver();
    EXPECT_EQ(list->dataSource().size(), 120u);
    EXPECT_EQ(list->dataSource().back().groupId, groupId(119));
    EXPECT_EQ(list->footerView()->state(), 3);
    EXPECT_FALSE(list->footerView()->label()->isHidden());
    EXPECT_EQ(list->footerView()->label()->text(), localizedString("noMore"));
    // Shown once more after the last page; the list of calls below proves that this asks for
    // nothing.
    showLastRow(*list);
    deliver();
    // The words after the name are the cursor and the page size. The first request has an empty
    // cursor, hence the two spaces; the later ones go on from 50 and 100.
    EXPECT_EQ(callsStartingWith("fetchPublicGroups"),
              (std::vector<std::string>{"fetchPublicGroups  50", "fetchPublicGroups 50 50",
                                        "fetchPublicGroups 100 50"}));
}

TEST_F(PublicGroupScreens, ANextPageIsNeverAskedTwiceAndShowsTheSpinnerMeanwhile) {
    serve(120);
    auto list = open<PublicGroupListViewController>();
    // Set after opening, so the first page is in and only the next page stays under way. Both
    // calls below therefore fall within the same unanswered request.
    chatServices->holdAnswers = true;
    showLastRow(*list);
    showLastRow(*list);
    // Two showings of the row left a single request waiting.
    EXPECT_EQ(chatServices->heldAnswers(), 1u);
    EXPECT_EQ(list->footerView()->state(), 2);
    EXPECT_FALSE(list->footerView()->activity()->isHidden());
    EXPECT_TRUE(list->footerView()->activity()->isAnimating());
    EXPECT_FALSE(hudUp(*list)) << "a next page shows no HUD";
}

TEST_F(PublicGroupScreens, APullToRefreshWhileANextPageIsUnderWayNeverMixesTheLists) {
    serve(120);
    auto list = open<PublicGroupListViewController>();
    // From here on answers wait until released, so the test decides which of the two requests is
    // answered first.
    chatServices->holdAnswers = true;
    showLastRow(*list);  // the page after pg049, of the old list
    serve(60);           // meanwhile the server's list changed
    chatServices->publicGroups[0].subject = "Renamed";
    driver().pullToRefresh(list->tableView());
    // One is the old list's next page, the other the new first page asked for by the pull.
    ASSERT_EQ(chatServices->heldAnswers(), 2u);
    chatServices->releaseAnswer(0);  // the old next page answers first
    deliver();
    // Had the old page been added, there would be 100 rows.
    EXPECT_EQ(list->dataSource().size(), 50u) << "the old list's page is dropped";
    // The released answer has left the queue, so index 0 is now the new first page.
    chatServices->releaseAnswer(0);
    deliver();
    ASSERT_EQ(list->dataSource().size(), 50u);
    // Both lists start with 50 rows, so the count alone could not tell them apart; the new name
    // does.
    EXPECT_EQ(list->dataSource()[0].subject, "Renamed");
    EXPECT_EQ(list->footerView()->state(), 1);
    chatServices->holdAnswers = false;
    showLastRow(*list);
    deliver();
    // The first 50 plus the 10 that remain of the new list of 60.
    EXPECT_EQ(list->dataSource().size(), 60u) << "paging goes on in the new list";
    EXPECT_EQ(callsStartingWith("fetchPublicGroups").back(), "fetchPublicGroups 50 50");
}

TEST_F(PublicGroupScreens, FailuresShowInTheFooterAndKeepTheRows) {
    // The same failure is tried on a reload and on a next page. They differ only in what showing
    // the last row does afterwards.
    struct Case {
        const char* name;
        bool firstPage;
        std::size_t rowsAfterRetry;
    };
    for (const auto& c : {Case{"first page", true, 50}, Case{"next page", false, 100}}) {
        SCOPED_TRACE(c.name);
        serve(120);
        auto list = open<PublicGroupListViewController>();
        // Called after opening, so the first load succeeds and there are 50 rows for the failure
        // to leave in place.
        chatServices->failNext("fetchPublicGroups", QKErrorServerNotReachable);
        if (c.firstPage) {
            driver().pullToRefresh(list->tableView());
        } else {
            showLastRow(*list);
        }
        deliver();
        EXPECT_EQ(list->dataSource().size(), 50u);
        // State 4 is the failed load, with its text in the footer's label.
        EXPECT_EQ(list->footerView()->state(), 4);
        EXPECT_EQ(list->footerView()->label()->text(), localizedString("loadDataFailed"));
        // No toast appears, because fetch turns off the hint on errors.
        EXPECT_TRUE(hints().empty());
        // Showing the last row again retries a next page; after a failed first page there is
        // nothing to page until a reload succeeds.
        showLastRow(*list);
        deliver();
        // A failed reload stays at 50 rows, while the retried next page brings the count to 100.
        EXPECT_EQ(list->dataSource().size(), c.rowsAfterRetry);
    }
}

TEST_F(PublicGroupScreens, RowsShowTheNameElseTheIdAndOpenTheDetail) {
    serve(2);
    // Changed before the screen opens, so the first page already carries the empty name.
    chatServices->publicGroups[1].subject = "";
    auto list = open<PublicGroupListViewController>();
    auto& table = *list->tableView();
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->textLabel()->text(), "Group pg000");
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->textLabel()->text(), "pg001");
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), 50);
    EXPECT_EQ(list->navigationItem().title(), localizedString("title.publicGroup"));
    table.tapRow({0, 0});
    deliver();
    auto detail = std::dynamic_pointer_cast<PublicGroupDetailViewController>(nav->topViewController());
    // A null here would mean that the tap left some other screen on top.
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->navigationItem().title(), "Group pg000");
}

TEST_F(PublicGroupScreens, TheIdSearchFindsALoadedGroupFirstThenAsksTheServer) {
    serve(120);
    // With pages of 50, pg110 is not among the loaded rows, so only the server can find it. Its
    // style makes it one the server's search returns.
    chatServices->publicGroupStyles[groupId(110)] = 2;
    chatServices->publicGroups.push_back({"hidden", "Hidden", "", "olga", {}, false});
    // This group exists on the server, but style 0 keeps the search from finding it.
    chatServices->publicGroupStyles["hidden"] = 0;
    chatServices->publicGroups[7].subject = "Seven";  // found by its id, not by its name
    auto list = open<PublicGroupListViewController>();

    EXPECT_EQ(searchById(*list, "pg007"), (std::vector<std::string>{"pg007"}));
    EXPECT_TRUE(callsStartingWith("searchPublicGroup").empty()) << "a loaded group needs no call";

    // The id search runs only when no results are on screen, so the search is closed before each
    // new attempt.
    list->search()->cancelButtonClicked(*list->search()->searchBar());
    list->search()->display()->setActive(false);
    EXPECT_EQ(searchById(*list, "pg110"), (std::vector<std::string>{"pg110"}));
    EXPECT_EQ(callsStartingWith("searchPublicGroup"), (std::vector<std::string>{"searchPublicGroup pg110"}));

    list->search()->display()->setActive(false);
    EXPECT_TRUE(searchById(*list, "hidden").empty());
    // The failed search hints exactly once, with the text that searchById names for it.
    EXPECT_EQ(hints(), (std::vector<std::string>{localizedString("notFound")}));

    list->search()->display()->setActive(false);
    EXPECT_TRUE(searchById(*list, "PG007").empty()) << "the id matches exactly";
    // The lookup among the loaded rows missed because of the capitals, so the text went to the
    // server just as typed.
    EXPECT_EQ(callsStartingWith("searchPublicGroup").back(), "searchPublicGroup PG007");
}

TEST_F(PublicGroupScreens, WithNameResultsOnScreenTheSearchButtonDoesNotSearchById) {
    serve(20);
    auto list = open<PublicGroupListViewController>();
    // Matches the names of pg010 to pg019, ten of the twenty, with the case of "group" ignored.
    // Pressing the button leaves these results in place.
    EXPECT_EQ(searchById(*list, "group pg01").size(), 10u);
    EXPECT_TRUE(callsStartingWith("searchPublicGroup").empty());
}

// ---- The detail ----

TEST_F(PublicGroupScreens, TheButtonJoinsOrAppliesByTheGroupsStyle) {
    struct Case {
        std::int64_t style;
        const char* expectedCall;  // none: nothing is asked
        bool alert;
    };
    // Style 3 joins at once. Style 2 only opens an alert, as nothing is sent before the user has
    // written a message. Styles 4 and 0 do neither.
    for (const auto& c : {Case{3, "joinPublicGroup pg000", false}, Case{2, nullptr, true},
                          Case{4, nullptr, false}, Case{0, nullptr, false}}) {
        SCOPED_TRACE(c.style);
        serve(1);
        // An earlier pass may have left the user in the group, and a joined group's button is
        // disabled.
        chatServices->groups.clear();
        chatServices->publicGroupStyles[groupId(0)] = c.style;
        // Drops what the recorder kept from the pass before, so an old alert is not taken for a
        // new one.
        UIRecorder::shared().reset();
        // A plain screen underneath gives a successful join somewhere to go back to.
        auto root = std::make_shared<ViewController>();
        nav = showInNavigation(root);
        auto detail = std::make_shared<PublicGroupDetailViewController>(services, chatContext(), groupId(0));
        nav->pushViewController(detail, false);
        deliver();
        driver().wait(1);
        ASSERT_TRUE(detail->footerButton()->isEnabled());
        EXPECT_EQ(detail->nameLabel()->text(), "Group pg000");
        // Loading the detail makes calls of its own, so only those added after the tap are
        // compared.
        const auto callsBefore = chatServices->calls.size();
        driver().tap(detail->footerButton());
        deliver();
        driver().wait(1);
        const std::vector<std::string> after(chatServices->calls.begin() + callsBefore, chatServices->calls.end());
        EXPECT_EQ(after, c.expectedCall ? std::vector<std::string>{c.expectedCall} : std::vector<std::string>{});
        EXPECT_EQ(UIRecorder::shared().visibleAlert() != nullptr, c.alert);
        if (c.expectedCall) {
            EXPECT_EQ(nav->topViewController(), root) << "a join goes back to the list";
        }
        // Closes the alert so that it does not stay up into the next pass.
        if (auto alert = UIRecorder::shared().visibleAlert()) alert->clickButton(alert->cancelButtonIndex());
    }
}

TEST_F(PublicGroupScreens, AnApplicationCarriesTheMessageAndTheScreenStays) {
    serve(1);
    chatServices->publicGroupStyles[groupId(0)] = 2;
    auto detail = open<PublicGroupDetailViewController>(groupId(0));
    driver().tap(detail->footerButton());
    auto alert = UIRecorder::shared().visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, localizedString("saySomething"));
    EXPECT_EQ(alert->alertViewStyle, AlertView::Style::plainTextInput);
    alert->textField()->setText("please let me in");
    alert->clickButton(alert->firstOtherButtonIndex());
    deliver();
    // The record holds the group's id, its name and the typed message, in that order.
    EXPECT_EQ(chatServices->applications,
              (std::vector<std::string>{"pg000 Group pg000 please let me in"}));
    EXPECT_EQ(hints(), (std::vector<std::string>{localizedString("group.sendApplyRepeat")}));
    EXPECT_EQ(nav->topViewController(), detail);

    // Applying again as a member: the library's description.
    chatServices->groups = {chatServices->publicGroups[0]};
    // isJoined compares the flag as well, so the screen still offers to apply although the service
    // counts the user as a member.
    chatServices->groups[0].isPublic = false;  // another public flag: not the same group
    detail->reloadSubviewsInfo();
    driver().wait(1);  // the HUD's hiding ends
    driver().tap(detail->footerButton());
    UIRecorder::shared().visibleAlert()->clickButton(1);
    deliver();
    EXPECT_EQ(hints().back(), QKError::errorWithCode(QKErrorGroupJoined)->description());
}

TEST_F(PublicGroupScreens, AJoinedGroupShowsADisabledJoinedButton) {
    serve(1);
    // An exact copy has the same id and public flag, which is what isJoined asks for.
    chatServices->groups = {chatServices->publicGroups[0]};
    auto detail = open<PublicGroupDetailViewController>(groupId(0));
    EXPECT_FALSE(detail->footerButton()->isEnabled());
    EXPECT_EQ(detail->footerButton()->currentTitle(), localizedString("group.joined"));
}

TEST_F(PublicGroupScreens, AJoinThatFailsHintsAndStays) {
    serve(1);
    auto detail = open<PublicGroupDetailViewController>(groupId(0));
    // Only the join is made to fail; the group's details have already loaded.
    chatServices->failNext("joinPublicGroup", QKErrorServerNotReachable);
    driver().tap(detail->footerButton());
    deliver();
    EXPECT_EQ(hints(), (std::vector<std::string>{localizedString("group.join.fail")}));
    EXPECT_EQ(nav->topViewController(), detail);
}

TEST_F(PublicGroupScreens, AGroupThatFailedToLoadShowsNothingAndItsButtonDoesNothing) {
    serve(1);
    // Set before opening, because the screen asks for the group's details as it loads.
    chatServices->failNext("fetchPublicGroupInfo", QKErrorServerNotReachable);
    auto detail = open<PublicGroupDetailViewController>(groupId(0));
    EXPECT_EQ(detail->nameLabel()->text(), "");
    // The button looks as it does for a group not yet joined, but without a loaded group the tap
    // must make no call and open no alert.
    EXPECT_TRUE(detail->footerButton()->isEnabled());
    EXPECT_EQ(detail->footerButton()->currentTitle(), localizedString("group.join"));
    const auto callsBefore = chatServices->calls.size();
    driver().tap(detail->footerButton());
    deliver();
    EXPECT_EQ(chatServices->calls.size(), callsBefore);
    EXPECT_FALSE(UIRecorder::shared().visibleAlert());
    EXPECT_EQ(detail->tableView()->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "");
}

TEST_F(PublicGroupScreens, TheOwnerAndTheDescriptionRows) {
    serve(1);
    chatServices->publicGroups[0].description = std::string(400, 'x');
    auto detail = open<PublicGroupDetailViewController>(groupId(0));
    auto& table = *detail->tableView();
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->textLabel()->text(), localizedString("group.owner"));
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "olga");
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), 50);
    EXPECT_GT(table.rectForRowAtIndexPath({0, 1}).height(), 100) << "a long description gets room";
    // The two sides of the limit: 30 is not over 30 and gives the fixed 50, while 31 gives 31 + 20
    // = 51.
    EXPECT_EQ(publicgrouprules::descriptionRowHeight(30), 50);
    EXPECT_EQ(publicgrouprules::descriptionRowHeight(31), 51);
}

TEST(PublicGroupRules, JoinedMeansTheSameIdAndTheSamePublicFlag) {
    const ChatGroupSnapshot group{"g1", "G", "", "o", {}, true};
    auto privateCopy = group;
    privateCopy.isPublic = false;
    EXPECT_TRUE(publicgrouprules::isJoined({group}, group));
    // The id is equal here, so the flag alone makes the difference.
    EXPECT_FALSE(publicgrouprules::isJoined({privateCopy}, group));
    EXPECT_FALSE(publicgrouprules::isJoined({group}, std::nullopt));
    using publicgrouprules::JoinAction;
    // Covers 0 to 4 and also 9, which has no case of its own and must fall to the default.
    const std::vector<std::pair<std::int64_t, JoinAction>> styles = {
        {0, JoinAction::none}, {1, JoinAction::none}, {2, JoinAction::apply},
        {3, JoinAction::join}, {4, JoinAction::none}, {9, JoinAction::none}};
    for (const auto& [style, action] : styles) EXPECT_EQ(publicgrouprules::joinActionFor(style), action) << style;
}

}  // namespace
