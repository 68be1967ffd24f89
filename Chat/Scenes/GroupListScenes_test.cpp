/*
 * Checks that the list and group routes push the right screens, and how a conversation gets its
 * title and name source. The fixture shows a navigation whose root is a bare controller; a test
 * calls a route from that root, reads the settled top screen, and pops back before opening
 * another. The fake services supply the group whose subject serves as a title.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Chat/Conversation/ChatViewController.h"
#include "Chat/GroupList/MemberListViewController.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Chat/Text/RobotManager.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

namespace {

class GroupListRoutes : public ::testing::Test {
protected:
    // The body runs after the member initialisers, so navigation is already built here although it
    // is declared after env.
    GroupListRoutes() { env.show(navigation); }
    std::shared_ptr<platform::ViewController> top() {
        // Settling first lets a push or pop finish before the top screen is read.
        env.driver().settle();
        return navigation->topViewController();
    }
    platform::ScopedAppRoot root;
    platform::ScopedUITestEnvironment env;
    std::shared_ptr<chatscreens::FakeChatServices> chat =
        std::make_shared<chatscreens::FakeChatServices>();
    // The routes must be owned by a shared_ptr: context() calls shared_from_this, which throws on
    // an object without such an owner.
    std::shared_ptr<SceneChatRoutes> routes =
        std::make_shared<SceneChatRoutes>(AppServices::none(), chat);
    std::shared_ptr<platform::ViewController> from = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::NavigationController> navigation =
        platform::NavigationController::withRoot(from);
};

TEST_F(GroupListRoutes, TheMemberListRouteOpensTheGroupsMemberList) {
    routes->openMemberList(*from, "g1");
    auto members = std::dynamic_pointer_cast<memberViewController>(top());
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->groupId(), "g1");
}

TEST_F(GroupListRoutes, ThePublicGroupsAndTheGroupCreationOpenTheirScreens) {
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { routes->openPublicGroupList(*from); }, "PublicGroupListViewController"},
        {[&] { routes->openGroupCreation(*from); }, "CreateGroupViewController"},
    };
    for (const auto& [open, className] : cases) {
        SCOPED_TRACE(className);
        open();
        // A push does nothing when the controller is in no navigation; the root would then still
        // be on top, and the class name check would be about the wrong screen.
        ASSERT_NE(top(), from);
        EXPECT_EQ(top()->className(), className);
        navigation->popToRootViewController(false);
    }
}

struct Names : ChatViewControllerDelegate {
    std::optional<std::string> nickNameWithChatter(const std::string&) override { return "Ann"; }
    std::optional<std::string> avatarWithChatter(const std::string&) override {
        return std::nullopt;
    }
};

TEST_F(GroupListRoutes, AConversationOpensWithTheListsTitleAndNamesElseTheGroupsNameOrTheChatter) {
    chat->groups = {ChatGroupSnapshot{.groupId = "g1", .subject = "Sunflowers"}};
    // The screen refers to its delegate weakly, so this local has to keep the object alive until
    // the comparison below.
    auto names = std::make_shared<Names>();
    routes->openConversation(*from, "velto_1", ChatRoutes::ConversationKind::chat,
                             {.title = "Ann", .names = names});
    auto titled = std::dynamic_pointer_cast<ChatViewController>(top());
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(titled->title(), "Ann");
    EXPECT_EQ(titled->delelgate.lock(), names);
    navigation->popToRootViewController(false);
    const std::tuple<std::string, ChatRoutes::ConversationKind, std::string> untitled[] = {
        {"g1", ChatRoutes::ConversationKind::group, "Sunflowers"},
        {"velto_2", ChatRoutes::ConversationKind::chat, "velto_2"},
    };
    // A robot account's chat is the robot's screen.
    chatui::RobotManager::sharedInstance().addRobotsToMemory({{"routes_robot", "Helper"}});
    routes->openConversation(*from, "routes_robot", ChatRoutes::ConversationKind::chat,
                             {.title = "Helper"});
    EXPECT_EQ(top()->className(), "RobotChatViewController");
    EXPECT_EQ(top()->title(), "Helper");
    navigation->popToRootViewController(false);
    // With no title passed, "g1" is looked up among the services' groups and gives "Sunflowers",
    // while "velto_2" falls back to its own id.
    for (const auto& [chatter, kind, title] : untitled) {
        routes->openConversation(*from, chatter, kind);
        auto screen = std::dynamic_pointer_cast<ChatViewController>(top());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->title(), title);
        EXPECT_EQ(screen->className(), "ChatViewController");
        // No names were passed in this opening, so the weak delegate has nothing to lock.
        EXPECT_TRUE(screen->delelgate.expired());
        navigation->popToRootViewController(false);
    }
}

}  // namespace
