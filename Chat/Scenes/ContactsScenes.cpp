// The contacts, robot and chat settings screens' scenes and routes.
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

std::vector<SceneEntry> contactsScenes(const Routes&) { return {}; }
