#pragma once
// The chatrooms the logged-in user has joined at least once on this device: a dictionary from
// chatroom id to subject under "OnceJoinedChatrooms_<user>" in the user defaults, one per chat
// account and kept at log-off. The conversation screen adds to it when it joins; the chatroom
// lists read it and forget entries. Nobody logged in: nothing is read or written.

#include <memory>
#include <string>
#include <vector>

#include "Chat/Contacts/Chatrooms/ChatroomRules.h"

namespace platform {
class UserDefaults;
}

class OnceJoinedChatrooms {
public:
    OnceJoinedChatrooms(std::shared_ptr<platform::UserDefaults> defaults, std::string loginUsername);

    // By name without regard to case.
    std::vector<chatroomrules::MyChatroom> records() const;
    // Forgets the chatroom on this device (the server is not told); false when it was not there.
    bool forget(const std::string& chatroomId);

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::string loginUsername_;
};
