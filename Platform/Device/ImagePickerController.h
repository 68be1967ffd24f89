#pragma once

#include <memory>

#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/ViewController.h"

namespace platform {

// The picker's screen: for the library a bar with "Cancel" and a grid of the library's
// thumbnails (four a row, each a button labelled "photo N" for scripts), or a notice when
// access is denied; for the camera a viewfinder showing the picture it takes, a shutter
// ("shutter") and "Cancel". Texts come from the platform's string table. It answers the shared
// ImagePicker's presented request; the app dismisses it from the completion, as on the phone.
// A screen that goes unanswered drops its request, so the next picker is not blocked.
class ImagePickerController : public ViewController {
public:
    // Empty when the source is unavailable (nothing is presented then).
    static std::shared_ptr<ImagePickerController> make(ImagePicker::Request request, ImagePicker::Completion completion);
    ~ImagePickerController() override;
    std::string className() const override { return "ImagePickerController"; }
    void loadView() override;

    static constexpr double thumbnailSide = 75;
    static constexpr double spacing = 4;
    static constexpr const char* deniedText = "This app has no access to your photos";

private:
    ImagePickerController() = default;
    void loadCamera(View& root);
    ImagePicker::Request request_;
    std::uint64_t session_ = 0;
};

}  // namespace platform
