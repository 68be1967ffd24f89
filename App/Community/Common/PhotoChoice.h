#pragma once
// Choosing one's own photo for a post: an action sheet without title ("拍照", the library's
// title, "取消") over the screen's view, then the camera (editing allowed) or the library (photos
// and videos). A video is refused with "暂不支持视频上传" once the picker has gone. Where the
// device offers no such source, the choice does nothing.

#include <functional>
#include <string>

#include "Platform/Graphics/Image.h"

namespace platform {
class ViewController;
}

namespace community {

inline constexpr const char* kNoVideoToast = "暂不支持视频上传";

struct ChosenPhoto {
    platform::Image original;
    platform::Image edited;  // the camera's edited picture, when any
    bool fromCamera = false;
};

void choosePhoto(platform::ViewController& screen, const std::string& libraryTitle,
                 std::function<void(const ChosenPhoto&)> chosen);

}  // namespace community
