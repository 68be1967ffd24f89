/*
 * Keeps one process-wide set of display callbacks, and each helper either forwards to the
 * installed callback or applies its own fallback.
 */
#include "Chat/Cells/ChatUserDisplay.h"

#include <utility>

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"

namespace chatui {

namespace {
// Built on first use, so a cell can ask for it before anything was installed and finds empty
// callbacks.
ChatUserDisplay& installed() {
    static ChatUserDisplay display;
    return display;
}
}  // namespace

void setChatUserDisplay(ChatUserDisplay display) { installed() = std::move(display); }

void showChatUserName(platform::Label& label, const std::string& username) {
    if (installed().showName) return installed().showName(label, username);
    label.setText(username);
}

void showChatUserAvatar(platform::ImageView& view, const std::string& username) {
    if (installed().showAvatar) return installed().showAvatar(view, username);
    view.setImageURL({}, platform::Image::named(kChatUserPlaceholder));
}

}  // namespace chatui
