#pragma once

#include <memory>
#include <string_view>

#include "Platform/Core/JsonFwd.h"
#include "Platform/Graphics/Color.h"

namespace platform {
class AlertView;
class TextField;
}  // namespace platform

// Helpers every screen shares: the colour parser (the only way screens make colours), the
// login form's text field and the attachment-list splitter.
class CustomUI {
public:
    // Six hexadecimal digits, optionally after one "#", white space around allowed, any case:
    // an opaque colour. Any other text gives black. A pair that starts with no hexadecimal
    // digit reads 0.
    static platform::Color hexStringToColor(std::string_view text);

    // A text field with a white background, a clear button while editing and no border.
    static std::shared_ptr<platform::TextField> getUITextFeild();

    // Splits a `files` text at "|": {"shuzi": counts of pictures, videos and voice notes as
    // "%ld%ld%ld", "jpg": entries containing "jpg", "mp4": entries containing "mp4",
    // "mp3": [URL, seconds] of the voice note "URL-seconds" (empty when there is none)}.
    // Only the first voice note of a list is taken; further ones are counted.
    static platform::Json getNewbaobeiqiushiInfo(std::string_view files);

    // A new, unshown alert without title or message: "退出" (cancel, index 0) and "重新登录".
    static std::shared_ptr<platform::AlertView> getAlertView();
};
