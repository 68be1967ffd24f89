/*
 * Joins the areas' scene lists into one table over a single shared SceneChatRoutes, and gives
 * those routes their common way of pushing a screen.
 */
#include "Chat/Scenes/ChatScenes.h"

#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Platform/UI/NavigationController.h"

std::vector<SceneEntry> chatScenes(const AppServicesPtr& app, const ChatServicesPtr& chat) {
    auto routes = std::make_shared<SceneChatRoutes>(app, chat);
    return conversationScenes(routes) + groupListScenes(routes) + contactsScenes(routes) +
           profileScenes(routes) + groupScenes(routes) + chatroomScenes(routes);
}

void SceneChatRoutes::push(platform::ViewController& from,
                           const std::shared_ptr<platform::ViewController>& screen) {
    // A screen outside a navigation controller has no stack, so nothing is pushed.
    if (auto navigation = from.navigationController()) navigation->pushViewController(screen, true);
}

void SceneChatRoutes::pushPlaceholder(platform::ViewController& from, const std::string& className,
                                      const std::string& title) {
    // The scene entry is temporary: its maker runs at once and only the screen is pushed.
    push(from, placeholderScene("Chat", className, className, title, false,
                                SceneEntry::Wrapping::none)
                   .make(app()));
}
