/*
 * Checks what the profile scenes share across the program: one applications screen behind three
 * entrances, and a profile manager that takes its login from the chat services. Applications
 * arrive through the app's hand-over, the scene makes the screen by class name, and the route
 * pushes it; all three go through the same lazy maker.
 */
#include <gtest/gtest.h>

#include "Chat/Contacts/Applications/ApplyViewController.h"
#include "Chat/Contacts/Profiles/ProfileScreens.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "Chat/Scenes/ChatScenesTestSupport.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

using namespace platform;

namespace {

using ProfileScenesTest = ChatScenesFixture;

TEST_F(ProfileScenesTest, TheGlueTheSceneAndTheRouteShareOneApplicationsScreen) {
    // Set before the first application arrives, because that hand-over creates the screen, which
    // loads the list of the logged-in user.
    chat->username = "velto_me";
    ASSERT_TRUE(app->addNewApply);
    app->addNewApply({{"username", "velto_b"}, {"applyMessage", "hi"}, {"applyStyle", 0}});
    auto opened = std::dynamic_pointer_cast<ApplyViewController>(make("ApplyViewController"));
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->dataSource().size(), 1u);
    EXPECT_EQ(opened->dataSource()[0].applicantUsername, "velto_b");

    auto profile = make("UserProfileViewController");
    ASSERT_TRUE(profile);
    auto navigation = NavigationController::withRoot(profile);
    env.show(navigation);
    auto screen = std::dynamic_pointer_cast<UserProfileViewController>(profile);
    ASSERT_TRUE(screen);
    screen->routes()->openApplications(*profile);
    env.driver().wait(1);
    // Compares pointers: an equal but separate screen would miss applications handed to the other
    // one.
    EXPECT_EQ(navigation->topViewController(), opened);
}

TEST_F(ProfileScenesTest, AProfileRouteOpensThatUsersProfileOverTheChatLogin) {
    chat->username = "velto_me";
    // The manager's login callback asks the chat services for the name when it is called.
    EXPECT_EQ(UserProfileManager::sharedInstance()->loginUsername(), "velto_me");
    auto editor = make("UserProfileEditViewController");
    ASSERT_TRUE(editor);
    auto navigation = NavigationController::withRoot(editor);
    env.show(navigation);
    std::dynamic_pointer_cast<UserProfileEditViewController>(editor)->routes()->openProfile(*editor, "velto_b");
    env.driver().wait(1);
    auto shown = std::dynamic_pointer_cast<UserProfileViewController>(navigation->topViewController());
    ASSERT_TRUE(shown);
    // The username given to the route decides the profile, not the login "velto_me".
    EXPECT_EQ(shown->username(), "velto_b");
}

}  // namespace
