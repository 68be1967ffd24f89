// The conversation screens' scenes and routes.
#include "Chat/Cells/ChatUserDisplay.h"
#include "Chat/Contacts/Profiles/ProfileDisplay.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Scenes/AreaScenes.h"
#include "Chat/Scenes/SceneChatRoutes.h"
#include "Chat/Text/RobotManager.h"

namespace {

int conversationTypeOf(ChatRoutes::ConversationKind kind) {
    switch (kind) {
        case ChatRoutes::ConversationKind::group: return 1;
        case ChatRoutes::ConversationKind::chatroom: return 2;
        default: return 0;
    }
}

// A group's screen is titled with the group's name, a chat user's with the user name.
std::string titleOf(const ChatServicesPtr& chat, const std::string& chatter, int type) {
    if (type == 1 && chat)
        for (const auto& group : chat->groupList())
            if (group.groupId == chatter && !group.subject.empty()) return group.subject;
    return chatter;
}

std::shared_ptr<ChatViewController> makeConversation(const AppServicesPtr& app, const Routes& routes,
                                                     const std::string& chatter, int type) {
    auto context = routes->context();
    // A chat with a robot account is the robot's screen, whichever list opens it.
    auto screen = type == 0 && chatui::RobotManager::sharedInstance().isRobotWithUsername(chatter)
                      ? std::make_shared<RobotChatViewController>(app, context, chatter, type)
                      : std::make_shared<ChatViewController>(app, context, chatter, type);
    screen->setTitle(titleOf(context.chat, chatter, type));
    return screen;
}

// Opened by name (a script's "open ChatViewController"), the screen shows the user's first
// group, as the group list would open it. While the library knows no group yet, it shows an
// empty conversation and the groups are fetched for the next opening.
SceneEntry conversationByName(const Routes& routes) {
    auto entry = chatScreenScene<personageChatViewControllerViewController>(routes);
    entry.className = entry.identifier = ChatViewController::kClassName;
    entry.make = [routes](const AppServicesPtr& app) -> std::shared_ptr<platform::ViewController> {
        auto chat = routes->context().chat;
        const auto groups = chat->groupList();
        if (groups.empty()) chat->fetchMyGroups([](const ChatServices::Groups&, const QKErrorPtr&) {});
        return makeConversation(app, routes, groups.empty() ? std::string() : groups.front().groupId, 1);
    };
    return entry;
}

}  // namespace

std::vector<SceneEntry> conversationScenes(const Routes& routes) {
    // Cells and tiles show chat users through the profile store.
    chatui::setChatUserDisplay(
        {[](platform::Label& label, const std::string& username) { setTextWithUsername(label, username); },
         [](platform::ImageView& view, const std::string& username) { imageWithUsername(view, username); }});
    return {conversationByName(routes),
            chatScreenScene<personageChatViewControllerViewController>(routes)};
}

void SceneChatRoutes::openConversation(platform::ViewController& from, const std::string& chatter,
                                       ConversationKind kind, const ConversationOpening& opening) {
    auto screen = makeConversation(app(), shared_from_this(), chatter, conversationTypeOf(kind));
    if (opening.title) screen->setTitle(*opening.title);
    screen->delelgate = opening.names;
    push(from, screen);
}

void SceneChatRoutes::openLocation(platform::ViewController& from, double latitude, double longitude,
                                   const std::string&) {
    push(from, std::make_shared<LocationViewController>(app(), platform::Coordinate{latitude, longitude}));
}
