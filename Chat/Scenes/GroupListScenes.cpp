// The group list's, the member list's and the conversation list's scenes and routes.
#include "App/CampusCorner/xinxiaoyuanyijiaoViewController.h"
#include "Chat/Contacts/Groups/CreateGroupViewController.h"
#include "Chat/Contacts/PublicGroups/PublicGroupListViewController.h"
#include "Chat/ConversationList/ChatListViewController.h"
#include "Chat/GroupList/GroupListViewController.h"
#include "Chat/GroupList/MemberListViewController.h"
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

std::vector<SceneEntry> groupListScenes(const Routes& routes) {
    // The campus corner's chat rooms tab.
    SceneEntry chatRooms = chatScreenScene<GroupListViewController>(routes);
    chatRooms.storyboard = "Main_iPhone";
    chatRooms.identifier = xinxiaoyuanyijiaoViewController::kChatRooms;
    // No screen of the app opens the conversation list; scripts do.
    return {chatRooms, chatScreenScene<ChatListViewController>(routes)};
}

void SceneChatRoutes::openMemberList(platform::ViewController& from, const std::string& groupId) {
    push(from, std::make_shared<memberViewController>(app(), context(), groupId));
}

void SceneChatRoutes::openPublicGroupList(platform::ViewController& from) {
    push(from, std::make_shared<PublicGroupListViewController>(app(), context()));
}

void SceneChatRoutes::openGroupCreation(platform::ViewController& from) {
    push(from, std::make_shared<CreateGroupViewController>(app(), context()));
}

void SceneChatRoutes::openGroupList(platform::ViewController& from) {
    push(from, std::make_shared<GroupListViewController>(app(), context()));
}
