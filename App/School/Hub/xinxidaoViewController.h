#pragma once
// The info island: four tabs (the home-school hub, the teaching plan, the meals, the birthday
// board) whose titles are labels laid over the bottom of the tab bar; a root screen of the
// side menu.

#include <memory>

#include "App/Menu/MenuRootScreen.h"
#include "Platform/UI/TabBarController.h"

namespace platform {
class Label;
}

class xinxidaoViewController : public MenuRootScreen<xinxidaoViewController, platform::TabBarController>,
                               public platform::TabBarControllerDelegate {
public:
    static constexpr const char* kClassName = "xinxidaoViewController";
    static constexpr const char* kActiveColor = "#2dc80e";
    static constexpr const char* kIdleColor = "#999999";
    using MenuRootScreen::MenuRootScreen;

    void viewDidLoad() override;
    void didSelectViewController(platform::TabBarController& tabs, platform::ViewController& controller) override;
    // Colours the labels for the item with this tag.
    void tabBarDidSelectItem(int tag);
    std::shared_ptr<platform::Label> tabLabel(int tag);

private:
    // The screen of a later tab, from the scene registered under its class name.
    static std::shared_ptr<platform::ViewController> tabScreen(const std::string& className, const std::string& title);
    void layLabels();
};
