/*
 * Takes the web load only when the address starts with the scheme, and an empty placeholder name
 * becomes a default Image without any lookup by name.
 */
#include "App/Community/Common/WebImage.h"

#include "Platform/UI/Controls.h"

namespace community {

void showWebImage(platform::ImageView& view, const std::string& address, const std::string& placeholder,
                  const char* scheme) {
    const platform::Image fallback = placeholder.empty() ? platform::Image() : platform::Image::named(placeholder);
    if (address.starts_with(scheme)) {
        view.setImageURL(address, fallback);
    } else {
        view.setImage(fallback);
    }
}

}  // namespace community
