#include <gtest/gtest.h>

#include "Chat/GroupList/MemberListViewController.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

namespace {

TEST(GroupListRoutes, TheMemberListRouteOpensTheGroupsMemberList) {
    platform::ScopedAppRoot root;
    platform::ScopedUITestEnvironment env;
    auto routes = std::make_shared<SceneChatRoutes>(
        AppServices::none(), std::make_shared<chatscreens::FakeChatServices>());
    auto from = std::make_shared<platform::ViewController>();
    auto navigation = platform::NavigationController::withRoot(from);
    env.show(navigation);
    routes->openMemberList(*from, "g1");
    env.driver().settle();
    auto top = std::dynamic_pointer_cast<memberViewController>(navigation->topViewController());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->groupId(), "g1");
}

}  // namespace
