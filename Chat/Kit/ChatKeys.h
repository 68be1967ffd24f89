#pragma once
// The user-default keys and the notification names of the chat screens, in one place.

#include <string>

namespace chatKey {

// The key of a chat user's display entry ({name, avatar}): the chat user name itself. The group
// list writes the entry of an address-book member under chatUsernameOfUserId(user id) (the name
// the member logs in with); the screens read it under the name a message or an occupant carries.
inline std::string displayEntry(const std::string& chatUsername) { return chatUsername; }
// The chatrooms the user has joined once (the conversation screen adds, the chatroom lists prune).
inline std::string onceJoinedChatrooms(const std::string& loginUsername) {
    return "OnceJoinedChatrooms_" + loginUsername;
}
// A chat user's cached profile.
inline std::string profile(const std::string& chatUsername) {
    return "qvuser" + chatUsername;
}
// The last login of the chat login screen.
inline std::string lastLogin(const std::string& loginUsername) {
    return "qk_lastLogin_" + loginUsername;
}
// The stored applications of a login user: not under the bare login name, which is also the
// key of that user's display entry ("velto_…"), so one would overwrite the other.
inline std::string applications(const std::string& loginUsername) {
    return "applications_" + loginUsername;
}

inline constexpr const char* isShowPicker = "isShowPicker";
inline constexpr const char* identifierUseIp = "identifier_userip_enable";
inline constexpr const char* showCallInfo = "showCallInfo";

}  // namespace chatKey

namespace chatNotification {

// Object: the group id whose messages were removed.
inline constexpr const char* removeAllMessages = "RemoveAllMessages";
inline constexpr const char* exitGroup = "ExitGroup";
inline constexpr const char* groupBansChanged = "GroupBansChanged";

}  // namespace chatNotification
