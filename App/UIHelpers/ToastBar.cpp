/*
 * Both helpers pass their text to the platform's toast bar and differ in image and style.
 */
#include "App/UIHelpers/ToastBar.h"

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Alerts.h"

void showLogoToastBar(const std::string& text) {
    platform::Toast::showBar(text, platform::Image::named("logo_"));
}

void showErrorToastBar(const std::string& text) {
    platform::Toast::showBar(text, platform::Image::named("error"), platform::Toast::Style::error);
}
