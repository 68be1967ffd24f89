/*
 * Holds the pure calculations behind avatar cropping and the choice of a shown name.
 */
#include "Chat/Contacts/Profiles/ProfileRules.h"

#include <algorithm>

#include "Chat/Contacts/Profiles/UserProfileManager.h"

platform::Rect scalingAndCroppingRect(platform::Size picture, platform::Size target) {
    // Also keeps the divisions below away from a zero width or height.
    if (picture == target || picture.width <= 0 || picture.height <= 0) return {{0, 0}, target};
    const double widthFactor = target.width / picture.width;
    const double heightFactor = target.height / picture.height;
    // For 200 by 100 into 50 by 50 the factors are 0.25 and 0.5; 0.5 gives 100 by 50 and origin x
    // = -25.
    const double scale = std::max(widthFactor, heightFactor);
    const platform::Size drawn{picture.width * scale, picture.height * scale};
    platform::Point origin;
    if (widthFactor < heightFactor) origin.x = (target.width - drawn.width) * 0.5;
    else if (heightFactor < widthFactor) origin.y = (target.height - drawn.height) * 0.5;
    return {origin, drawn};
}

std::string profileNickname(const std::optional<UserProfileEntity>& profile, const std::string& username) {
    return profile && !profile->nickname.empty() ? profile->nickname : username;
}
