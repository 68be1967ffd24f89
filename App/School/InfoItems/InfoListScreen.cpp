/*
 * Holds the parts of the list screens that don't depend on the kind of list: reading the stored
 * role, building the detail screen and the publish button, and the common styling.
 */
#include "App/School/InfoItems/InfoListScreen.h"

#include "App/Kit/ViewSpecs.h"
#include "Platform/Core/Json.h"
#include "Platform/UI/Controls.h"

using namespace platform;

namespace infolist {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// A missing role becomes the empty string, so callers can compare it without a null check.
std::string power() {
    const auto value = defaults()->objectForKey(userDefault::power);
    return value.is_null() ? "" : json::describe(value);
}

std::shared_ptr<ViewController> makeDetail(const answers::Notice& item) {
    // The detail reads lastDic and picDic while it loads, so both are set before the screen is
    // handed out to be pushed.
    auto detail = std::make_shared<tongzhizuoyexiangqingViewController>();
    detail->lastDic = item;
    if (item.files && item.files->starts_with("http://")) detail->picDic = CustomUI::getNewbaobeiqiushiInfo(*item.files);
    return detail;
}

std::shared_ptr<Button> makePublishButton(double side) {
    auto button = makeButton({.frame = {0, 0, side, side},
                           .title = kPublishGlyph,
                           .titleColor = "#f99e67",
                           .fontName = "iconfont",
                           .fontSize = 25});
    button->setAccessibilityLabel("publish");
    return button;
}

void styleList(ViewController& screen, TableView& table, const char* title) {
    screen.view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    if (auto navigation = screen.navigationController())
        navigation->navigationBar()->setItemTintColor(CustomUI::hexStringToColor(kThemeGreen));
    screen.setTitle(title);
    table.setBackgroundColor(Color::clear());
    // Must agree with the cell's height(), which is also 75.
    table.rowHeight = 75;
}

}  // namespace infolist
