#pragma once

#include <memory>
#include <string>

namespace platform {
class ProgressHUD;
class View;
}  // namespace platform

// The HUD's short-message forms: a text with an icon that goes by itself, and a dimmed
// message that the caller hides. A null view means the key window.
class ProgressHUDAdd {
public:
    // Seconds an icon HUD stays before it hides and removes itself.
    static constexpr double iconDuration = 0.7;

    // The text with the named icon of the HUD's pictures as custom view.
    static std::shared_ptr<platform::ProgressHUD> show(const std::string& text, const std::string& icon,
                                                       const std::shared_ptr<platform::View>& view);
    static std::shared_ptr<platform::ProgressHUD> showError(const std::string& text,
                                                            const std::shared_ptr<platform::View>& view);
    static std::shared_ptr<platform::ProgressHUD> showSuccess(const std::string& text,
                                                              const std::shared_ptr<platform::View>& view);
    // The text over a dimmed background; removed when the caller hides it.
    static std::shared_ptr<platform::ProgressHUD> showMessag(const std::string& text,
                                                             const std::shared_ptr<platform::View>& view);
};
