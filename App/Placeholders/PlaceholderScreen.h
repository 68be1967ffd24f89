#pragma once
// Stand-ins for screens not built yet, registered by the scene table under the class
// names and storyboard identifiers that the menu and the login screen open, so those roads
// work end to end now.

#include <string>

#include "App/Menu/MenuRootScreen.h"

class PlaceholderScreen : public MenuRootScreen<PlaceholderScreen> {
public:
    static constexpr const char* kClassName = "PlaceholderScreen";
    // `menuRoot`: the screen is a root screen of the side menu and toggles it.
    PlaceholderScreen(std::string className, std::string title, bool menuRoot);
    std::string className() const override { return className_; }
    bool isMenuRoot() const { return menuRoot_; }
    void viewDidLoad() override;

private:
    std::string className_;
    std::string caption_;
    bool menuRoot_;
};
