#include "App/UIHelpers/ScreenParts.h"

#include "App/UIHelpers/CustomUI.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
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
    screen.navigationItem().setBackBarButtonItem(platform::BarButtonItem::withTitle(""));
    platform::BarButtonItemAppearance::shared().backButtonTitlePositionAdjustment = {0, -60};
    auto nav = screen.navigationController();
    if (!next || !nav) return;
    nav->pushViewController(std::move(next), true);
}

void offerToDial(const std::string& number) {
    auto dialled = platform::urlpolicy::normalizedPhoneNumber(number);
    if (!dialled) return;
    platform::Application::shared().openURL("telprompt:" + *dialled);
}
