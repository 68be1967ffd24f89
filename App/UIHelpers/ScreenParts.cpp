#include "App/UIHelpers/ScreenParts.h"

#include "App/UIHelpers/CustomUI.h"
#include "Platform/Core/Json.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"

std::shared_ptr<platform::Label> makeLabel(const platform::Rect& frame, std::string text, double fontSize,
                                           const platform::Color& color) {
    auto label = std::make_shared<platform::Label>();
    label->setFrame(frame);
    label->setText(std::move(text));
    label->setFont(platform::Font::systemFont(fontSize));
    label->setTextColor(color);
    return label;
}

std::shared_ptr<platform::Label> makeWhiteLabel(const platform::Rect& frame, std::string text, double fontSize) {
    return makeLabel(frame, std::move(text), fontSize, platform::Color::white());
}

std::string describedField(const platform::Json& object, std::string_view key, std::string_view absent) {
    const platform::Json* value = platform::json::value(object, key);
    return value ? platform::json::describe(*value) : std::string(absent);
}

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
