#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ProgressHUD;
class View;
}  // namespace platform

// The progress HUD and the text hints of a screen. Screens inherit it beside ViewController;
// each keeps one HUD reference, replaced by every showHudInView().
class ViewControllerHUD {
public:
    virtual ~ViewControllerHUD() = default;

    // An indeterminate HUD over the view, with the hint as label (none for nullopt), shown
    // animated; it becomes the screen's HUD. An earlier one stays on screen.
    void showHudInView(const std::shared_ptr<platform::View>& view, const std::optional<std::string>& hint);
    // Hides the screen's HUD, animated.
    void hideHud();
    // A text-only toast on the key window for 2.0 s: touches pass through it; its centre lies
    // 200 points below the centre on a 568-point-high screen and 150 on others, plus yOffset.
    static void showHint(const std::string& text);
    static void showHint(const std::string& text, double yOffset);

    std::shared_ptr<platform::ProgressHUD> HUD() const { return hud_; }
    void setHUD(std::shared_ptr<platform::ProgressHUD> hud) { hud_ = std::move(hud); }

private:
    std::shared_ptr<platform::ProgressHUD> hud_;
};
