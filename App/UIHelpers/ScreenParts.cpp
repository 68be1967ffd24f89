/*
 * Holds the pieces of behaviour that several screens share: title bar colours, pushing with a bare
 * back button, the compact layout test, dialling and the class menu in the title. The functions
 * keep no state of their own, but they change the screen passed in, and one also changes an
 * appearance object shared by the whole application. Calls that lack a navigation controller or a
 * usable phone number end without an error.
 */
#include "App/UIHelpers/ScreenParts.h"

#include "App/UIHelpers/CustomUI.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/DropDownMenu.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/URLPolicy.h"

void styleThemeTitleBar(platform::ViewController& screen) {
    auto nav = screen.navigationController();
    if (!nav) return;
    auto bar = nav->navigationBar();
    bar->titleTextAttributes.color = CustomUI::hexStringToColor(kThemeGreen);
    bar->titleTextAttributes.font = platform::Font::named("Helvetica", 19);
    bar->setItemTintColor(CustomUI::hexStringToColor(kThemeGreen));
}

void pushWithBareBackButton(platform::ViewController& screen, std::shared_ptr<platform::ViewController> next) {
    // The back button shown on the next screen comes from this screen's item, so it is set here
    // and before the push.
    screen.navigationItem().setBackBarButtonItem(platform::BarButtonItem::withTitle(""));
    // Moves back button titles 60 points up, out of sight. The setting is shared, so it also
    // reaches other screens, and it is made even when nothing is pushed below.
    platform::BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment = {0, -60};
    auto nav = screen.navigationController();
    if (!next || !nav) return;
    nav->pushViewController(std::move(next), true);
}

bool isCompactLayout() {
    // The mode is measured in pixels, and only the upright 640 × 960 matches. A missing "isiPad"
    // setting reads as an empty text and so doesn't count as "1".
    const auto mode = platform::Screen::main().currentModeSize();
    return (mode.width == 640 && mode.height == 960) ||
           platform::UserDefaults::standard()->stringForKey("isiPad").value_or("") == "1";
}

void offerToDial(const std::string& number) {
    auto dialled = platform::urlpolicy::normalizedPhoneNumber(number);
    // Text that can't be turned into a phone number ends here, so no address is opened for it.
    if (!dialled) return;
    platform::Application::shared().openURL("telprompt:" + *dialled);
}

std::shared_ptr<platform::DropDownMenu> installClassMenu(platform::ViewController& screen, double width,
                                                         const std::vector<answers::SchoolClass>& classes,
                                                         std::function<void(std::size_t index)> onPick) {
    if (classes.empty()) {
        // A title view would cover the plain title, so one left from an earlier call is removed
        // first.
        screen.navigationItem().setTitleView(nullptr);
        screen.setTitle("暂无班级");
        return nullptr;
    }
    auto menu = std::make_shared<platform::DropDownMenu>(
        platform::Rect{0, 0, width, platform::NavigationBar::height}, "选择班级");
    const auto green = CustomUI::hexStringToColor(kThemeGreen);
    menu->titleButton()->setTitleColor(green);
    menu->setTintColor(green);
    std::vector<std::string> names;
    // The names keep the order of the classes, so a menu index is also an index into the caller's
    // list.
    for (const auto& c : classes) names.push_back(c.class_name);
    menu->setItems(names);
    menu->setHostView(screen.view());
    // The menu owns this callback, so it never outlives the menu.
    menu->onItemSelected = [menu = menu.get(), names, onPick = std::move(onPick)](std::size_t index) {
        // The callback holds its own copy of the names, so the caller's list may go away; the menu
        // was given the same names, so its index fits them.
        menu->titleButton()->setTitle(names[index]);
        menu->setNeedsLayout();
        // Runs after the title has changed, so the caller's code already finds the menu showing
        // the new class.
        if (onPick) onPick(index);
    };
    screen.navigationItem().setTitleView(menu);
    return menu;
}
