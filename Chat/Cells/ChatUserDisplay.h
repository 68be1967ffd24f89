#pragma once
// How a cell or a tile shows a chat user where it has no name or picture of its own. The app
// installs the profile store's getters (Chat/Scenes, with the chat scenes); until then, and in
// the cells' own tests, the user name and the placeholder picture. Main thread.

#include <functional>
#include <string>

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace chatui {

inline constexpr const char* kChatUserPlaceholder = "chatListCellHead";

struct ChatUserDisplay {
    std::function<void(platform::Label& label, const std::string& username)> showName;
    // The user's picture in the view, the placeholder "chatListCellHead" meanwhile or instead.
    std::function<void(platform::ImageView& view, const std::string& username)> showAvatar;
};

// Empty members fall back to the user name and the placeholder.
void setChatUserDisplay(ChatUserDisplay display);
void showChatUserName(platform::Label& label, const std::string& username);
void showChatUserAvatar(platform::ImageView& view, const std::string& username);

}  // namespace chatui
