#pragma once
// Chat users on screen through the profile store: a user's avatar in an image view, a user's
// nickname in a label, a buddy's shown name, and a picture scaled and cropped before upload.
// Main thread only.

#include <string>

#include "Platform/Graphics/Image.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform
struct QKBuddy;

// The placeholder of a chat user without a known picture.
inline constexpr const char* kChatUserPlaceholderImage = "chatListCellHead";

// UIImageView(HeadImage): the avatar of the user's profile, loaded through the image
// downloader with the placeholder meanwhile; without a profile only the placeholder. An empty
// placeholder stands for "chatListCellHead".
void imageWithUsername(platform::ImageView& view, const std::string& username,
                       platform::Image placeholder = {});
// UILabel(Prase): the user's nickname when the profile has one, else the user name.
void setTextWithUsername(platform::Label& label, const std::string& username);
// QKBuddy(search).showName.
std::string showName(const QKBuddy& buddy);
// UIImage(UIImageExt): the picture scaled and cropped to exactly `size` at scale 1 (see
// scalingAndCroppingRect); empty when there is no picture to scale.
platform::Image imageByScalingAndCroppingForSize(const platform::Image& picture, platform::Size size);
