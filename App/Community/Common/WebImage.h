#pragma once

#include <string>

namespace platform {
class ImageView;
}

namespace community {
// The picture at `address` when it begins with `scheme` ("http://" for avatars and sayings,
// "http" for swap-board pictures), the placeholder image meanwhile; otherwise the placeholder.
void showWebImage(platform::ImageView& view, const std::string& address, const std::string& placeholder,
                  const char* scheme = "http://");
}  // namespace community
