// The conversation screens' scenes and routes.
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

std::vector<SceneEntry> conversationScenes(const Routes&) { return {}; }

void SceneChatRoutes::openConversation(platform::ViewController& from, const std::string& chatter,
                                       ConversationKind) {
    pushPlaceholder(from, "ChatViewController", chatter);
}

void SceneChatRoutes::openLocation(platform::ViewController& from, double, double,
                                   const std::string& address) {
    pushPlaceholder(from, "LocationViewController", address);
}
