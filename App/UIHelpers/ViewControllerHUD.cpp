/*
 * Shows and hides a screen's progress HUD through one stored reference, and shows text hints that
 * need no screen at all.
 */
#include "App/UIHelpers/ViewControllerHUD.h"

#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"

void ViewControllerHUD::showHudInView(const std::shared_ptr<platform::View>& view,
                                      const std::optional<std::string>& hint) {
    hud_ = platform::ProgressHUD::show(view, hint.value_or(""), true);
    hud_->mode = platform::ProgressHUD::Mode::indeterminate;
}

// The reference is kept after hiding, so HUD() still returns the hidden HUD. Without one the call
// does nothing.
void ViewControllerHUD::hideHud() {
    if (hud_) hud_->hide(true);
}

void ViewControllerHUD::showHint(const std::string& text) { showHint(text, 0); }

void ViewControllerHUD::showHint(const std::string& text, double yOffset) {
    auto window = platform::Application::shared().keyWindow();
    auto toast = platform::Toast::showText(text, 2.0, window);
    toast->setUserInteractionEnabled(false);
    toast->setMargin(10);
    const double screenHeight = platform::Screen::main().bounds().height();
    const double offset = (screenHeight == 568 ? 200 : 150) + yOffset;
    // The offset counts from the window's centre: in a window 568 points high, 284 + 200 puts the
    // toast's centre at 484. Without a key window the toast stays where showText() put it.
    if (window) {
        auto centre = window->bounds().center();
        toast->setCenter({centre.x, centre.y + offset});
    }
}
