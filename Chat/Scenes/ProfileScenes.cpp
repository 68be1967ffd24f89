// The profile and applications screens' scenes and routes.
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

std::vector<SceneEntry> profileScenes(const Routes&) { return {}; }

void SceneChatRoutes::openProfile(platform::ViewController& from, const std::string& chatUsername) {
    pushPlaceholder(from, "UserProfileViewController", chatUsername);
}
