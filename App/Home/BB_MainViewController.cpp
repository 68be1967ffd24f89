#include "App/Home/BB_MainViewController.h"

#include <cmath>

#include "App/Backend/BackendRequest.h"
#include "App/Menu/SidrelController.h"
#include "App/PlatformNotices/gonggaoxiangqingViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ScreenCallSite.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Text.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ScrollView.h"

using namespace platform;

namespace {
constexpr int kTabTags[] = {234, 235, 236};
constexpr const char* kTabTitles[] = {"园所简介", "师资力量", "校园风采"};
constexpr const char* kTabActions[] = {"getKindInfo", "getTeachersShowInfo", "getKindScenery"};
constexpr const char* kBodyHeightScript = "document.body.offsetHeight";
constexpr const char* kContentHeightScript =
    "document.getElementById('webview_content_wrapper').offsetHeight + "
    "parseInt(window.getComputedStyle(document.getElementsByTagName('body')[0]).getPropertyValue('margin-top'))  + "
    "parseInt(window.getComputedStyle(document.getElementsByTagName('body')[0]).getPropertyValue('margin-bottom'))";

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

double number(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stod(text);
    } catch (...) {
        return 0;
    }
}

// The "%@" text of a field, "(null)" when absent.
std::string textOf(const Json& object, std::string_view key) { return describedField(object, key, "(null)"); }

// A web view that does not scroll on its own: the page scroll view scrolls it.
std::shared_ptr<WebView> stillWebView(const Rect& frame) {
    auto web = std::make_shared<WebView>(frame);
    web->bounces = false;
    web->showsHorizontalScrollIndicator = false;
    web->scrollEnabled = false;
    return web;
}
}  // namespace

BB_MainViewController::BB_MainViewController() = default;
BB_MainViewController::~BB_MainViewController() = default;

std::int64_t BB_MainViewController::pageHeight(double b, double f, double c) {
    const double ratio = b > 0 ? f * c / b : NAN;
    // Without a body height the content height stands in, and the fitting height without both.
    if (!std::isfinite(ratio)) return std::int64_t(c > 0 ? c : f);
    return std::int64_t(ratio);
}

void BB_MainViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto me = self();
    auto own = view();
    own->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    automaticallyAdjustsScrollViewInsets = false;
    auto nav = navigationController();
    styleThemeTitleBar(*this);
    setTitle("禾萌");
    auto holder = std::make_shared<View>(Rect{0, 0, 44, 44});
    auto more = Button::withType(Button::Type::custom);
    more->setFrame({0, 0, 44, 44});
    more->setBackgroundImage(Image::named("lr_header_more"));
    more->addTarget(me, &BB_MainViewController::toLeft, ControlEvent::touchUpInside);
    holder->addSubview(more);
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(holder));
    if (defaults()->stringForKey("islogin").value_or("") == "0" && nav) nav->setNavigationBarHidden(true);

    const Rect screen = Screen::main().bounds();
    scroll_ = std::make_shared<ScrollView>(Rect{0, 64, screen.size.width, screen.size.height - 64 - 49});
    scroll_->pagingEnabled = false;
    scroll_->bounces = false;
    scroll_->showsVerticalScrollIndicator = false;
    scroll_->scrollEnabled = true;
    own->addSubview(scroll_);
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->direction = SwipeGestureRecognizer::right;
    std::weak_ptr<BB_MainViewController> weak = me;
    swipe->addTarget([weak](GestureRecognizer&) {
        if (auto s = weak.lock()) s->toLeft();
    });
    own->addGestureRecognizer(swipe);
    NotificationCenter::defaultCenter().addObserver(weak, "getaddata", {}, [weak](const Notification&) {
        if (auto s = weak.lock()) s->getaddata();
    });
    defaults()->setBool(false, "relode");
}

void BB_MainViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    auto d = defaults();
    if (d->boolForKey("firstLoginLuDra")) {
        d->setBool(false, "firstLoginLuDra");
        if (auto nav = navigationController()) {
            backview_ = std::make_shared<View>(view()->frame());
            backview_->setBackgroundColor(Color::black().withAlpha(0.3));
            std::weak_ptr<BB_MainViewController> weak = self();
            auto swipe = std::make_shared<SwipeGestureRecognizer>();
            swipe->direction = SwipeGestureRecognizer::right;
            swipe->addTarget([weak](GestureRecognizer&) {
                if (auto s = weak.lock()) s->removeOverlay();
            });
            auto tap = std::make_shared<TapGestureRecognizer>();
            tap->addTarget([weak](GestureRecognizer&) {
                if (auto s = weak.lock()) s->touchestap();
            });
            backview_->addGestureRecognizer(swipe);
            backview_->addGestureRecognizer(tap);
            nav->view()->addSubview(backview_);
        }
    }
    const std::string islogin = d->stringForKey("islogin").value_or("");
    if (islogin == "0") {
        showUserLoginVC();
        d->setString("1", "islogin");
    } else if (islogin == "2") {
        d->setString("1", "islogin");
    } else if (!d->boolForKey("relode")) {
        NotificationCenter::defaultCenter().post("getaddata");
    }
}

void BB_MainViewController::removeOverlay() {
    if (backview_) backview_->removeFromSuperview();
    backview_.reset();
}

void BB_MainViewController::touchestap() { removeOverlay(); }

void BB_MainViewController::toLeft() {
    SidrelController::sharedMenu()->toggleMenuAnimated();
}

void BB_MainViewController::showUserLoginVC() {
    auto login = NibRegistry::shared().instantiateViewController("BB_LoginViewController", "BB_LoginViewController");
    auto nav = navigationController();
    if (!login || !nav) return;
    std::weak_ptr<NavigationController> weakNav = nav;
    nav->presentViewController(NavigationController::withRoot(login), false, [weakNav] {
        if (auto n = weakNav.lock()) n->setNavigationBarHidden(false);
    });
}

std::shared_ptr<BB_MainViewController> BB_MainViewController::self() {
    return std::static_pointer_cast<BB_MainViewController>(sharedController());
}

void BB_MainViewController::request(const char* action,
                                     void (BB_MainViewController::*handle)(const backend::BackendAnswer&)) {
    backend::BackendCall call;
    call.action = action;
    call.showHud = false;
    std::weak_ptr<BB_MainViewController> weak = self();
    call.onAnswer = [weak, handle](const backend::BackendAnswer& answer) {
        if (auto s = weak.lock()) (s.get()->*handle)(answer);
    };
    backend::BackendRequest::send(std::make_shared<ScreenCallSite>(self(), *this), std::move(call), client);
}

void BB_MainViewController::getaddata() { request("getHomeSlides", &BB_MainViewController::showSlides); }

void BB_MainViewController::showSlides(const backend::BackendAnswer& answer) {
    adArr_.clear();
    titleArr_.clear();
    if (answer.result.is_array()) {
        for (const auto& slide : answer.result) {
            adArr_.push_back(json::string(slide, "pic_url").value_or(""));
            titleArr_.push_back(json::string(slide, "title").value_or(""));
        }
    }
    SetUI1();
    getgonggaodata();
}

void BB_MainViewController::SetUI1() {
    if (banner_) banner_->removeFromSuperview();
    const double w = Screen::main().bounds().size.width;
    banner_ = RulvoView::create({0, 0, w, 160}, adArr_, titleArr_);
    banner_->delegate = std::static_pointer_cast<RulvoViewDelegate>(self());
    scroll_->addSubview(banner_);
    hideHud();
}

void BB_MainViewController::getgonggaodata() { request("getNotices", &BB_MainViewController::showNotice); }

void BB_MainViewController::showNotice(const backend::BackendAnswer& answer) {
    if (answer.result.is_array() && !answer.result.empty() && answer.result[0].is_object()) {
        buildNoticeCard(answer.result[0]);
        gonggao_LblSize_ = {0, 50};
    }
    buildBottomBar();
    jiluWebViewTop_ = gonggao_LblSize_.height != 0 ? 232 : 160;
    if (webView_) webView_->removeFromSuperview();
    const double w = Screen::main().bounds().size.width;
    webView_ = stillWebView({0, double(jiluWebViewTop_), w, 0});
    scroll_->addSubview(webView_);
    SetUI2();
}

void BB_MainViewController::buildNoticeCard(const Json& notice) {
    if (noticeCard_) noticeCard_->removeFromSuperview();
    const double w = Screen::main().bounds().size.width;
    const std::string title = textOf(notice, "title");
    const double titleWidth = std::min(150.0, measureText(title, Font::systemFont(20), 150).width);
    auto card = std::make_shared<View>(Rect{w + 10, 165, w - 10, 60});
    card->setTag(kNoticeCardTag);
    card->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    card->layer().cornerRadius = 30;
    card->layer().roundedCorners = cornerTopLeft | cornerBottomLeft;
    card->setClipsToBounds(true);
    auto titleLabel = makeWhiteLabel({65, 0, titleWidth, 25}, title, 20);
    titleLabel->setNumberOfLines(1);
    card->addSubview(titleLabel);
    // Dates shorter than the cut are taken whole.
    card->addSubview(makeWhiteLabel({titleWidth + 95, 5, 110, 20}, utf16Prefix(textOf(notice, "thistime"), 10), 17));
    card->addSubview(makeWhiteLabel({65, 25, w - 85, 15}, textOf(notice, "content"), 15));
    card->addSubview(makeWhiteLabel({65, 45, 200, 10}, "点击查看详情 >>", 11));
    auto icon = std::make_shared<ImageView>(Image::named("lr_home_noticeios"));
    icon->setFrame({5, 0, 60, 60});
    card->addSubview(icon);
    auto button = Button::withType(Button::Type::custom);
    button->setFrame({0, 0, w - 10, 60});
    button->addTarget(self(), &BB_MainViewController::gonggaoBtnClick, ControlEvent::touchUpInside);
    card->addSubview(button);
    scroll_->addSubview(card);
    noticeCard_ = card;
}

void BB_MainViewController::buildBottomBar() {
    if (bottomBar_) bottomBar_->removeFromSuperview();
    const Rect screen = Screen::main().bounds();
    auto bar = std::make_shared<View>(Rect{0, screen.size.height - 49, screen.size.width, 49});
    bar->setBackgroundColor(Color::white());
    auto line = std::make_shared<View>(Rect{0, 0, screen.size.width, 0.5});
    line->setBackgroundColor(Color::black().withAlpha(0.3));
    bar->addSubview(line);
    for (double x : {106.5, 213.0}) {
        auto separator = std::make_shared<View>(Rect{x, 12, 1, 26});
        separator->setBackgroundColor(CustomUI::hexStringToColor("#e6e6e6"));
        bar->addSubview(separator);
    }
    view()->addSubview(bar);
    bottomBar_ = bar;
}

void BB_MainViewController::SetUI2() {
    for (auto& tab : tabs_) tab->removeFromSuperview();
    tabs_.clear();
    const double h = Screen::main().bounds().size.height;
    auto me = self();
    for (int i = 0; i < 3; ++i) {
        auto tab = Button::withType(Button::Type::custom);
        tab->setFrame({5 + 105.0 * i, h - 49, 100, 49});
        tab->layer().cornerRadius = 17;
        tab->setTag(kTabTags[i]);
        tab->setTitle(kTabTitles[i]);
        tab->setTitleColor(CustomUI::hexStringToColor("#999999"));
        tab->addTarget(me, &BB_MainViewController::bottomBtnClick, ControlEvent::touchUpInside);
        view()->addSubview(tab);
        tabs_.push_back(tab);
    }
    bottomBtnClick(*tabs_.front());
    if (auto card = scroll_->viewWithTag(kNoticeCardTag)) {
        const double w = Screen::main().bounds().size.width;
        View::AnimationOptions options;
        options.curve = View::AnimationCurve::linear;
        View::animate(1.0, options, [card, w] { card->setFrame({10, 165, w - 10, 60}); });
    }
}

void BB_MainViewController::bottomBtnClick(Button& pressed) {
    for (auto& tab : tabs_) tab->setTitleColor(CustomUI::hexStringToColor("#999999"));
    pressed.setTitleColor(CustomUI::hexStringToColor(kThemeGreen));
    showHudInView(view(), std::nullopt);
    const int index = pressed.tag() - kTabTags[0];
    if (index < 0 || index > 2) return;
    request(kTabActions[index], &BB_MainViewController::showTabPage);
}

void BB_MainViewController::showTabPage(const backend::BackendAnswer& answer) {
    const Json first = answer.result.is_array() && !answer.result.empty() ? answer.result[0] : Json();
    const std::string content = textOf(first, "content");
    htmlstr_ = "<div id=\"webview_content_wrapper\">" + content + "</div>";
    i_ = 0;
    if (measuring_) measuring_->removeFromSuperview();
    const double w = Screen::main().bounds().size.width;
    measuring_ = stillWebView({0, 0, w, 1});
    measuring_->webDelegate = std::static_pointer_cast<WebViewDelegate>(self());
    measuring_->sizeToFit();
    view()->addSubview(measuring_);
    measuring_->loadHTMLString(htmlstr_);
}

void BB_MainViewController::didFinishLoad(WebView& webView) {
    if (&webView != measuring_.get()) return;
    const double b = float(number(webView.evaluateScript(kBodyHeightScript)));
    const double width = view()->bounds().size.width;
    webView.setFrame({0, double(jiluWebViewTop_), width, b});
    const double f = webView.sizeThatFits({width, b}).height;
    const double c = std::trunc(number(webView.evaluateScript(kContentHeightScript)));
    const std::int64_t e = pageHeight(b, f, c);
    scroll_->setContentSize({0, double(jiluWebViewTop_ + e)});
    if (webView_) {
        webView_->setFrame({0, double(jiluWebViewTop_), width, double(e)});
        webView_->loadHTMLString(htmlstr_);
    }
    auto keep = measuring_;  // the delegate call runs on it
    measuring_->removeFromSuperview();
    measuring_.reset();
    hideHud();
    scroll_->setContentOffset({0, 0}, true);
}

void BB_MainViewController::didFailLoad(WebView&, const std::string&) {}

void BB_MainViewController::RulvoViewDidClicked(std::uint64_t) {}

void BB_MainViewController::gonggaoBtnClick() {
    pushWithBareBackButton(*this, std::make_shared<gonggaoxiangqingViewController>());
}
