#pragma once
// A post's picture over the whole screen: a black view (tag 999) on the navigation
// controller's view grows from where the picture lies to the screen in 0.5 s; a tap shrinks it
// back in 0.5 s and removes it.

namespace platform {
class ImageView;
class ViewController;
}  // namespace platform

namespace community {
inline constexpr int kZoomedPictureTag = 999;
void zoomPicture(platform::ViewController& screen, platform::ImageView& picture);
}  // namespace community
