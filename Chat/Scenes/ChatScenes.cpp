#include "Chat/Scenes/ChatScenes.h"

#include "App/CampusCorner/xinxiaoyuanyijiaoViewController.h"

std::vector<SceneEntry> chatScenes() {
    return {
        // The campus corner's chat rooms tab: a stand-in until the group list is built.
        placeholderScene("Main_iPhone", xinxiaoyuanyijiaoViewController::kChatRooms,
                         "GroupListViewController", "聊天室", false, SceneEntry::Wrapping::none),
    };
}
