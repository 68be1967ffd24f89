/*
 * Drives openConversation through a table of chatters and checks which screen lands on top and
 * under what title. The real routes and navigation run over fake chat services, so a row passes
 * once the screen has been both chosen and pushed. Robots are kept in a shared manager and have to
 * be added before their chats open.
 */
#include <gtest/gtest.h>

#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Chat/Text/RobotManager.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Testing/ChatScreens/FakeChatServices.h"

namespace {

// A chat with a robot of the account opens the robot's screen; anyone else's, the plain one.
TEST(ConversationRoutes, ARobotsChatOpensTheRobotScreenUnderItsNickname) {
    platform::ScopedAppRoot root;
    platform::ScopedUITestEnvironment env;
    chatui::RobotManager::sharedInstance().addRobotsToMemory({{"clock", "Talking Clock"}, {"quiet", ""}});
    auto routes = std::make_shared<SceneChatRoutes>(
        AppServices::none(), std::make_shared<chatscreens::FakeChatServices>());
    auto from = std::make_shared<platform::ViewController>();
    auto navigation = platform::NavigationController::withRoot(from);
    env.show(navigation);
    // The rows include a robot id in another letter case, an empty nickname, for which the
    // chatter's id is the title, and a group named like a robot, which gets the plain screen.
    struct Case {
        const char* chatter;
        ChatRoutes::ConversationKind kind;
        bool robotScreen;
        const char* title;
    } cases[] = {
        {"clock", ChatRoutes::ConversationKind::chat, true, "Talking Clock"},
        {"CLOCK", ChatRoutes::ConversationKind::chat, true, "Talking Clock"},
        {"quiet", ChatRoutes::ConversationKind::chat, true, "quiet"},
        {"velto_2", ChatRoutes::ConversationKind::chat, false, "velto_2"},
        {"clock", ChatRoutes::ConversationKind::group, false, "clock"},
    };
    for (const auto& c : cases) {
        routes->openConversation(*from, c.chatter, c.kind);
        env.driver().settle();
        // The robot screen also converts to ChatViewController, so this cast accepts both kinds
        // and the next check tells them apart.
        auto top = std::dynamic_pointer_cast<ChatViewController>(navigation->topViewController());
        ASSERT_NE(top, nullptr) << c.chatter;
        EXPECT_EQ(std::dynamic_pointer_cast<RobotChatViewController>(top) != nullptr, c.robotScreen) << c.chatter;
        EXPECT_EQ(top->title(), c.title) << c.chatter;
        EXPECT_EQ(top->chatter(), c.chatter);
        // Back to the root, so the next row cannot find this row's screen on top.
        navigation->popToRootViewController(false);
        env.driver().settle();
    }
}

}  // namespace
