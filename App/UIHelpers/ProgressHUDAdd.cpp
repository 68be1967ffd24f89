/*
 * Shows short messages through the platform's HUD, in the given view or else the key window. The
 * error and success forms choose a picture and go through the general icon form, which starts the
 * hiding itself. The message form starts no hiding, so its caller must keep the returned HUD and
 * hide it.
 */
#include "App/UIHelpers/ProgressHUDAdd.h"

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Window.h"

namespace {

std::shared_ptr<platform::View> viewOrKeyWindow(const std::shared_ptr<platform::View>& view) {
    if (view) return view;
    return platform::Application::shared().keyWindow();
}

}  // namespace

std::shared_ptr<platform::ProgressHUD> ProgressHUDAdd::show(const std::string& text, const std::string& icon,
                                                            const std::shared_ptr<platform::View>& view) {
    auto hud = platform::ProgressHUD::show(viewOrKeyWindow(view), text, true);
    auto iconView = std::make_shared<platform::ImageView>(platform::Image::named(icon));
    // The icon sits where the spinner would, above the label.
    iconView->setCenter({hud->bounds().center().x, hud->bounds().center().y - 16});
    hud->addSubview(iconView);
    hud->customView = iconView;
    // Without this mode the HUD would not count the icon as its content in place of the spinner.
    hud->mode = platform::ProgressHUD::Mode::customView;
    hud->removeFromSuperViewOnHide = true;
    // Starts the countdown and returns, so the caller receives a HUD that is still on screen.
    hud->hide(true, iconDuration);
    return hud;
}

std::shared_ptr<platform::ProgressHUD> ProgressHUDAdd::showError(const std::string& text,
                                                                 const std::shared_ptr<platform::View>& view) {
    return show(text, "error.png", view);
}

std::shared_ptr<platform::ProgressHUD> ProgressHUDAdd::showSuccess(const std::string& text,
                                                                   const std::shared_ptr<platform::View>& view) {
    return show(text, "success.png", view);
}

std::shared_ptr<platform::ProgressHUD> ProgressHUDAdd::showMessag(const std::string& text,
                                                                  const std::shared_ptr<platform::View>& view) {
    auto hud = platform::ProgressHUD::show(viewOrKeyWindow(view), text, true);
    // White level 0 at alpha 0.5 is half-transparent black, which darkens what lies behind.
    hud->setBackgroundColor(platform::Color::fromWhite(0, 0.5));
    // Hiding then also takes the HUD out of its host view, so repeated messages don't pile up
    // there.
    hud->removeFromSuperViewOnHide = true;
    return hud;
}
