// The public groups' and chatrooms' scenes and routes.
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

std::vector<SceneEntry> chatroomScenes(const Routes&) { return {}; }

void SceneChatRoutes::openChatroomDetail(platform::ViewController& from,
                                         const std::string& chatroomId) {
    pushPlaceholder(from, "ChatroomDetailViewController", chatroomId);
}
