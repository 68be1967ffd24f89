/*
 * Runs the conversation list on the chat screen fixture, whose services hold the conversations and
 * record the calls made to them. A test starts with show(), which makes the screen from the seeded
 * data, then acts on the screen or raises a chat event, calls deliver(), and compares rows, cells,
 * recorded calls or opened routes. The screen rereads chatServices->conversationList on a refresh,
 * so a test changes that list first and raises the event afterwards. Row numbers follow the sorted
 * rows, while indexes into conversationList follow the stored order.
 */
#include "Chat/ConversationList/ChatListViewController.h"

#include <gtest/gtest.h>

#include "Chat/Text/ChatDate.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/LocalizedStrings.h"
#include "Platform/Core/Log.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/ChatScreens/ChatScreenTest.h"
#include "Testing/ChatScreens/InstalledProfiles.h"

namespace {

using platform::Json;

// Without a time the conversation gets no latest message at all, which is what pruning looks for;
// the text is then dropped.
ChatConversationSnapshot conversation(std::string chatter, int type,
                                      std::optional<std::int64_t> time, std::string text = "hi",
                                      std::int64_t unread = 0) {
    ChatConversationSnapshot c;
    c.chatter = std::move(chatter);
    c.conversationType = type;
    c.unreadMessagesCount = unread;
    if (time) {
        ChatMessageSnapshot m;
        m.timestamp = *time;
        ChatMessageBodySnapshot b;
        b.text = std::move(text);
        m.bodies = {b};
        c.latestMessage = m;
    }
    return c;
}

// The seeded services are set in the constructor and the screen is made only in show(), so a test
// can install profiles or open a log before the list loads.
class ChatListTest : public chatscreens::ChatScreenTest {
protected:
    // Base of the timestamps: the small offsets added to it decide the row order, so kTime + 9
    // comes before kTime.
    static constexpr std::int64_t kTime = 1'700'000'000'000;
    ChatListTest() {
        chatServices->groups = {ChatGroupSnapshot{.groupId = "g1", .subject = "Sunflowers"}};
        // The seed has one conversation for pruning by lack of messages and one for pruning as a
        // chatroom. The other three stay: g1 is newest, and velto_2 and velto_3 share a time, so
        // their stored order decides.
        chatServices->storedConversations = {
            conversation("velto_2", 0, kTime, "older [):]", 3),
            conversation("empty", 0, std::nullopt), conversation("room", 2, kTime + 5),
            conversation("g1", 1, kTime + 9, "newest", 120), conversation("velto_3", 0, kTime)};
    }
    void show() {
        screen = std::make_shared<ChatListViewController>(services, chatContext());
        navigation = showInNavigation(screen);
        deliver();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> shown;
        for (const auto& row : screen->rows()) shown.push_back(row.name);
        return shown;
    }
    // The cast is unchecked: it relies on the table making ChatListCell cells, and the row has to
    // exist.
    std::shared_ptr<ChatListCell> cell(std::size_t row) {
        return std::static_pointer_cast<ChatListCell>(
            screen->tableView()->cellForRowAtIndexPath({0, row}));
    }
    std::shared_ptr<ChatListViewController> screen;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(ChatListTest, LoadingPrunesEmptyAndChatroomConversationsThenListsNewestFirst) {
    show();
    // The store has to be read first, since pruning picks its chatters from the loaded
    // conversations.
    EXPECT_EQ(chatServices->calls[0], "loadConversationsFromStore");
    // Both chatters go in one call, in stored order: "empty" has no message and "room" has type 2.
    EXPECT_NE(std::find(chatServices->calls.begin(), chatServices->calls.end(),
                        "removeConversations empty room messages"),
              chatServices->calls.end());
    // kTime + 9 puts the group first; the two equal times after it keep their stored order.
    EXPECT_EQ(names(), (std::vector<std::string>{"Sunflowers", "velto_2", "velto_3"}));
    // The group's name is cached in its conversation.
    EXPECT_EQ(chatServices->conversationList[1].chatter, "g1");
    // The row came from the group list because the conversation had no cached name, and the lookup
    // wrote both keys. Index 1 is the stored position after pruning, though the group's row is 0.
    EXPECT_EQ(chatServices->conversationList[1].ext,
              (Json{{"groupSubject", "Sunflowers"}, {"isPublic", false}}));
}

TEST_F(ChatListTest, ARowShowsTheSummaryTimeAndBadgeOnAlternatingShades) {
    show();
    auto first = cell(0);
    EXPECT_EQ(first->textLabel()->text(), "Sunflowers");
    EXPECT_EQ(first->detailLabel()->text(), "newest");
    EXPECT_EQ(first->timeLabel()->text(), chatui::formattedTimeFromTimeInterval(kTime + 9));
    EXPECT_FALSE(first->unreadLabel()->isHidden());
    EXPECT_EQ(first->unreadLabel()->text(), "120");
    // 120 has three digits and gets the smallest font; the 3 in the next row gets 13 points.
    EXPECT_EQ(first->unreadLabel()->font().pointSize(), 10);
    auto second = cell(1);
    EXPECT_EQ(second->detailLabel()->text(), "older \U0001F60A");
    EXPECT_EQ(second->unreadLabel()->text(), "3");
    EXPECT_EQ(second->unreadLabel()->font().pointSize(), 13);
    // velto_3 has an unread count of 0, and a count below 1 shows no badge.
    EXPECT_TRUE(cell(2)->unreadLabel()->isHidden());
    EXPECT_EQ(first->contentView()->backgroundColor(), platform::Color::white());
    // The shade goes by row position: row 0 is white, row 1 light grey.
    EXPECT_EQ(second->contentView()->backgroundColor(), platform::Color::fromWhite(0.965));
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, 0}).height(), 60);
    saveScreenshot("conversation-list.png");
    // Selection would take the badge's colour; it stays red.
    second->setSelected(true, false);
    second->setHighlighted(true, false);
    EXPECT_EQ(second->unreadLabel()->backgroundColor(), platform::Color(1, 0, 0));
}

TEST_F(ChatListTest, ASwipeDeletesTheConversationWithItsMessages) {
    show();
    ASSERT_TRUE(screen->tableView()->swipeToDelete({0, 1}));
    deliver();
    // A swipe uses the call for a single conversation, not the list call that pruning makes.
    EXPECT_EQ(chatServices->calls.back(), "removeConversation velto_2 messages");
    EXPECT_EQ(names(), (std::vector<std::string>{"Sunflowers", "velto_3"}));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2u);
}

TEST_F(ChatListTest, ATapOpensTheConversationOfItsKindTitledAsItsRowWithTheListNamingItsUsers) {
    show();
    screen->tableView()->tapRow({0, 0});
    // Row 2 is a one-to-one chat and row 0 a group, so the two taps cover both kinds of route.
    screen->tableView()->tapRow({0, 2});
    EXPECT_EQ(chatRoutes->opened, (std::vector<std::string>{"openConversation g1 group",
                                                            "openConversation velto_3 chat"}));
    // Stops the test before the indexes below could run past the openings.
    ASSERT_EQ(chatRoutes->conversationOpenings.size(), 2u);
    EXPECT_EQ(chatRoutes->conversationOpenings[0].title, "Sunflowers");
    EXPECT_EQ(chatRoutes->conversationOpenings[1].title, "velto_3");
    // The opening holds its delegate weakly, so it is locked to compare. The screen has several
    // bases, and the cast picks the delegate one, whose address can differ from the screen's own.
    for (const auto& opening : chatRoutes->conversationOpenings)
        EXPECT_EQ(opening.names.lock().get(),
                  static_cast<ChatViewControllerDelegate*>(screen.get()));
    // Without a profile, a user by the user name and no avatar.
    EXPECT_EQ(screen->nickNameWithChatter("velto_3"), "velto_3");
    EXPECT_EQ(screen->avatarWithChatter("velto_3"), std::nullopt);
}

TEST_F(ChatListTest, OneToOneRowsAndTheirUsersByProfileNicknameAndAvatar) {
    chatscreens::InstalledProfiles profiles;
    profiles.add("velto_2", "Bo", true);
    profiles.add("velto_3", "Cy", false);
    // The profiles are loaded before show(), so the rows find the nicknames the first time they
    // are built.
    profiles.load({"velto_2", "velto_3"});
    const auto avatar = profiles.avatarOf("velto_2");
    // An empty avatar would make the comparison with row 1 below pass without an avatar being
    // shown.
    ASSERT_FALSE(avatar.empty());
    show();
    EXPECT_EQ(names(), (std::vector<std::string>{"Sunflowers", "Bo", "Cy"}));
    EXPECT_EQ(cell(1)->imageView()->imageURL(), avatar);
    // A user without an avatar and a group both leave the image URL empty.
    EXPECT_EQ(cell(2)->imageView()->imageURL(), "");
    EXPECT_EQ(cell(0)->imageView()->imageURL(), "");
    EXPECT_EQ(screen->nickNameWithChatter("velto_2"), "Bo");
    EXPECT_EQ(screen->avatarWithChatter("velto_2"), avatar);
    // A missing avatar is nullopt to the conversation screen, although the cell shows it as an
    // empty URL.
    EXPECT_EQ(screen->avatarWithChatter("velto_3"), std::nullopt);
    screen->tableView()->tapRow({0, 1});
    EXPECT_EQ(chatRoutes->conversationOpenings.at(0).title, "Bo");
    // A search matches the nickname the row shows.
    driver().tap(screen->searchBar()->textField());
    // "Cy" does not occur in the user name velto_3, so a hit can only come from the nickname.
    driver().type("Cy");
    // The search is waited for, not read at once. The wait's result is not used, so the size is
    // asserted again before index 0 is read.
    driver().waitUntil([&] { return screen->searchController()->resultsSource.size() == 1; }, 5);
    deliver();
    ASSERT_EQ(screen->searchController()->resultsSource.size(), 1u);
    EXPECT_EQ(screen->searchController()->resultsSource[0].conversation.chatter, "velto_3");
}

TEST_F(ChatListTest, EventsRefreshTheListOnlyWhileItIsShown) {
    show();
    // kTime + 100 is later than the group's kTime + 9, so a refresh has to bring this row to the
    // front.
    chatServices->conversationList.push_back(conversation("velto_9", 0, kTime + 100, "new", 1));
    chatServices->raise([](ChatEvents& e) { e.unreadMessagesCountDidChange(); });
    deliver();
    EXPECT_EQ(names().front(), "velto_9");
    // Covered by another screen: no events; it catches up when it shows again.
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    deliver();
    EXPECT_EQ(chatServices->listenerCount(), 0u);
    // The list changes without an event, so the row can only go through the refresh made when the
    // screen shows again.
    chatServices->conversationList.pop_back();
    navigation->popViewController(false);
    deliver();
    // Exactly one listener: appearing a second time must not register the screen twice.
    EXPECT_EQ(chatServices->listenerCount(), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sunflowers", "velto_2", "velto_3"}));
}

TEST_F(ChatListTest, OfflineBatchesRefreshTheListBetweenTheirLogLines) {
    // The log file is opened before the screen exists, so that the lines around the batch land in
    // it; a true result ends the test here.
    ASSERT_FALSE(platform::log::enableRollingFiles("chat-list-test"));
    show();
    chatServices->raise([](ChatEvents& e) { e.offlineMessagesWillReceive(); });
    chatServices->conversationList.push_back(conversation("velto_9", 0, kTime + 100, "offline", 2));
    // The event carries no messages: the screen ignores its argument and rereads the conversation
    // list, which is why the new conversation was added before this event.
    chatServices->raise([](ChatEvents& e) { e.offlineMessagesDidReceive({}); });
    chatServices->raise([](ChatEvents& e) { e.offlineMessagesDidFinish(); });
    deliver();
    EXPECT_EQ(names().front(), "velto_9");
    EXPECT_EQ(cell(0)->unreadLabel()->text(), "2");
    // Flushed before reading, or the last lines might not be in the file yet.
    platform::log::flushAll();
    const auto written =
        platform::files::readFile(platform::log::rollingFilesFolder() + "/chat-list-test.log")
            .value_or("");
    // Turned off before the ASSERTs below, which leave the test at once on failure and would keep
    // the log open for later tests.
    platform::log::disableRollingFiles();
    const auto begin = written.find(platform::localizedString("message.beginReceiveOffine"));
    const auto end = written.find(platform::localizedString("message.endReceiveOffine"));
    // Both positions are checked first: npos is the largest value, so a missing end line would
    // pass the order check below.
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(begin, end);
}

TEST_F(ChatListTest, TheDisconnectionBannerHeadsTheTableWhileTheStreamIsDown) {
    show();
    auto& table = *screen->tableView();
    EXPECT_EQ(table.tableHeaderView(), nullptr);
    // The banner is built with the screen but is not the table's header until the stream goes
    // down.
    ASSERT_TRUE(screen->networkStateView());
    EXPECT_EQ(screen->networkStateView()->frame().size,
              (platform::Size{table.bounds().size.width, 44}));
    chatServices->raise([](ChatEvents& e) { e.connectionStateDidChange(false); });
    deliver();
    EXPECT_EQ(table.tableHeaderView(), screen->networkStateView());
    EXPECT_TRUE(driver().isTextShown("网络连接失败"));
    saveScreenshot("conversation-list-disconnected.png");
    chatServices->raise([](ChatEvents& e) { e.connectionStateDidChange(true); });
    deliver();
    EXPECT_EQ(table.tableHeaderView(), nullptr);
    // By the network's state: only "disconnected" shows it.
    const std::pair<int, bool> states[] = {{1, true}, {0, false}, {2, false}};
    // State 1 comes first, so state 0 has a banner to take down and state 2 has to leave it down.
    for (const auto& [state, shown] : states) {
        screen->networkChanged(state);
        EXPECT_EQ(table.tableHeaderView() != nullptr, shown) << state;
    }
}

TEST_F(ChatListTest, TheChatroomCleanUpRemovesOnlyChatroomConversationsWithTheirMessages) {
    show();
    chatServices->conversationList.push_back(conversation("room2", 2, kTime + 50));
    // A conversation without messages that the clean-up on loading would remove; this clean-up has
    // to leave it.
    chatServices->conversationList.push_back(conversation("velto_4", 0, std::nullopt));
    screen->removeChatroomConversationsFromDB();
    EXPECT_EQ(chatServices->calls.back(), "removeConversations room2 messages");
    std::vector<std::string> left;
    for (const auto& c : chatServices->conversationList) left.push_back(c.chatter);
    // The remaining conversations keep their stored order, with velto_4 still among them.
    EXPECT_EQ(left, (std::vector<std::string>{"velto_2", "g1", "velto_3", "velto_4"}));
    // Nothing to remove: no call.
    const auto calls = chatServices->calls.size();
    screen->removeChatroomConversationsFromDB();
    EXPECT_EQ(chatServices->calls.size(), calls);
}

TEST_F(ChatListTest, SearchingMatchesTheShownNames) {
    show();
    driver().tap(screen->searchBar()->textField());
    // Lower case and only the start of the name: the match ignores case and accepts part of a
    // name.
    driver().type("sun");
    driver().waitUntil([&] { return screen->searchController()->resultsSource.size() == 1; }, 5);
    deliver();
    ASSERT_EQ(screen->searchController()->resultsSource.size(), 1u);
    EXPECT_EQ(screen->searchController()->resultsSource[0].name, "Sunflowers");
    // The results have a table of their own, so row 0 here is the first result, not the first
    // conversation.
    auto& results = *screen->searchController()->searchResultsTableView();
    ASSERT_EQ(results.numberOfRowsInSection(0), 1u);
    saveScreenshot("conversation-search.png");
    results.tapRow({0, 0});
    EXPECT_EQ(chatRoutes->opened, std::vector<std::string>{"openConversation g1 group"});
    // A result's conversation is titled as its row; the list does not name its users.
    EXPECT_EQ(chatRoutes->conversationOpenings.at(0).title, "Sunflowers");
    // Holding no delegate also counts as expired, so this checks that the list was not passed
    // along.
    EXPECT_TRUE(chatRoutes->conversationOpenings.at(0).names.expired());
}

}  // namespace
