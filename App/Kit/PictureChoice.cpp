/*
 * Turns a click on the sheet into a picker and the picker's result into a call of `picked`.
 * `choosePicture` maps the button index to a request and passes it to `presentPicker`, which drops
 * unavailable sources. Both closures hold the screen weakly, so an open sheet or picker does not
 * keep it alive through them.
 */
#include "App/Kit/PictureChoice.h"

#include <memory>
#include <vector>

#include "Platform/Device/ImagePickerController.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/ViewController.h"

namespace appkit {

using platform::ImagePicker;

void presentPicker(platform::ViewController& screen, const ImagePicker::Request& request,
                   PickedPicture picked) {
    if (!ImagePicker::shared().isSourceTypeAvailable(request.sourceType)) return;
    const bool fromCamera = request.sourceType == ImagePicker::SourceType::camera;
    std::weak_ptr<platform::ViewController> weak = screen.sharedController();
    auto picker = platform::ImagePickerController::make(
        request, [weak, fromCamera, picked = std::move(picked)](const ImagePicker::Result& result) {
            auto shown = weak.lock();
            if (!shown) return;
            // The screen can go away while the dismissal is animated, hence the second check
            // before `picked` is called.
            shown->dismissViewController(true, [weak, result, fromCamera, picked] {
                if (weak.lock()) picked(result, fromCamera);
            });
        });
    if (picker) screen.presentViewController(picker, true);
}

std::shared_ptr<platform::ActionSheet> choosePicture(platform::ViewController& screen, PictureSources sources,
                                                     PickedPicture picked) {
    auto sheet = std::make_shared<platform::ActionSheet>(
        "", nullptr, "取消", "", std::vector<std::string>{"拍照", sources.libraryTitle});
    std::weak_ptr<platform::ViewController> weak = screen.sharedController();
    sheet->onClick = [weak, sources = std::move(sources), picked = std::move(picked)](
                         platform::ActionSheet& shown, int index) {
        auto me = weak.lock();
        if (!me || index == shown.cancelButtonIndex()) return;
        // Besides the cancel button two indices are left, 0 for the camera and 1 for the library;
        // an emptied request ends here.
        const auto& request = index == shown.firstOtherButtonIndex() ? sources.camera : sources.library;
        if (request) presentPicker(*me, *request, picked);
    };
    sheet->showInView(screen.view());
    return sheet;
}

}  // namespace appkit
