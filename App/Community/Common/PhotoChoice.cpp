/*
 * Narrows the kit's picture choice to still photos: the picker's result is filtered, and what
 * passes reaches `chosen` with its source.
 */
#include "App/Community/Common/PhotoChoice.h"

#include "App/Kit/PictureChoice.h"
#include "App/UIHelpers/ToastBar.h"

namespace community {

void choosePhoto(platform::ViewController& screen, const std::string& libraryTitle,
                 std::function<void(const ChosenPhoto&)> chosen) {
    appkit::choosePicture(screen, {.libraryTitle = libraryTitle},
                          [chosen = std::move(chosen)](const platform::ImagePicker::Result& result, bool camera) {
                              // A cancelled or failed pick ends silently without calling `chosen`,
                              // so callers must not wait for it.
                              if (result.cancelled || result.error != platform::PhotoError::none) return;
                              // An empty original gets the same toast as a video.
                              if (result.isVideo || result.originalImage.isEmpty())
                                  return showLogoToastBar(kNoVideoToast);
                              chosen({result.originalImage, result.editedImage, camera});
                          });
}

}  // namespace community
