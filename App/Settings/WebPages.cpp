/*
 * Builds the web view and the alert that the web-page screens share; the view's size is read from
 * the main screen at the call, so a screen height of 568 gives 504.
 */
#include "App/Settings/WebPages.h"

#include "Platform/UI/Alerts.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/WebView.h"

std::shared_ptr<platform::WebView> makeWebViewBelowBar() {
    const auto screen = platform::Screen::main().bounds();
    return std::make_shared<platform::WebView>(platform::Rect{0, 64, screen.width(), screen.height() - 64});
}

void showLoadFailedAlert() {
    std::make_shared<platform::AlertView>("", "加载失败", "确定", std::vector<std::string>{})->show();
}
