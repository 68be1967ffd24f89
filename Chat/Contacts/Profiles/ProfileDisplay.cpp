/*
 * Puts profile data into views by asking the shared UserProfileManager on each call, so a view
 * shows what the store knew at that moment and must be set again after a change.
 */
#include "Chat/Contacts/Profiles/ProfileDisplay.h"

#include "Chat/Contacts/Profiles/ProfileRules.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "ChatService/Base/QKBuddy.h"
#include "Platform/Core/Log.h"
#include "Platform/UI/Controls.h"

void imageWithUsername(platform::ImageView& view, const std::string& username, platform::Image placeholder) {
    if (placeholder.isEmpty()) placeholder = platform::Image::named(kChatUserPlaceholderImage);
    const auto profile = UserProfileManager::sharedInstance()->getUserProfileByUsername(username);
    view.setImageURL(profile ? profile->imageUrl : std::string(), std::move(placeholder));
}

void setTextWithUsername(platform::Label& label, const std::string& username) {
    const auto profile = UserProfileManager::sharedInstance()->getUserProfileByUsername(username);
    if (profile && !profile->nickname.empty()) {
        label.setText(profile->nickname);
        label.setNeedsLayout();
    } else {
        label.setText(username);
    }
}

std::string showName(const QKBuddy& buddy) {
    return UserProfileManager::sharedInstance()->getNickNameWithUsername(buddy.username);
}

platform::Image imageByScalingAndCroppingForSize(const platform::Image& picture, platform::Size size) {
    if (picture.isEmpty() || size.width < 1 || size.height < 1) {
        platform::log::logger("chat.profiles")->warn("could not scale image");
        return {};
    }
    const auto rect = scalingAndCroppingRect(picture.size(), size);
    // rect's origin is zero or negative, so its negation is the crop's offset inside the resized
    // picture. A 200 by 100 picture for 50 by 50 is resized to 100 by 50 and cropped from x = 25.
    auto drawn = picture.withScale(1).resized(rect.size).cropped({{-rect.x(), -rect.y()}, size});
    // Guarantees the exact size should the crop come out different.
    if (drawn.size() != size) drawn = drawn.resized(size);
    return drawn;
}
