#pragma once
// The roads between chat screens, implemented by Chat/Scenes (which alone knows every screen
// class): a screen asks for the next one by what it shows, and the route pushes it on the
// screen's navigation. Main thread only.

#include <memory>
#include <string>

namespace platform {
class ViewController;
}

class ChatRoutes {
public:
    enum class ConversationKind { chat, group, chatroom };
    virtual ~ChatRoutes() = default;
    virtual void openConversation(platform::ViewController& from, const std::string& chatter,
                                  ConversationKind kind) = 0;
    virtual void openProfile(platform::ViewController& from, const std::string& chatUsername) = 0;
    virtual void openMemberList(platform::ViewController& from, const std::string& groupId) = 0;
    virtual void openGroupDetail(platform::ViewController& from, const std::string& groupId) = 0;
    virtual void openChatroomDetail(platform::ViewController& from,
                                    const std::string& chatroomId) = 0;
    virtual void openLocation(platform::ViewController& from, double latitude, double longitude,
                              const std::string& address) = 0;
};
using ChatRoutesPtr = std::shared_ptr<ChatRoutes>;
