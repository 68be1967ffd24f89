// The public groups' and chatrooms' scenes and routes.
#include "Chat/Contacts/Chatrooms/ChatroomDetailViewController.h"
#include "Chat/Contacts/Chatrooms/ChatroomListViewController.h"
#include "Chat/Contacts/Chatrooms/MyChatroomListViewController.h"
#include "Chat/Contacts/PublicGroups/PublicGroupListViewController.h"
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"

std::vector<SceneEntry> chatroomScenes(const Routes& routes) {
    // No screen of the app opens these; scripts open them by their class names. The details
    // are opened with their group or chatroom.
    return {
        chatScreenScene<PublicGroupListViewController>(routes),
        chatScreenScene<ChatroomListViewController>(routes),
        chatScreenScene<MyChatroomListViewController>(routes),
    };
}

void SceneChatRoutes::openChatroomDetail(platform::ViewController& from,
                                         const std::string& chatroomId) {
    push(from, std::make_shared<ChatroomDetailViewController>(app(), context(), chatroomId));
}

void SceneChatRoutes::openChatroomList(platform::ViewController& from) {
    push(from, std::make_shared<ChatroomListViewController>(app(), context()));
}
