// The contacts, robot and chat settings screens' scenes and routes.
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Platform/Core/LocalizedStrings.h"

std::vector<SceneEntry> contactsScenes(const Routes&) { return {}; }

// The screens of other areas the contacts and settings screens open; stand-ins until those
// areas route them.
void SceneChatRoutes::openApplications(platform::ViewController& from) {
    pushPlaceholder(from, "ApplyViewController", platform::localizedString("title.apply"));
}

void SceneChatRoutes::openGroupList(platform::ViewController& from) {
    pushPlaceholder(from, "GroupListViewController", platform::localizedString("title.group"));
}

void SceneChatRoutes::openChatroomList(platform::ViewController& from) {
    pushPlaceholder(from, "ChatroomListViewController", platform::localizedString("title.chatroomlist"));
}

void SceneChatRoutes::openOwnProfileEditor(platform::ViewController& from) {
    pushPlaceholder(from, "UserProfileEditViewController", platform::localizedString("setting.personalInfo"));
}
