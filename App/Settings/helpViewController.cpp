/*
 * Loads one HTML text from the backend and shows it in a web view, or a hint when there is none.
 * viewDidLoad puts the empty web view in place and sends the request; didAnswer fills it later.
 */
#include "App/Settings/helpViewController.h"

#include "App/Backend/Answers.h"
#include "App/Kit/AppKeys.h"
#include "App/Settings/WebPages.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/NavigationController.h"

using namespace platform;

namespace {
// Telephone numbers, links, addresses and calendar events.
constexpr unsigned kAllDataDetectors = 0xF;
}

const std::shared_ptr<WebView>& helpViewController::webView() {
    // A web view handed in earlier through setWebView is used as it is, without the detectors set
    // below.
    if (!webView_) {
        webView_ = makeWebViewBelowBar();
        webView_->dataDetectorTypes = kAllDataDetectors;
    }
    return webView_;
}

void helpViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    if (auto nav = navigationController()) nav->interactivePopGestureEnabled = true;
    styleThemeTitleBar(*this);
    automaticallyAdjustsScrollViewInsets = false;
    setTitle("帮助");
    // The delegate is set before any text is loaded, so that didFailLoad hears of failures from
    // the first load on.
    webView()->webDelegate = std::static_pointer_cast<WebViewDelegate>(self());
    view()->addSubview(webView());
    request({.action = "getHelpAndFeedback", .showHud = false}, &helpViewController::didAnswer);
    UserDefaults::standard()->setBool(true, userDefault::relode);
}

void helpViewController::didAnswer(const backend::BackendAnswer& answer) {
    if (auto content = answers::helpContent(answer.result)) return webView()->loadHTMLString(*content, "");
    showHint("暂无详情");
}

void helpViewController::didFailLoad(WebView&, const std::string&) { showLoadFailedAlert(); }
