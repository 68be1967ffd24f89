// The group screens' scenes and routes (creation, detail, bans, settings).
#include "Chat/Contacts/Groups/ChatGroupDetailViewController.h"
#include "Chat/Contacts/Groups/ContactSelectionViewController.h"
#include "Chat/Contacts/Groups/CreateGroupViewController.h"
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

namespace {

// The user's newest group: group ids are the creation time in milliseconds, so the longest,
// then the greatest, id.
std::string newestGroupId(const ChatServices::Groups& groups) {
    std::string newest;
    for (const auto& group : groups) {
        const auto& id = group.groupId;
        if (id.size() > newest.size() || (id.size() == newest.size() && id > newest)) newest = id;
    }
    return newest;
}

}  // namespace

std::vector<SceneEntry> groupScenes(const Routes& routes) {
    return {
        chatScreenScene<CreateGroupViewController>(routes),
        chatScreenScene<ContactSelectionViewController>(routes),
        // Opened by name (a script's `open`), the detail shows the user's newest group.
        {"Chat", ChatGroupDetailViewController::kClassName, ChatGroupDetailViewController::kClassName,
         SceneEntry::Kind::real, SceneEntry::Wrapping::none,
         [routes](const AppServicesPtr& app) -> std::shared_ptr<platform::ViewController> {
             auto context = routes->context();
             const auto id = context.chat ? newestGroupId(context.chat->groupList()) : std::string();
             return std::make_shared<ChatGroupDetailViewController>(app, context, id);
         }},
    };
}

void SceneChatRoutes::openGroupDetail(platform::ViewController& from, const std::string& groupId) {
    push(from, std::make_shared<ChatGroupDetailViewController>(app(), context(), groupId));
}
