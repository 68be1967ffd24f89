/*
 * Runs the chatroom screens in a navigation controller against a fake chat service and checks what
 * they show, request, open and store. A test first prepares the service's data or the stored
 * dictionary, then open() creates the screen and delivers the waiting answers, so the rows can be
 * read right after it unless the test holds the answers back. Results are read from the row texts,
 * the recorded calls and openings, the toasts and the user defaults. The HUD and the search finish
 * later, so their helpers let the driver wait first.
 */
#include <gtest/gtest.h>

#include "Chat/Contacts/Chatrooms/ChatroomDetailViewController.h"
#include "Chat/Contacts/Chatrooms/ChatroomListViewController.h"
#include "Chat/Contacts/Chatrooms/MyChatroomListViewController.h"
#include "Chat/Cells/ContactView.h"
#include "Chat/Kit/ChatKeys.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/ChatScreens/ChatScreenTest.h"

using namespace platform;

namespace {

// The chatroom without a name shows the fallback to the id. Its id contains an "a", as both names
// do, so a search for that letter also tells whether ids are searched.
const ChatPage<ChatroomSnapshot> kServed{
    {{"lobby", "Parents' lobby", "olga"}, {"bare", "", "olga"}, {"yard", "Play yard", "ivan"}}, ""};

// Reads the texts through the table's own cells, in row order. The cell is used unchecked, so the
// table must supply one for each row it counts.
std::vector<std::string> rowTexts(TableView& table, std::size_t section = 0) {
    std::vector<std::string> texts;
    for (std::size_t row = 0; row < table.numberOfRowsInSection(section); ++row)
        texts.push_back(table.cellForRowAtIndexPath({section, row})->textLabel()->text());
    return texts;
}

// The steps the tests share. nav belongs to the screen opened last: a test that opens a second one
// works with the newer navigation controller from then on.
class ChatroomScreens : public chatscreens::ChatScreenTest {
protected:
    // The extra arguments follow the services and the context in the screen's constructor, as the
    // chatroom id does for the detail. Screens fetch while they load, so data, failures and held
    // answers have to be set up before this call.
    template <class Screen, class... Extra>
    std::shared_ptr<Screen> open(Extra... extra) {
        auto screen = std::make_shared<Screen>(services, chatContext(), extra...);
        nav = showInNavigation(screen);
        deliver();
        return screen;
    }
    // The results the search display shows for `text`, once the search queue has answered.
    template <class Screen>
    std::vector<std::string> searchFor(Screen& screen, const std::string& text) {
        auto bar = screen.search()->searchBar();
        driver().wait(1);  // the HUD's hiding ends
        driver().tap(bar->textField());
        driver().type(text);
        auto& results = *screen.search()->display()->searchResultsTableView();
        // Waits for results and not just for the table to show, since the search answers later
        // than the typing. A search that finds nothing would therefore use up the whole limit of 2
        // before its empty list is read.
        driver().waitUntil([&] { return screen.search()->display()->resultsShown() &&
                                        !screen.search()->display()->resultsSource.empty(); }, 2);

        return rowTexts(results);
    }
    // The HUD once its hiding has run its course.
    bool hudShown(ViewController& screen) {
        driver().wait(1);
        return hudUp(screen);
    }
    // Compares the whole recorded text, arguments included, so a fetch with another cursor or page
    // size is not counted.
    std::size_t callsOf(const std::string& call) const {
        return static_cast<std::size_t>(
            std::count(chatServices->calls.begin(), chatServices->calls.end(), call));
    }
    // Reads the recorded events instead of the screen, so a hint that has already faded is still
    // found.
    static std::vector<std::string> hints() {
        std::vector<std::string> texts;
        for (const auto& record : UIRecorder::shared().recordsOf(UIEventRecord::Kind::toastShown))
            texts.push_back(record.text);
        return texts;
    }
    // The dictionary maps a chatroom's id to its name, and each user has a key of their own, which
    // lets a test store chatrooms for someone other than the login user.
    void storeOnceJoined(const std::string& user, const Json& chatrooms) {
        UserDefaults::standard()->setObject(chatrooms, chatKey::onceJoinedChatrooms(user));
    }
    std::shared_ptr<NavigationController> nav;
};

// ---- The server's chatrooms ----

TEST_F(ChatroomScreens, TheServersChatroomsComeInOneFetchAndShowTheirNameElseTheirId) {
    chatServices->chatroomPages[""] = kServed;
    auto list = open<ChatroomListViewController>();
    // The two spaces in the recorded text surround the empty cursor; -1 is the page size the list
    // passes.
    EXPECT_EQ(callsOf("fetchChatrooms  -1"), 1u) << "no cursor and no page size: one list";
    EXPECT_EQ(rowTexts(*list->tableView()),
              (std::vector<std::string>{"Parents' lobby", "bare", "Play yard"}));
    EXPECT_EQ(list->tableView()->rectForRowAtIndexPath({0, 0}).height(), 50);
    EXPECT_EQ(list->navigationItem().title(), localizedString("title.chatroomlist"));
    EXPECT_FALSE(hudShown(*list));

    // The conversation is titled with the name the row shows; one without leaves it to the screen.
    list->tableView()->tapRow({0, 0});
    list->tableView()->tapRow({0, 1});
    EXPECT_EQ(chatRoutes->opened, (std::vector<std::string>{"openConversation lobby chatroom",
                                                            "openConversation bare chatroom"}));
    ASSERT_EQ(chatRoutes->conversationOpenings.size(), 2u);
    EXPECT_EQ(chatRoutes->conversationOpenings[0].title, "Parents' lobby");
    EXPECT_EQ(chatRoutes->conversationOpenings[1].title, std::nullopt);
}

TEST_F(ChatroomScreens, APullToRefreshShowsOnlyTheNewestAnswer) {
    chatServices->chatroomPages[""] = kServed;
    chatServices->holdAnswers = true;
    auto list = open<ChatroomListViewController>();
    // The served page changes between the two requests, so that the pull asks for other rows than
    // the first load did.
    chatServices->chatroomPages[""] = {{{"new", "Newer", "olga"}}, ""};
    driver().pullToRefresh(list->tableView());
    EXPECT_FALSE(list->refreshHeader()->isRefreshing()) << "the pull ends at once";
    ASSERT_EQ(chatServices->heldAnswers(), 2u);
    // Index 1 is the pull's request and index 0 the one made on loading. Releasing them in this
    // order lets the older answer arrive last, where it would replace "Newer" if the screen did
    // not refuse it.
    chatServices->releaseAnswer(1);
    deliver();
    chatServices->releaseAnswer(0);
    deliver();
    EXPECT_EQ(rowTexts(*list->tableView()), (std::vector<std::string>{"Newer"}));
}

TEST_F(ChatroomScreens, AFailedFetchLeavesAnEmptyListWithoutAHint) {
    chatServices->chatroomPages[""] = kServed;
    auto list = open<ChatroomListViewController>();
    // Set after the screen has loaded its three rows, so that the pull is what fails. The empty
    // list below then shows that old rows are cleared and not kept.
    chatServices->failNext("fetchChatrooms", QKErrorServerNotReachable);
    driver().pullToRefresh(list->tableView());
    deliver();
    EXPECT_TRUE(rowTexts(*list->tableView()).empty());
    EXPECT_TRUE(hints().empty());
    EXPECT_FALSE(hudShown(*list));
}

TEST_F(ChatroomScreens, OnlyADestroyedChatroomLeavesTheServersList) {
    chatServices->chatroomPages[""] = kServed;
    auto list = open<ChatroomListViewController>();
    // Reason 1 is kRemoved and reason 2 is kDestroyed. The same chatroom gets both in turn, so the
    // reason alone makes the difference.
    chatServices->raise([](ChatEvents& e) { e.kickedOutOfChatroom("lobby", 1); });
    deliver();
    EXPECT_EQ(list->dataSource().size(), 3u) << "removed from it, the chatroom is still there";
    chatServices->raise([](ChatEvents& e) { e.kickedOutOfChatroom("lobby", 2); });
    deliver();
    EXPECT_EQ(rowTexts(*list->tableView()), (std::vector<std::string>{"bare", "Play yard"}));
}

TEST_F(ChatroomScreens, TheSearchFindsLoadedNamesWithoutRegardToCaseAndOpensTheResult) {
    chatServices->chatroomPages[""] = kServed;
    auto list = open<ChatroomListViewController>();
    EXPECT_EQ(searchFor(*list, "A"), (std::vector<std::string>{"Parents' lobby", "Play yard"}))
        << "the id of a chatroom without a name is not searched";
    auto& results = *list->search()->display()->searchResultsTableView();
    EXPECT_EQ(results.rectForRowAtIndexPath({0, 0}).height(), 50);
    // Row 1 of the results is "Play yard", while row 1 of the full list is the nameless chatroom.
    // Opening "yard" proves that the index is looked up in the results.
    results.tapRow({0, 1});
    EXPECT_EQ(chatRoutes->opened, (std::vector<std::string>{"openConversation yard chatroom"}));
    EXPECT_EQ(chatRoutes->conversationOpenings.back().title, "Play yard");
    EXPECT_EQ(callsOf("fetchChatrooms  -1"), 1u) << "the search asks the server nothing";
}

// ---- The chatrooms joined once ----

TEST_F(ChatroomScreens, TheJoinedListIsTheLoginUsersByNameUnderTheEntryRow) {
    // Stored out of name order and with one nameless chatroom, which sorts first and shows its id.
    // The entry of the other user must not turn up in the list.
    storeOnceJoined("velto_me", {{"r2", "banana"}, {"r1", "Apple"}, {"r3", ""}});
    storeOnceJoined("velto_other", {{"x", "Not mine"}});
    auto list = open<MyChatroomListViewController>();
    auto& table = *list->tableView();
    EXPECT_EQ(rowTexts(table, 0), (std::vector<std::string>{localizedString("title.chatroomlist")}));
    EXPECT_EQ(rowTexts(table, 1), (std::vector<std::string>{"r3", "Apple", "banana"}));
    EXPECT_EQ(table.rectForHeaderInSection(1).height(), 22);
    EXPECT_FALSE(list->canEditRowAtIndexPath(table, {0, 0}));
    EXPECT_EQ(list->navigationItem().title(), localizedString("title.mychatroom"));
    driver().wait(1);
    saveScreenshot("my-chatrooms.png");

    // Section 1 holds the joined chatrooms, so its row 1 is "Apple", after the nameless r3.
    // Section 0 has just the entry row, which leads to the server's list.
    table.tapRow({1, 1});
    EXPECT_EQ(chatRoutes->opened, (std::vector<std::string>{"openConversation r1 chatroom"}));
    EXPECT_EQ(chatRoutes->conversationOpenings.back().title, "Apple");
    table.tapRow({0, 0});
    deliver();
    EXPECT_EQ(nav->topViewController()->className(), "ChatroomListViewController");
}

TEST_F(ChatroomScreens, AChatroomJoinedMeanwhileShowsWhenTheListAppearsAgain) {
    auto list = open<MyChatroomListViewController>();
    EXPECT_TRUE(list->dataSource().empty());
    auto other = std::make_shared<ChatroomListViewController>(services, chatContext());
    nav->pushViewController(other, false);
    deliver();
    // Written while another screen covers the list, so the list can show the chatroom only if it
    // reads the store again when it reappears; reading it once on loading would not be enough.
    storeOnceJoined("velto_me", {{"lobby", "Parents' lobby"}});
    nav->popViewController(false);
    deliver();
    EXPECT_EQ(rowTexts(*list->tableView(), 1), (std::vector<std::string>{"Parents' lobby"}));
}

TEST_F(ChatroomScreens, DeletingARowForgetsTheChatroomOnThisDeviceOnly) {
    storeOnceJoined("velto_me", {{"r1", "Apple"}, {"r2", "banana"}});
    storeOnceJoined("velto_other", {{"r1", "Apple"}});
    auto list = open<MyChatroomListViewController>();
    // A copy, because the service goes on adding to its own record; comparing the two afterwards
    // shows that the deletion made no call.
    const auto callsBefore = chatServices->calls;
    // Row 0 of section 1 is "Apple", r1. The other user has stored the same id, so the checks
    // below also catch a deletion under the wrong key.
    ASSERT_TRUE(list->tableView()->swipeToDelete({1, 0}));
    deliver();
    EXPECT_EQ(rowTexts(*list->tableView(), 1), (std::vector<std::string>{"banana"}));
    EXPECT_EQ(UserDefaults::standard()->dictionaryForKey(chatKey::onceJoinedChatrooms("velto_me")),
              (Json{{"r2", "banana"}}));
    EXPECT_EQ(UserDefaults::standard()->dictionaryForKey(chatKey::onceJoinedChatrooms("velto_other")),
              (Json{{"r1", "Apple"}}));
    EXPECT_EQ(chatServices->calls, callsBefore) << "nothing is sent to the server";
}

TEST_F(ChatroomScreens, AKickForAnyReasonForgetsAJoinedChatroom) {
    for (std::int64_t reason : {1, 2}) {
        SCOPED_TRACE(reason);
        // Stored anew for each reason, since the kick of the previous round removed r2 from the
        // defaults.
        storeOnceJoined("velto_me", {{"r1", "Apple"}, {"r2", "banana"}});
        auto list = open<MyChatroomListViewController>();
        chatServices->raise([reason](ChatEvents& e) { e.kickedOutOfChatroom("r2", reason); });
        // A kick from a chatroom that was never stored must leave both the rows and the dictionary
        // as they are.
        chatServices->raise([reason](ChatEvents& e) { e.kickedOutOfChatroom("elsewhere", reason); });
        deliver();
        EXPECT_EQ(rowTexts(*list->tableView(), 1), (std::vector<std::string>{"Apple"}));
        EXPECT_EQ(UserDefaults::standard()->dictionaryForKey(chatKey::onceJoinedChatrooms("velto_me")),
                  (Json{{"r1", "Apple"}}));
    }
}

TEST_F(ChatroomScreens, NobodyLoggedInSeesOnlyTheEntryRow) {
    // Cleared before the screen opens. A dictionary is stored for the empty user name as well, so
    // the section stays empty only if the screen does not take that name for a user.
    chatServices->username.clear();
    storeOnceJoined("", {{"r1", "Apple"}});
    auto list = open<MyChatroomListViewController>();
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 0u);
}

// ---- The chatroom detail ----

ChatServices::ChatroomDetail detailWith(std::size_t occupants) {
    // The maximum is fixed at 200 and the names count from 0, so the twelfth occupant is "user11".
    ChatServices::ChatroomDetail detail{{"lobby", "Parents' lobby", "Talk", 200}, {}};
    for (std::size_t i = 0; i < occupants; ++i) detail.occupants.push_back("user" + std::to_string(i));
    return detail;
}

// The expected heights follow occupants / 5 + 1 rows of 60, plus 40 around the grid. 4 occupants
// give one row and 100; 5 give two rows and 160, as a full row already makes room for the next; 12
// give three rows and 220.
TEST_F(ChatroomScreens, TheDetailLaysItsOccupantsOutFiveARow) {
    struct Case {
        std::size_t occupants;
        double gridRowHeight;
        const char* count;
    };
    for (const auto& c : {Case{0, 100, "0 / 200"}, Case{4, 100, "4 / 200"}, Case{5, 160, "5 / 200"},
                          Case{12, 220, "12 / 200"}}) {
        SCOPED_TRACE(c.occupants);
        chatServices->chatroomDetails["lobby"] = detailWith(c.occupants);
        auto detail = open<ChatroomDetailViewController>(std::string("lobby"));
        auto& table = *detail->tableView();
        EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), c.gridRowHeight);
        EXPECT_EQ(detail->scrollView()->subviews().size(), c.occupants);
        EXPECT_EQ(detail->scrollView()->frame().height(), c.gridRowHeight - 40);
        EXPECT_EQ(table.cellForRowAtIndexPath({0, 3})->detailTextLabel()->text(), c.count);
        EXPECT_EQ(detail->navigationItem().title(), "Parents' lobby");
        EXPECT_FALSE(hudShown(*detail));
    }
    // Relies on the loop's last case: the service still holds its twelve occupants. Changing or
    // reordering the cases changes what the checks below see.
    auto detail = open<ChatroomDetailViewController>(std::string("lobby"));
    driver().wait(1);
    saveScreenshot("chatroom-detail.png");
    auto tiles = detail->scrollView()->subviews();
    ASSERT_EQ(tiles.size(), 12u);
    // Tile 11 lies in column 11 % 5 = 1 and row 11 / 5 = 2; with tiles of 60 by 60 that puts it at
    // x 60 and y 120.
    EXPECT_EQ(tiles[11]->frame(), (Rect{60, 120, 60, 60}));
    EXPECT_EQ(std::dynamic_pointer_cast<chatui::ContactView>(tiles[11])->remark(), "user11");
    auto& table = *detail->tableView();
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->detailTextLabel()->text(), "lobby");
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 2})->detailTextLabel()->text(), "Talk");
    EXPECT_EQ(chatServices->calls.back(), "fetchChatroomDetail lobby");
}

TEST_F(ChatroomScreens, UntilTheFetchAnswersTheDetailShowsWhatTheLibraryHolds) {
    chatServices->chatroomDetails["lobby"] = detailWith(3);
    // Holding the answer stops the screen between loading and the fetch's result, the state in
    // which the HUD must be up.
    chatServices->holdAnswers = true;
    auto detail = open<ChatroomDetailViewController>(std::string("lobby"));
    EXPECT_TRUE(hudUp(*detail));
    auto& table = *detail->tableView();
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->detailTextLabel()->text(), "lobby");
    // The maximum comes from what the library already holds, whereas the occupants come with the
    // fetch and count as 0 until then.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 3})->detailTextLabel()->text(), "0 / 200");
    chatServices->releaseAll();
    deliver();
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 3})->detailTextLabel()->text(), "3 / 200");
}

TEST_F(ChatroomScreens, AFailedFetchHintsAndKeepsTheTitleAndTheCounts) {
    chatServices->chatroomDetails["lobby"] = detailWith(3);
    // Set before opening, because the detail fetches while its view loads.
    chatServices->failNext("fetchChatroomDetail", 404);
    auto detail = open<ChatroomDetailViewController>(std::string("lobby"));
    EXPECT_EQ(hints(), (std::vector<std::string>{localizedString("chatroom.fetchInfoFail")}));
    // The title is set from a successful answer alone, so after a failed first fetch there is none
    // to keep.
    EXPECT_EQ(detail->navigationItem().title(), "");
    EXPECT_EQ(detail->tableView()->cellForRowAtIndexPath({0, 3})->detailTextLabel()->text(),
              "0 / 200");
    EXPECT_TRUE(detail->scrollView()->subviews().empty());
    EXPECT_FALSE(hudShown(*detail));
}

}  // namespace
