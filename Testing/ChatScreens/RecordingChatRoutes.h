#pragma once
// The routes between chat screens as a test sees them: each road asked for, as a line
// ("openConversation velto_2 group"), and nothing pushed. Kept in sections like ChatRoutes.

#include <string>
#include <vector>

#include "Chat/Kit/ChatRoutes.h"

namespace chatscreens {

class RecordingChatRoutes : public ChatRoutes {
public:
    std::vector<std::string> opened;
    // What each openConversation was given, in order.
    std::vector<ConversationOpening> conversationOpenings;

    // ---- Conversation ----
    void openConversation(platform::ViewController&, const std::string& chatter, ConversationKind kind,
                          const ConversationOpening& opening = {}) override {
        static const char* const kinds[] = {"chat", "group", "chatroom"};
        opened.push_back("openConversation " + chatter + " " + kinds[static_cast<int>(kind)]);
        conversationOpenings.push_back(opening);
    }
    void openLocation(platform::ViewController&, double latitude, double longitude,
                      const std::string& address) override {
        opened.push_back("openLocation " + std::to_string(latitude) + " " +
                         std::to_string(longitude) + " " + address);
    }

    // ---- Group list and member list ----
    void openMemberList(platform::ViewController&, const std::string& groupId) override {
        opened.push_back("openMemberList " + groupId);
    }

    // ---- Contacts, robots and settings ----
    void openGroupList(platform::ViewController&) override { opened.push_back("openGroupList"); }
    void openChatroomList(platform::ViewController&) override { opened.push_back("openChatroomList"); }
    void openOwnProfileEditor(platform::ViewController&) override {
        opened.push_back("openOwnProfileEditor");
    }

    // ---- Profiles and applications ----
    void openProfile(platform::ViewController&, const std::string& chatUsername) override {
        opened.push_back("openProfile " + chatUsername);
    }
    void openApplications(platform::ViewController&) override { opened.push_back("openApplications"); }

    // ---- Groups ----
    void openGroupDetail(platform::ViewController&, const std::string& groupId) override {
        opened.push_back("openGroupDetail " + groupId);
    }

    // ---- Public groups and chatrooms ----
    void openChatroomDetail(platform::ViewController&, const std::string& chatroomId) override {
        opened.push_back("openChatroomDetail " + chatroomId);
    }
};

}  // namespace chatscreens
