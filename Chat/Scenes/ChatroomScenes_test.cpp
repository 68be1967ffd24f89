// The chatroom detail's route, and the chatroom conversation's title.
#include <gtest/gtest.h>

#include "Chat/Contacts/Chatrooms/ChatroomDetailViewController.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

using namespace platform;

namespace {

// The route gets only the id, so the members checked below must come from the scripted services.
TEST(ChatroomScenes, TheDetailRoutePushesTheChatroomsDetailMadeWithTheRoutes) {
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    auto app = AppServices::none();
    auto chat = std::make_shared<chatscreens::FakeChatServices>();
    // Must be scripted before the route runs, under the same id that the route is given.
    chat->chatroomDetails["lobby"] = {{"lobby", "Parents' lobby", "", 200}, {"anna", "olga"}};
    auto routes = std::make_shared<SceneChatRoutes>(app, chat);
    auto from = std::make_shared<ViewController>();
    // The route pushes on the navigation controller of `from`; without this stack it would do
    // nothing and the cast below would fail.
    auto navigation = std::make_shared<NavigationController>(from);
    env.show(navigation);
    routes->openChatroomDetail(*from, "lobby");
    env.driver().settle();
    auto detail = std::dynamic_pointer_cast<ChatroomDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->chatroom().chatroomId, "lobby");
    EXPECT_EQ(detail->dataSource(), (std::vector<std::string>{"anna", "olga"}));
    // The detail gets its routes through the context, so this checks that the context names the
    // very object that opened it.
    EXPECT_EQ(detail->routes(), routes.get());
}

// A chatroom's conversation is titled with the name its list shows; without one, its id.
TEST(ChatroomScenes, TheConversationIsTitledWithTheNameTheListGave) {
    ScopedAppRoot root;
    ScopedUITestEnvironment env;
    auto app = AppServices::none();
    auto chat = std::make_shared<chatscreens::FakeChatServices>();
    auto routes = std::make_shared<SceneChatRoutes>(app, chat);
    auto from = std::make_shared<ViewController>();
    auto navigation = std::make_shared<NavigationController>(from);
    env.show(navigation);
    // With a title, openConversation sets it over the default. With nullopt that step is skipped
    // and the default stays, which for a chatroom is the id, "lobby"; only groups have their names
    // looked up.
    for (const auto& [title, shown] : {std::pair<std::optional<std::string>, std::string>{"Parents' lobby", "Parents' lobby"},
                                       {std::nullopt, "lobby"}}) {
        routes->openConversation(*from, "lobby", ChatRoutes::ConversationKind::chatroom, {title});
        env.driver().settle();
        auto conversation = std::dynamic_pointer_cast<ChatViewController>(navigation->topViewController());
        ASSERT_TRUE(conversation);
        EXPECT_EQ(conversation->navigationItem().title(), shown);
        // Brings `from` back to the top, so the second case starts from the same stack and can't
        // pass on the first one's screen.
        navigation->popViewController(false);
        env.driver().settle();
    }
}

}  // namespace
