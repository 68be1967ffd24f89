// The group list's and the member list's scenes and routes.
#include "App/CampusCorner/xinxiaoyuanyijiaoViewController.h"
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

std::vector<SceneEntry> groupListScenes(const Routes&) {
    return {
        // The campus corner's chat rooms tab: a stand-in until the group list is built.
        placeholderScene("Main_iPhone", xinxiaoyuanyijiaoViewController::kChatRooms,
                         "GroupListViewController", "聊天室", false, SceneEntry::Wrapping::none),
    };
}

void SceneChatRoutes::openMemberList(platform::ViewController& from, const std::string& groupId) {
    pushPlaceholder(from, "MemberListViewController", groupId);
}
