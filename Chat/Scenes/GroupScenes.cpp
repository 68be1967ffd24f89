// The group screens' scenes and routes (creation, detail, bans, settings).
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

std::vector<SceneEntry> groupScenes(const Routes&) { return {}; }

void SceneChatRoutes::openGroupDetail(platform::ViewController& from, const std::string& groupId) {
    pushPlaceholder(from, "ChatGroupDetailViewController", groupId);
}
