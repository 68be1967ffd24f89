// The chatroom detail's route.
#include <gtest/gtest.h>

#include "Chat/Contacts/Chatrooms/ChatroomDetailViewController.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

using namespace platform;

namespace {

TEST(ChatroomScenes, TheDetailRoutePushesTheChatroomsDetailMadeWithTheRoutes) {
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    auto app = AppServices::none();
    auto chat = std::make_shared<chatscreens::FakeChatServices>();
    chat->chatroomDetails["lobby"] = {{"lobby", "Parents' lobby", "", 200}, {"anna", "olga"}};
    auto routes = std::make_shared<SceneChatRoutes>(app, chat);
    auto from = std::make_shared<ViewController>();
    auto navigation = std::make_shared<NavigationController>(from);
    env.show(navigation);
    routes->openChatroomDetail(*from, "lobby");
    env.driver().settle();
    auto detail = std::dynamic_pointer_cast<ChatroomDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->chatroom().chatroomId, "lobby");
    EXPECT_EQ(detail->dataSource(), (std::vector<std::string>{"anna", "olga"}));
    EXPECT_EQ(detail->routes(), routes.get());
}

}  // namespace
