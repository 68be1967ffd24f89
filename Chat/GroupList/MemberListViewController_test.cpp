/*
 * Tests the member list of one chat group against a group set up in the fixture, from the fetch to
 * the table's rows and the tap on a member. Each test shows the screen in a navigation controller,
 * lets the answer arrive through deliver() and then reads names, avatars and dots from the table's
 * cells. The data comes from three places: the group's occupants, the display entries in
 * UserDefaults and the conversation list with its unread counts. A test that needs other data must
 * set it before show() or fetch again, as the rows are built when the group's answer comes.
 */
#include "Chat/GroupList/MemberListViewController.h"

#include <gtest/gtest.h>

#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"
#include "Testing/ChatScreens/ChatScreenTest.h"
#include "Testing/ChatScreens/InstalledProfiles.h"

namespace {

using platform::Json;
using platform::UserDefaults;

ChatConversationSnapshot conversation(std::string chatter, std::int64_t unread) {
    ChatConversationSnapshot c;
    c.chatter = std::move(chatter);
    c.unreadMessagesCount = unread;
    return c;
}

class MemberListTest : public chatscreens::ChatScreenTest {
protected:
    // The three members besides the owner cover the three kinds of display entry: velto_1 has a
    // name and an avatar, velto_me only an avatar, velto_2 none. The conversations stand in
    // another order than the occupants, so a dot matched by position instead of by user name would
    // show on the wrong row.
    MemberListTest() {
        ChatGroupSnapshot group;
        group.groupId = "g1";
        group.owner = "velto_owner";
        group.occupants = {"velto_owner", "velto_1", "velto_me", "velto_2"};
        chatServices->groupInfo["g1"] = group;
        auto defaults = UserDefaults::standard();
        defaults->setObject(Json{{"kuoruiname", "Ann"}, {"kuoruilogo", "http://pictures/ann.png"}},
                            "velto_1");
        defaults->setObject(Json{{"kuoruilogo", "http://pictures/me.png"}}, "velto_me");
        chatServices->conversationList = {conversation("velto_1", 2), conversation("velto_2", 0),
                                          conversation("velto_me", 1)};
    }
    void show(const std::string& groupId = "g1") {
        screen = std::make_shared<memberViewController>(services, chatContext(), groupId);
        showInNavigation(screen);
    }
    std::shared_ptr<MemberCell> cell(std::size_t row) {
        return std::static_pointer_cast<MemberCell>(
            screen->tableView()->cellForRowAtIndexPath({0, row}));
    }
    // Reads the dots from the cells rather than from the rows' unread flags, so it covers the
    // cell's configuration too.
    std::vector<bool> dots() {
        std::vector<bool> shown;
        for (std::size_t row = 0; row < screen->rows().size(); ++row)
            shown.push_back(!cell(row)->dot()->isHidden());
        return shown;
    }
    std::shared_ptr<memberViewController> screen;
};

TEST_F(MemberListTest, MembersWithoutTheOwnerByDisplayEntryWithTheirUnreadDots) {
    // Holding the answer keeps the screen in its loading state, so the HUD and the empty list can
    // be checked before releaseAll() lets the fetch finish.
    chatServices->holdAnswers = true;
    show();
    EXPECT_TRUE(hudUp(*screen));
    EXPECT_TRUE(screen->rows().empty());
    chatServices->releaseAll();
    deliver();
    driver().wait(1);  // the HUD fades out
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_EQ(chatServices->calls.back(), "fetchGroupInfo g1 occupants");
    ASSERT_EQ(screen->rows().size(), 3u);
    const std::vector<std::string> names = {"Ann", "velto_me", "velto_2"};
    for (std::size_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row)->name()->text(), names[row]);
        EXPECT_EQ(cell(row)->name()->tag(), MemberCell::kNameTag);
        EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, row}).height(), 44);
    }
    // An entry's avatar loads from its address; without an entry the chat placeholder shows.
    EXPECT_EQ(cell(0)->avatar()->imageURL(), "http://pictures/ann.png");
    EXPECT_EQ(cell(1)->avatar()->imageURL(), "http://pictures/me.png");
    EXPECT_EQ(cell(2)->avatar()->imageURL(), "");
    EXPECT_EQ(dots(), (std::vector<bool>{true, true, false}));
    saveScreenshot("member-list.png");
}

TEST_F(MemberListTest, AMemberWithoutDisplayEntryShowsTheProfilesNicknameAndAvatar) {
    chatscreens::InstalledProfiles profiles;
    profiles.add("velto_2", "Bo", true);
    // velto_1 has both a display entry and a profile, which is what lets the test tell which of
    // the two wins.
    profiles.add("velto_1", "Ann's profile", true);
    profiles.load({"velto_1", "velto_2"});
    const auto avatar = profiles.avatarOf("velto_2");
    // An empty address would also match a cell that shows just the placeholder, and the avatar
    // check below would prove nothing.
    ASSERT_FALSE(avatar.empty());
    show();
    deliver();
    ASSERT_EQ(screen->rows().size(), 3u);
    // The display entry goes first; the profile stands in where there is none.
    EXPECT_EQ(cell(0)->name()->text(), "Ann");
    EXPECT_EQ(cell(0)->avatar()->imageURL(), "http://pictures/ann.png");
    EXPECT_EQ(cell(2)->name()->text(), "Bo");
    EXPECT_EQ(cell(2)->avatar()->imageURL(), avatar);
    screen->tableView()->tapRow({0, 2});
    EXPECT_EQ(chatRoutes->conversationOpenings.at(0).title, "Bo");
}

TEST_F(MemberListTest, TappingAMemberOpensTheOneToOneChatAndTakesOnlyThatDot) {
    show();
    deliver();
    screen->tableView()->tapRow({0, 0});
    EXPECT_EQ(chatRoutes->opened, std::vector<std::string>{"openConversation velto_1 chat"});
    // Titled as the row names the member.
    EXPECT_EQ(chatRoutes->conversationOpenings.at(0).title, "Ann");
    // The conversation list still counts 2 unread messages for velto_1 here, so the tap itself
    // must have cleared the dot.
    EXPECT_EQ(dots(), (std::vector<bool>{false, true, false}));
    // Messages read meanwhile change no other dot until the list is built again.
    chatServices->conversationList = {};
    EXPECT_EQ(dots(), (std::vector<bool>{false, true, false}));
    screen->fetchGroupInfo();
    deliver();
    EXPECT_EQ(dots(), (std::vector<bool>{false, false, false}));
}

TEST_F(MemberListTest, AFailedFetchSaysSoAndLeavesTheListAsItWas) {
    // The fixture knows only the group "g1", so this id makes the fetch fail.
    show("unknown");
    deliver();
    driver().wait(1);  // the HUD fades out
    EXPECT_FALSE(hudUp(*screen));
    EXPECT_TRUE(driver().isTextShown("获取成员失败，请重试"));
    EXPECT_TRUE(screen->rows().empty());
}

}  // namespace
