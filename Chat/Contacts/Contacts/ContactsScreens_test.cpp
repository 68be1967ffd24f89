// The contacts screen, the friend search and the blacklist over the scripted chat services.
#include <gtest/gtest.h>

#include "Chat/Contacts/Contacts/AddFriendViewController.h"
#include "Chat/Contacts/Contacts/BlackListViewController.h"
#include "Chat/Contacts/Contacts/ContactsViewController.h"
#include "Chat/Contacts/Robots/RobotListViewController.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/Text.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

// The defaults describe an established friend: following both ways, with no request pending.
QKBuddy buddy(std::string name, std::int64_t follow = QKBuddyFollowStateBoth, bool pending = false) {
    return {std::move(name), follow, pending};
}

// Shared set-up for the three screens: open shows a screen over the scripted services, and the
// helpers read back what it displayed or asked of the library.
class ContactScreensTest : public chatscreens::ChatScreenTest {
protected:
    // Extra arguments, such as a ContactsDirectory, follow the services and the context into the
    // screen's constructor. The answers to the first load are delivered before the screen is
    // returned, so a test must script its lists before calling this.
    template <class Screen, class... Extra>
    std::shared_ptr<Screen> open(Extra... extra) {
        auto screen = std::make_shared<Screen>(services, chatContext(), std::move(extra)...);
        // Over a root, so that a screen that closes itself can.
        nav = showInNavigation(std::make_shared<ViewController>());
        nav->pushViewController(screen, false);
        deliver();
        return screen;
    }
    // The index titles and each section's rows (by user name) the table shows.
    static std::map<std::string, std::vector<std::string>> sectionsOf(
        const contacts::LetterSections<QKBuddy>& sections) {
        // A letter gets an entry only when the inner loop meets a row, so empty groups are absent
        // from the map and contains() tells whether a letter has rows.
        std::map<std::string, std::vector<std::string>> shown;
        for (std::size_t i = 0; i < sections.groups.size(); ++i)
            for (const auto& b : sections.groups[i]) shown[sections.titles[i]].push_back(b.username);
        return shown;
    }
    static std::shared_ptr<AlertView> alert() { return UIRecorder::shared().visibleAlert(); }
    // Texts come in the order shown, so back() is the latest hint.
    static std::vector<std::string> hints() {
        std::vector<std::string> texts;
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
            texts.push_back(record.text);
        return texts;
    }
    // The match is anchored at the start of the recorded call: "blockBuddy" counts "blockBuddy
    // bob" but not "unblockBuddy bob".
    std::size_t callsOf(const std::string& prefix) const {
        return static_cast<std::size_t>(std::count_if(
            chatServices->calls.begin(), chatServices->calls.end(),
            [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }
    // Kept by the fixture so that a test can ask which screen is on top after a push or a close.
    std::shared_ptr<NavigationController> nav;
};

// ---- Contacts ----

TEST_F(ContactScreensTest, BuddiesUnderTheirLettersBlockedOnesLeftOutTheUserIncluded) {
    // The names cover the filing cases: both cases of one letter, a Chinese name filed by its
    // pinyin (li, so L), and a leading digit, which goes under "#".
    chatServices->buddies = {buddy("zhang"), buddy("bob"), buddy("李四"), buddy("9lives"),
                             buddy("Bea"), buddy("amy")};
    // amy is both a buddy and blocked, so no A may appear among the expected letters.
    chatServices->blocked = {"amy"};
    auto screen = open<ContactsViewController>();
    auto& table = *screen->tableView();
    // velto_me is the login user, listed though absent from the buddies. Within B, bob stays
    // before Bea as in the library's list.
    const std::map<std::string, std::vector<std::string>> expected{
        {"B", {"bob", "Bea"}}, {"L", {"李四"}}, {"V", {"velto_me"}}, {"Z", {"zhang"}}, {"#", {"9lives"}}};
    EXPECT_EQ(expected, sectionsOf(screen->dataSource()));
    EXPECT_EQ((std::vector<std::string>{"B", "L", "V", "Z", "#"}), screen->sectionIndexTitles(table));
    // The four fixed rows, then one section per letter: headers only over letters with rows.
    ASSERT_EQ(screen->dataSource().groups.size() + 1, table.numberOfSections());
    EXPECT_EQ(4u, table.numberOfRowsInSection(0));
    EXPECT_EQ(0, screen->heightForHeaderInSection(table, 0));
    // Table section 0 holds the fixed rows, so a letter's table section is its group number plus
    // one.
    const auto b = *screen->dataSource().groupOfTitle("B") + 1;
    const auto a = *screen->dataSource().groupOfTitle("B");  // "A" is the section just before B
    EXPECT_EQ(22, screen->heightForHeaderInSection(table, b));
    EXPECT_EQ(0, screen->heightForHeaderInSection(table, a));
    // A letter without rows has neither header height nor header view, though its section still
    // exists.
    EXPECT_FALSE(screen->viewForHeaderInSection(table, a));
    EXPECT_EQ(50, table.rectForRowAtIndexPath({b, 0}).height());
    EXPECT_EQ("bob", std::dynamic_pointer_cast<BaseTableViewCell>(screen->cellForRowAtIndexPath(table, {b, 0}))->username());
    const std::vector<std::string> fixed{localizedString("title.apply"), localizedString("title.group"),
                                         localizedString("title.chatroomlist"),
                                         localizedString("title.robotlist")};
    for (std::size_t row = 0; row < 4; ++row)
        EXPECT_EQ(fixed[row], screen->cellForRowAtIndexPath(table, {0, row})->textLabel()->text());
    // Only buddy rows may be swiped; the fixed rows refuse editing.
    EXPECT_FALSE(screen->canEditRowAtIndexPath(table, {0, 1}));
    EXPECT_TRUE(screen->canEditRowAtIndexPath(table, {b, 0}));
}

TEST_F(ContactScreensTest, TheLetterIndexTakesTheListToThatLetter) {
    // Twelve rows under A put 600 points of rows (12 x 50) between the top of A and the next
    // letter.
    for (int i = 0; i < 12; ++i) chatServices->buddies.push_back(buddy("amy" + std::to_string(i)));
    chatServices->buddies.push_back(buddy("zed"));
    chatServices->buddies.push_back(buddy("mia"));
    auto screen = open<ContactsViewController>();
    auto& table = *screen->tableView();
    auto index = table.sectionIndexView();
    ASSERT_TRUE(index);
    EXPECT_EQ((std::vector<std::string>{"A", "M", "V", "Z"}), table.sectionIndexTitles());
    // The order moves down the list, back up, and then to its last letter.
    for (const std::string letter : {"M", "A", "Z"}) {
        SCOPED_TRACE(letter);
        std::shared_ptr<View> title;
        // The index shows each title as a label, so the one to tap is found by its text.
        for (const auto& view : index->subviews())
            if (auto label = std::dynamic_pointer_cast<Label>(view); label && label->text() == letter) title = label;
        ASSERT_TRUE(title);
        driver().tap(title);
        const auto section = *screen->dataSource().groupOfTitle(letter) + 1;
        // A section near the end cannot reach the top, because the offset stops where the content
        // ends. For example, with content 1000 high in a table of 600, a section starting at 950
        // gives an offset of 400, not 950.
        const double top = std::min(table.rectForSection(section).minY(),
                                    table.contentSize().height - table.bounds().height());
        EXPECT_EQ(top, table.contentOffset().y);
    }
}

TEST_F(ContactScreensTest, ABuddyNamedByANicknameIsFiledUnderTheNicknamesLetter) {
    chatServices->buddies = {buddy("velto_7"), buddy("amy")};
    contacts::ContactsDirectory directory;
    // Only velto_7 has a nickname, whose pinyin begins with Z (zhao); amy has none and is filed by
    // user name.
    directory.nickname = [](const std::string& name) { return name == "velto_7" ? "赵六" : ""; };
    auto screen = open<ContactsViewController>(directory);
    const auto shown = sectionsOf(screen->dataSource());
    // The nickname decides the letter, but the row still carries the user name velto_7, which
    // later operations need.
    EXPECT_EQ((std::vector<std::string>{"velto_7"}), shown.at("Z"));
    EXPECT_EQ((std::vector<std::string>{"amy"}), shown.at("A"));
}

TEST_F(ContactScreensTest, RowsOpenTheirScreensAndABuddyItsConversation) {
    chatServices->buddies = {buddy("bob")};
    auto screen = open<ContactsViewController>();
    auto& table = *screen->tableView();
    // The first three fixed rows go through the routes; the robots row is tried separately below
    // because it pushes a screen directly.
    for (std::size_t row = 0; row < 3; ++row) table.tapRow({0, row});
    EXPECT_EQ((std::vector<std::string>{"openApplications", "openGroupList", "openChatroomList"}),
              chatRoutes->opened);
    const auto b = *screen->dataSource().groupOfTitle("B") + 1;
    table.tapRow({b, 0});
    EXPECT_EQ("openConversation bob chat", chatRoutes->opened.back());
    // The user's own row refuses.
    const auto v = *screen->dataSource().groupOfTitle("V") + 1;
    table.tapRow({v, 0});
    ASSERT_TRUE(alert());
    EXPECT_EQ(localizedString("friend.notChatSelf"), alert()->message);
    alert()->clickButton(0);
    // Three fixed rows and bob's conversation make four; the tap on the user's own row added none.
    EXPECT_EQ(4u, chatRoutes->opened.size());
    // The friend search and the robots are this area's own screens.
    screen->addFriendAction();
    deliver();
    EXPECT_TRUE(std::dynamic_pointer_cast<AddFriendViewController>(nav->topViewController()));
    // Back to the contacts screen first, so that the robots screen is pushed from there.
    nav->popViewController(false);
    deliver();
    table.tapRow({0, ContactsViewController::robotRow});
    deliver();
    EXPECT_TRUE(std::dynamic_pointer_cast<RobotListViewController>(nav->topViewController()));
}

TEST_F(ContactScreensTest, DeletingABuddyRemovesItsRowOrKeepsItWithTheFailure) {
    chatServices->buddies = {buddy("bob"), buddy("bea"), buddy("zed")};
    auto screen = open<ContactsViewController>();
    auto& table = *screen->tableView();
    // This section number stays valid through the deletions below, since a group that loses its
    // rows is not removed.
    const auto z = *screen->dataSource().groupOfTitle("Z") + 1;

    // The failure applies to one call only: the later deletion of zed succeeds without any reset.
    chatServices->failNext("deleteBuddy", 1003);
    ASSERT_TRUE(table.swipeToDelete({z, 0}));
    deliver();
    EXPECT_EQ("deleteBuddy zed", chatServices->calls.back());
    EXPECT_EQ(formatString(localizedString("deleteFailed"), {QKError::errorWithCode(1003)->description()}),
              hints().back());
    // Group numbers are one less than table sections. The row is still there after the refused
    // deletion.
    EXPECT_EQ(1u, screen->dataSource().groups[z - 1].size());

    const auto b = *screen->dataSource().groupOfTitle("B") + 1;
    // Row 0 is bob, the first of the two names under B, which leaves bea.
    ASSERT_TRUE(table.swipeToDelete({b, 0}));
    deliver();
    EXPECT_EQ((std::vector<std::string>{"bea"}),
              sectionsOf(screen->dataSource()).at("B"));
    EXPECT_EQ(3u, screen->contactsSource().size());  // bea, zed and the user
    ASSERT_FALSE(table.updateHistory().empty());
    EXPECT_EQ(TableView::RowAnimation::fade, table.updateHistory().back().animation);

    // The last buddy of a letter leaves its section without header or rows.
    ASSERT_TRUE(table.swipeToDelete({z, 0}));
    deliver();
    EXPECT_TRUE(screen->dataSource().groups[z - 1].empty());
    EXPECT_EQ(0, screen->heightForHeaderInSection(table, z));

    // Deleting oneself is refused before the library is asked.
    const auto deletes = callsOf("deleteBuddy");
    const auto v = *screen->dataSource().groupOfTitle("V") + 1;
    // The swipe's own result is not checked; what matters is the alert and the unchanged number of
    // library calls.
    table.swipeToDelete({v, 0});
    deliver();
    ASSERT_TRUE(alert());
    EXPECT_EQ(localizedString("friend.notDeleteSelf"), alert()->message);
    EXPECT_EQ(deletes, callsOf("deleteBuddy"));
}

TEST_F(ContactScreensTest, ALongPressBlocksTheBuddyWhichLeavesWhenTheBlockedListChanges) {
    chatServices->buddies = {buddy("bob"), buddy("zed")};
    auto screen = open<ContactsViewController>();
    auto& table = *screen->tableView();
    const auto b = *screen->dataSource().groupOfTitle("B") + 1;

    // Fixed rows and the user's own row offer nothing.
    screen->cellImageViewLongPressAtIndexPath({0, 1});
    screen->cellImageViewLongPressAtIndexPath({*screen->dataSource().groupOfTitle("V") + 1, 0});
    EXPECT_FALSE(UIRecorder::shared().visibleActionSheet());

    screen->cellImageViewLongPressAtIndexPath({b, 0});
    auto sheet = UIRecorder::shared().visibleActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(localizedString("friend.block"), sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()));
    // Cancelling must close the sheet without reaching the library.
    sheet->clickButton(sheet->cancelButtonIndex());
    EXPECT_EQ(0u, callsOf("blockBuddy"));

    screen->cellImageViewLongPressAtIndexPath({b, 0});
    // Holding the answer keeps the block in progress, which gives the test a moment to see the
    // HUD.
    chatServices->holdAnswers = true;
    UIRecorder::shared().visibleActionSheet()->clickButton(0);
    EXPECT_TRUE(hudUp(*screen));
    EXPECT_EQ("blockBuddy bob", chatServices->calls.back());
    chatServices->holdAnswers = false;
    // The held answer is released, then delivered to the screen; the wait gives the HUD time to go
    // before it is checked.
    chatServices->releaseAll();
    deliver();
    driver().wait(0.5);
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_FALSE(sectionsOf(screen->dataSource()).contains("B"));
    EXPECT_EQ(2u, screen->contactsSource().size());  // zed and the user

    // A refused block shows the library's description.
    screen->cellImageViewLongPressAtIndexPath({*screen->dataSource().groupOfTitle("Z") + 1, 0});
    // The code differs from the other tests' failures so that the hint can be traced to this
    // call's own description.
    chatServices->failNext("blockBuddy", 1034);
    UIRecorder::shared().visibleActionSheet()->clickButton(0);
    deliver();
    EXPECT_EQ(QKError::errorWithCode(1034)->description(), hints().back());
    (void)table;
}

TEST_F(ContactScreensTest, TheListFollowsTheBuddyListAndAPullFetchesItAgain) {
    auto screen = open<ContactsViewController>();
    // With no buddies scripted, the one contact is the login user, who counts in every size below.
    EXPECT_EQ(1u, screen->contactsSource().size());
    // The library's list and the event are changed together, so the screen sees bob whichever of
    // them it reads.
    chatServices->buddies = {buddy("bob")};
    chatServices->raise([&](ChatEvents& listener) { listener.buddyListDidChange({buddy("bob")}); });
    deliver();
    EXPECT_EQ(2u, screen->contactsSource().size());
    // A request accepted, or a buddy gone, changes the library's list too.
    chatServices->buddies = {buddy("bob"), buddy("dan")};
    chatServices->raise([](ChatEvents& listener) { listener.buddyDidAccept("dan"); });
    deliver();
    EXPECT_EQ(3u, screen->contactsSource().size());
    chatServices->buddies = {buddy("bob")};
    chatServices->raise([](ChatEvents& listener) { listener.buddyDidRemove("dan"); });
    deliver();
    EXPECT_EQ(2u, screen->contactsSource().size());

    // No event is raised for carl, so only the pull can bring him in.
    chatServices->buddies = {buddy("bob"), buddy("carl")};
    screen->slimeView()->beginRefreshing();
    deliver();
    // The count of one belongs to the pull: neither opening the screen nor the events above asked
    // for a fetch.
    EXPECT_EQ(1u, callsOf("fetchBuddyList"));
    EXPECT_FALSE(screen->slimeView()->isRefreshing());
    EXPECT_EQ(3u, screen->contactsSource().size());
}

TEST_F(ContactScreensTest, TheBadgeCountsTheApplicationsWaiting) {
    // The directory's function captures this list by reference, so the test changes what the
    // screen reads next.
    std::vector<contacts::PendingApplication> waiting;
    contacts::ContactsDirectory directory;
    directory.pendingApplications = [&] { return waiting; };
    auto screen = open<ContactsViewController>(directory);
    auto badge = screen->unapplyCountLabel();
    EXPECT_TRUE(badge->isHidden());
    waiting = {{"a", 0}, {"b", 0}, {"c", 2}};
    // The count is read again when the screen appears; changing the list alone does not update the
    // badge.
    screen->viewWillAppear(false);
    EXPECT_FALSE(badge->isHidden());
    // All three entries count, whatever their second value (0, 0 and 2 here).
    EXPECT_EQ("3", badge->text());
    EXPECT_EQ(20, badge->frame().width());
    EXPECT_EQ(36, badge->frame().origin.x);
    waiting.clear();
    screen->viewWillAppear(false);
    EXPECT_TRUE(badge->isHidden());
}

TEST_F(ContactScreensTest, TheSearchFindsBuddiesByDisplayNameAndOpensTheirConversation) {
    chatServices->buddies = {buddy("bob"), buddy("abby"), buddy("zed")};
    auto screen = open<ContactsViewController>();
    driver().tap(screen->searchBar()->textField());
    // A capital B finds both bob and abby, so the match ignores case and may fall inside a name.
    driver().type("B");
    deliver();
    // Results arrive some time after the typing, so the test keeps delivering until both are in.
    ASSERT_TRUE(pumpUntil([&] {
        deliver();
        return screen->searchController()->resultsSource.size() == 2;
    }));
    auto& results = *screen->searchController()->searchResultsTableView();
    // bob comes before abby: the results follow the order of the buddy list, not the letters.
    EXPECT_EQ("bob", std::dynamic_pointer_cast<BaseTableViewCell>(results.cellForRowAtIndexPath({0, 0}))->username());
    results.tapRow({0, 1});
    EXPECT_EQ("openConversation abby chat", chatRoutes->opened.back());
}

// ---- Friend search ----

TEST_F(ContactScreensTest, TheSearchChecksTheNameAndShowsItAsTheOnlyRow) {
    std::vector<contacts::PendingApplication> waiting{{"carol", 0}};
    contacts::ContactsDirectory directory;
    directory.pendingApplications = [&] { return waiting; };
    auto screen = open<AddFriendViewController>(directory);
    auto& field = *screen->textField();
    // The steps share one screen and depend on their order. A refused or empty search expects the
    // row left by the step before: velto_me and carol both still show bob.
    struct Step {
        const char* typed;
        std::vector<std::string> rows;
        std::string alertMessage;  // empty: none
    } const steps[] = {
        {"bob", {"bob"}, ""},
        {"", {"bob"}, ""},  // an empty search keeps the row
        {"velto_me", {"bob"}, localizedString("friend.notAddSelf")},
        {"carol", {"bob"}, formatString(localizedString("friend.repeatInvite"), {"carol"})},
        {"dave", {"dave"}, ""},  // a second search replaces the row
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        field.setText(step.typed);
        screen->searchAction();
        EXPECT_EQ(step.rows, screen->dataSource());
        if (step.alertMessage.empty()) {
            EXPECT_FALSE(alert());
        } else {
            ASSERT_TRUE(alert());
            EXPECT_EQ(step.alertMessage, alert()->message);
            // The alert is closed so that the next step's check cannot see this one.
            alert()->clickButton(0);
        }
    }
    // Return only closes the keyboard.
    driver().tap(screen->textField());
    field.setText("erin");
    EXPECT_TRUE(field.pressReturn());
    EXPECT_FALSE(field.isFirstResponder());
    // erin was typed but never searched for, so dave's row from the last step stays.
    EXPECT_EQ((std::vector<std::string>{"dave"}), screen->dataSource());
}

TEST_F(ContactScreensTest, ChoosingTheRowChecksTheRosterThenSendsTheRequestWithItsMessage) {
    // This screen checks the roster, which is scripted apart from the buddies list. bob is already
    // a friend, while asked has a request pending and no follow yet.
    chatServices->roster = {buddy("bob"), buddy("asked", QKBuddyFollowStateNone, true)};
    auto screen = open<AddFriendViewController>();
    // Each call types the name, searches and taps the resulting row, the full path up to the
    // alert.
    auto choose = [&](const std::string& name) {
        screen->textField()->setText(name);
        screen->searchAction();
        screen->tableView()->tapRow({0, 0});
    };
    choose("bob");
    ASSERT_TRUE(alert());
    // The roster refusals carry their text in the alert's title, unlike the search refusals, which
    // use the message.
    EXPECT_EQ(formatString(localizedString("friend.repeat"), {"bob"}), alert()->title);
    alert()->clickButton(0);
    choose("asked");
    ASSERT_TRUE(alert());
    EXPECT_EQ(formatString(localizedString("friend.repeatApply"), {"asked"}), alert()->title);
    alert()->clickButton(0);
    // Both choices were stopped before any request reached the library.
    EXPECT_EQ(0u, callsOf("addBuddy"));

    // A refused request keeps the screen and the row.
    choose("carl");
    ASSERT_TRUE(alert());
    EXPECT_EQ(localizedString("saySomething"), alert()->message);
    chatServices->failNext("addBuddy", 1003);
    alert()->textField()->setText("hi");
    alert()->clickButton(1);
    // Checked before deliver, while the answer is still on its way.
    EXPECT_TRUE(hudUp(*screen));
    deliver();
    // The typed text goes out behind the sender's name and a full-width colon: "hi" becomes
    // "velto_me：hi".
    EXPECT_EQ("addBuddy carl velto_me：hi", chatServices->calls.back());
    // The hint is the screen's fixed failure text, not the library's description of error 1003.
    EXPECT_EQ(localizedString("friend.sendApplyFail"), hints().back());
    EXPECT_EQ(screen, nav->topViewController());
    EXPECT_EQ((std::vector<std::string>{"carl"}), screen->dataSource());

    // Without a message the invitation text goes; success closes the screen.
    screen->tableView()->tapRow({0, 0});
    alert()->clickButton(1);
    deliver();
    // Time for the screen to close before the navigation stack is read.
    driver().wait(1);
    EXPECT_EQ("addBuddy carl " + formatString(localizedString("friend.somebodyInvite"), {"velto_me"}),
              chatServices->calls.back());
    EXPECT_EQ(localizedString("friend.sendApplySuccess"), hints().back());
    EXPECT_NE(screen, nav->topViewController());
}

// ---- Blacklist ----

TEST_F(ContactScreensTest, TheBlacklistFilesTheBlockedUsersAndUnblocksByDelete) {
    chatServices->blocked = {"zhang", "bob", "ben"};
    auto screen = open<BlackListViewController>();
    deliver();
    // The load started by the refresh header is the only fetch so far.
    EXPECT_EQ(1u, callsOf("fetchBlockedList"));
    auto& table = *screen->tableView();
    EXPECT_EQ((std::vector<std::string>{"B", "Z"}), screen->sectionIndexTitles(table));
    // Here the groups start at table section 0, so a group number is used as the section without
    // adding one.
    const auto z = *screen->dataSource().groupOfTitle("Z");
    const auto b = *screen->dataSource().groupOfTitle("B");
    // Names keep the fetched order within a letter: bob before ben, not sorted.
    EXPECT_EQ((std::vector<std::string>{"bob", "ben"}), screen->dataSource().groups[b]);
    EXPECT_EQ(22, screen->heightForHeaderInSection(table, z));
    EXPECT_FALSE(screen->slimeView()->isRefreshing());

    // A refused unblock keeps the row with the library's text.
    chatServices->failNext("unblockBuddy", 1004);
    ASSERT_TRUE(table.swipeToDelete({z, 0}));
    deliver();
    EXPECT_EQ(QKError::errorWithCode(1004)->description(), hints().back());
    EXPECT_EQ(1u, screen->dataSource().groups[z].size());

    // The same swipe now succeeds, as the scripted failure was used up by the first.
    ASSERT_TRUE(table.swipeToDelete({z, 0}));
    deliver();
    EXPECT_EQ("unblockBuddy zhang", chatServices->calls.back());
    // The Z group is emptied but kept, so z still names it, while its title leaves the index.
    EXPECT_TRUE(screen->dataSource().groups[z].empty());
    EXPECT_EQ(0, screen->heightForHeaderInSection(table, z));
    EXPECT_EQ((std::vector<std::string>{"B"}), screen->sectionIndexTitles(table));

    // A pull fetches the list again.
    screen->slimeView()->beginRefreshing();
    deliver();
    // Two in all, the first load and this pull; the unblock itself fetched nothing.
    EXPECT_EQ(2u, callsOf("fetchBlockedList"));
}

TEST_F(ContactScreensTest, AnEmptyOrFailedBlacklistShowsNoLetters) {
    chatServices->blocked = {"bob"};
    // Set before the screen opens, because the first fetch starts as its view loads. bob is
    // blocked, so the empty index below comes from the failure and not from an empty list.
    chatServices->failNext("fetchBlockedList", 1009);
    auto screen = open<BlackListViewController>();
    deliver();
    EXPECT_TRUE(screen->sectionIndexTitles(*screen->tableView()).empty());
    EXPECT_TRUE(hints().empty());  // silently
}

}  // namespace
