#include "App/Community/Common/PhotoChoice.h"

#include <memory>

#include "App/UIHelpers/ToastBar.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/ViewController.h"

namespace community {

void choosePhoto(platform::ViewController& screen, const std::string& libraryTitle,
                 std::function<void(const ChosenPhoto&)> chosen) {
    auto sheet = std::make_shared<platform::ActionSheet>("", nullptr, "取消", "",
                                                          std::vector<std::string>{"拍照", libraryTitle});
    sheet->onClick = [chosen = std::move(chosen)](platform::ActionSheet& sheet, int index) {
        if (index == sheet.cancelButtonIndex()) return;
        using Picker = platform::ImagePicker;
        const bool camera = index == sheet.firstOtherButtonIndex();
        Picker::Request request;
        request.sourceType = camera ? Picker::SourceType::camera : Picker::SourceType::photoLibrary;
        request.allowsEditing = camera;
        request.allowsVideos = !camera;
        if (!Picker::shared().isSourceTypeAvailable(request.sourceType)) return;
        Picker::shared().present(request, [chosen, camera](const Picker::Result& result) {
            if (result.cancelled || result.error != platform::PhotoError::none) return;
            if (result.isVideo || result.originalImage.isEmpty()) return showLogoToastBar(kNoVideoToast);
            chosen({result.originalImage, result.editedImage, camera});
        });
    };
    sheet->showInView(screen.view());
}

}  // namespace community
