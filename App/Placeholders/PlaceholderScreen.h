#pragma once
// Stand-ins for screens of later subsystems, registered under the class names and storyboard
// identifiers that the menu and the login screen open, so those roads work end to end now.

#include <string>

#include "Platform/UI/ViewController.h"

class PlaceholderScreen : public platform::ViewController {
public:
    // `menuRoot`: the screen is a root screen of the side menu and toggles it from its left
    // bar button.
    PlaceholderScreen(std::string className, std::string title, bool menuRoot);
    std::string className() const override { return className_; }
    bool isMenuRoot() const { return menuRoot_; }
    void viewDidLoad() override;
    void toLeft();

private:
    std::string className_;
    std::string caption_;
    bool menuRoot_;
};

// The camera list; as a guest screen it is titled "游客访问" and pops back to the login screen.
class bbonlioneViewController : public PlaceholderScreen {
public:
    bbonlioneViewController();
    void setIsYouke(bool youke) { youke_ = youke; }
    bool isYouke() const { return youke_; }
    void viewDidLoad() override;

private:
    bool youke_ = false;
};

// Registers the stand-in scenes of the storyboard "Main_iPhone" and the stand-in nib screens.
void registerPlaceholderScreens();
