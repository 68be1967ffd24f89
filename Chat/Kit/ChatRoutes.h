#pragma once
// The roads between chat screens of different areas, implemented by Chat/Scenes (which alone
// knows every screen class): a screen asks for the next one by what it shows, and the route
// pushes it on the screen's navigation. A screen opens the screens of its own area itself.
// Main thread only. Kept in sections, one per area of screens that a route opens.

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ViewController;
}

class ChatRoutes {
public:
    enum class ConversationKind { chat, group, chatroom };
    virtual ~ChatRoutes() = default;

    // ---- Conversation ----
    // What the opening list gives the conversation: the title its row showed (none: the
    // group's name or the chatter).
    struct ConversationOpening {
        std::optional<std::string> title;
    };
    virtual void openConversation(platform::ViewController& from, const std::string& chatter,
                                  ConversationKind kind, const ConversationOpening& opening = {}) = 0;
    virtual void openLocation(platform::ViewController& from, double latitude, double longitude,
                              const std::string& address) = 0;

    // ---- Group list and member list ----
    virtual void openMemberList(platform::ViewController& from, const std::string& groupId) = 0;

    // ---- Contacts, robots and settings ----
    // The screens the contacts and settings screens open in other areas.
    virtual void openGroupList(platform::ViewController& from) = 0;
    virtual void openChatroomList(platform::ViewController& from) = 0;
    virtual void openOwnProfileEditor(platform::ViewController& from) = 0;

    // ---- Profiles and applications ----
    virtual void openProfile(platform::ViewController& from, const std::string& chatUsername) = 0;
    // The one applications screen of the program.
    virtual void openApplications(platform::ViewController& from) = 0;

    // ---- Groups ----
    virtual void openGroupDetail(platform::ViewController& from, const std::string& groupId) = 0;

    // ---- Public groups and chatrooms ----
    virtual void openChatroomDetail(platform::ViewController& from,
                                    const std::string& chatroomId) = 0;
};
using ChatRoutesPtr = std::shared_ptr<ChatRoutes>;
