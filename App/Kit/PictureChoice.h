#pragma once
// Choosing a picture with the camera or from the photo library: an action sheet without a title
// ("拍照", the library's title, "取消") over the screen's view, then the chosen source's picker
// presented over the screen. The picker is dismissed when it answers and the answer (a
// cancellation too) is handed on once it has gone, while the screen lives. A source the device
// does not offer, or one the screen leaves out, does nothing. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Device/PhotoLibrary.h"

namespace platform {
class ActionSheet;
class ViewController;
}  // namespace platform

namespace appkit {

using PickedPicture = std::function<void(const platform::ImagePicker::Result& result, bool fromCamera)>;

struct PictureSources {
    std::string libraryTitle = "相册";
    // By default the camera's picture may be edited and the library offers videos too.
    std::optional<platform::ImagePicker::Request> camera =
        platform::ImagePicker::Request{.sourceType = platform::ImagePicker::SourceType::camera,
                                       .allowsEditing = true};
    std::optional<platform::ImagePicker::Request> library =
        platform::ImagePicker::Request{.sourceType = platform::ImagePicker::SourceType::photoLibrary,
                                       .allowsVideos = true};
};

// Shows the sheet; it is returned for a screen that keeps it.
std::shared_ptr<platform::ActionSheet> choosePicture(platform::ViewController& screen, PictureSources sources,
                                                     PickedPicture picked);

// The picker of one source over the screen, as above without the sheet.
void presentPicker(platform::ViewController& screen, const platform::ImagePicker::Request& request,
                   PickedPicture picked);

}  // namespace appkit
