#include "App/Community/Common/PhotoChoice.h"

#include <memory>

#include "App/UIHelpers/ToastBar.h"
#include "Platform/Device/ImagePickerController.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/ViewController.h"

namespace community {

namespace {
void answer(const platform::ImagePicker::Result& result, const std::function<void(const ChosenPhoto&)>& chosen,
            bool camera) {
    if (result.cancelled || result.error != platform::PhotoError::none) return;
    if (result.isVideo || result.originalImage.isEmpty()) return showLogoToastBar(kNoVideoToast);
    chosen({result.originalImage, result.editedImage, camera});
}
}  // namespace

void choosePhoto(platform::ViewController& screen, const std::string& libraryTitle,
                 std::function<void(const ChosenPhoto&)> chosen) {
    auto sheet = std::make_shared<platform::ActionSheet>("", nullptr, "取消", "",
                                                          std::vector<std::string>{"拍照", libraryTitle});
    std::weak_ptr<platform::ViewController> weak = screen.sharedController();
    sheet->onClick = [weak, chosen = std::move(chosen)](platform::ActionSheet& sheet, int index) {
        auto screen = weak.lock();
        if (!screen || index == sheet.cancelButtonIndex()) return;
        using Picker = platform::ImagePicker;
        const bool camera = index == sheet.firstOtherButtonIndex();
        Picker::Request request;
        request.sourceType = camera ? Picker::SourceType::camera : Picker::SourceType::photoLibrary;
        request.allowsEditing = camera;
        request.allowsVideos = !camera;
        if (!Picker::shared().isSourceTypeAvailable(request.sourceType)) return;
        // The picker's screen (the library's or the camera's) goes first; what was chosen is
        // handled once it has gone.
        auto picker = platform::ImagePickerController::make(request, [weak, chosen, camera](const Picker::Result& result) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->dismissViewController(true, [result, chosen, camera] { answer(result, chosen, camera); });
        });
        if (picker) screen->presentViewController(picker, true);
    };
    sheet->showInView(screen.view());
}

}  // namespace community
