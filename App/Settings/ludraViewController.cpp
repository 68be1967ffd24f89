/*
 * Shows the about page with the build version and, on a tap, the maker's web site in a screen of
 * its own. The about screen creates its views in layOut and styles them afterwards in viewDidLoad;
 * guanwang then pushes the site screen, handing on its services. That screen reads its address
 * from the deployment settings and shares its way of making the web view and reporting failures
 * with the help page.
 */
#include "App/Settings/ludraViewController.h"

#include "App/Kit/ViewSpecs.h"
#include "App/Settings/WebPages.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {
constexpr const char* kSeparator = "#e6e6e6";
}

// A version missing from the dictionary leaves just "V "; "3.0.42" gives "V 3.0.42".
std::string ludraViewController::versionText() {
    const Json version = Bundle::objectForInfoDictionaryKey("CFBundleVersion");
    return "V " + (version.is_null() ? std::string() : json::describe(version));
}

void ludraViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    // Shown outside a navigation controller, the page has no bar to tint.
    if (auto nav = navigationController()) nav->navigationBar()->setItemTintColor(CustomUI::hexStringToColor(kThemeGreen));
    setTitle("关于禾萌");
    // layOut creates the labels, lines and button that the code below dereferences, so it has to
    // run first.
    layOut();
    ludraguanwang->setTextColor(CustomUI::hexStringToColor(kThemeGreen));
    babenhaoLbl->setText(versionText());
    guanwangBtn->layer().cornerRadius = 8;
    guanwangBtn->setClipsToBounds(true);
    guanwangBtn->layer().borderWidth = 1;
    guanwangBtn->layer().borderColor = CustomUI::hexStringToColor(kSeparator);
    separatorTop->setBackgroundColor(CustomUI::hexStringToColor(kSeparator));
    separatorBottom->setBackgroundColor(CustomUI::hexStringToColor(kSeparator));
    imageView->layer().cornerRadius = 8;
    imageView->setClipsToBounds(true);
    onTap(*guanwangBtn, &ludraViewController::guanwang);
}

// The picture with the app's name and version under it, between two lines, then the button.
void ludraViewController::layOut() {
    auto& root = *view();
    // On a screen 320 points wide the 80-point picture starts at 120. The button, from 281 to 325,
    // has 20 points of space to the line above and to the line below.
    const double w = Screen::main().bounds().size.width;
    imageView = addImage(root, {.frame = {w / 2 - 40, 104, 80, 80}, .image = "logo_"});
    addLabel(root, {.frame = {0, 194, w, 24}, .text = "禾萌家园", .fontSize = 17, .color = "#333333",
                    .alignment = TextAlignment::center});
    babenhaoLbl = addLabel(root, {.frame = {0, 220, w, 20}, .fontSize = 14, .color = "#999999",
                                  .alignment = TextAlignment::center});
    separatorTop = addLine(root, {.frame = {20, 260, w - 40, 1}, .color = kSeparator});
    guanwangBtn = addButton(root, {.frame = {20, 281, w - 40, 44}});
    // The caption is a child of the button, so its frame is counted from the button's corner and
    // fills it.
    ludraguanwang = addLabel(*guanwangBtn, {.frame = {0, 0, w - 40, 44}, .text = "禾萌官网", .fontSize = 16,
                                            .alignment = TextAlignment::center});
    separatorBottom = addLine(root, {.frame = {20, 345, w - 40, 1}, .color = kSeparator});
}

void ludraViewController::guanwang() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<ludraguanwangViewController>(services()), true);
}

void ludraguanwangViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    setTitle("禾萌官网");
    automaticallyAdjustsScrollViewInsets = false;
    webView = makeWebViewBelowBar();
    webView->scalesPageToFit = true;
    // Set before loadRequest, so that a failure of the first load is reported too.
    webView->webDelegate = std::static_pointer_cast<WebViewDelegate>(self());
    view()->addSubview(webView);
    webView->loadRequest(DeploymentSettings::requireString("app.makerSite"));
}

void ludraguanwangViewController::didFailLoad(WebView&, const std::string&) { showLoadFailedAlert(); }
