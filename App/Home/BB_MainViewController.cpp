/*
 * Runs the home screen as one chain: an appearance posts getaddata, the slides answer builds the
 * banner and asks for the notices, the notice answer builds the card, bar, web view and tabs, and
 * the first tab is then pressed in code to fetch its page. A failed request ends the chain there.
 * Page HTML is loaded twice, first in a measuring web view that yields the height, then in the
 * visible one. The defaults islogin and relode decide whether an appearance presents the login,
 * loads or does neither.
 */
#include "App/Home/BB_MainViewController.h"

#include <cmath>

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/PlatformNotices/gonggaoxiangqingViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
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
// The three arrays run in parallel, one entry per tab. The tags must stay consecutive, as
// bottomBtnClick gets the index by subtracting the first: 236 - 234 = 2 picks getKindScenery.
constexpr int kTabTags[] = {234, 235, 236};
constexpr const char* kTabTitles[] = {"园所简介", "师资力量", "校园风采"};
constexpr const char* kTabActions[] = {"getKindInfo", "getTeachersShowInfo", "getKindScenery"};
constexpr const char* kBodyHeightScript = "document.body.offsetHeight";
// Height of the wrapper that showTabPage puts round the content plus the body's margins, for
// example 300 + 8 + 8 = 316. parseInt turns a style such as "8px" into a number; without it +
// would join strings.
constexpr const char* kContentHeightScript =
    "document.getElementById('webview_content_wrapper').offsetHeight + "
    "parseInt(window.getComputedStyle(document.getElementsByTagName('body')[0]).getPropertyValue('margin-top'))  + "
    "parseInt(window.getComputedStyle(document.getElementsByTagName('body')[0]).getPropertyValue('margin-bottom'))";

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// Reads a script result; empty, non-numeric or out-of-range text counts as 0. The text "NaN"
// parses without an exception and stays not-a-number, which pageHeight's finiteness test then
// catches.
double number(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stod(text);
    } catch (...) {
        return 0;
    }
}

// A web view that does not scroll on its own: the page scroll view scrolls it.
std::shared_ptr<WebView> stillWebView(const Rect& frame) {
    auto web = std::make_shared<WebView>(frame);
    web->bounces = false;
    web->showsHorizontalScrollIndicator = false;
    web->scrollEnabled = false;
    return web;
}
}  // namespace

BB_MainViewController::~BB_MainViewController() = default;

// Scales the fitting height by content over body height: b 100, f 200, c 90 give 180. A body
// height of 0 or less goes through NAN to the fallback, so nothing is divided by zero.
std::int64_t BB_MainViewController::pageHeight(double b, double f, double c) {
    const double ratio = b > 0 ? f * c / b : NAN;
    // Without a body height the content height stands in, and the fitting height without both.
    if (!std::isfinite(ratio)) return std::int64_t(c > 0 ? c : f);
    return std::int64_t(ratio);
}

void BB_MainViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto own = view();
    own->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    automaticallyAdjustsScrollViewInsets = false;
    auto nav = navigationController();
    styleThemeTitleBar(*this);
    setTitle("禾萌");
    installMenuToggle();
    // The login comes up first; showUserLoginVC shows the bar again once its presentation
    // completes.
    if (defaults()->stringForKey(userDefault::islogin).value_or("") == "0" && nav) nav->setNavigationBarHidden(true);

    const Rect screen = Screen::main().bounds();
    scroll_ = std::make_shared<ScrollView>(Rect{0, 64, screen.size.width, screen.size.height - 64 - 49});
    scroll_->pagingEnabled = false;
    scroll_->bounces = false;
    scroll_->showsVerticalScrollIndicator = false;
    scroll_->scrollEnabled = true;
    own->addSubview(scroll_);
    // viewDidAppear starts the load by posting this notification, so the observer must be in place
    // before the first appearance. relode is cleared here because a true left in the defaults
    // would keep that appearance from loading.
    observe(notificationName::getaddata, &BB_MainViewController::getaddata);
    defaults()->setBool(false, userDefault::relode);
}

void BB_MainViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    auto d = defaults();
    // One-shot: the flag is cleared as it is read, so the overlay comes up once each time the flag
    // is set.
    if (d->boolForKey(userDefault::firstLoginLuDra)) {
        d->setBool(false, userDefault::firstLoginLuDra);
        if (auto nav = navigationController()) {
            backview_ = std::make_shared<View>(view()->frame());
            backview_->setBackgroundColor(Color::black().withAlpha(0.3));
            auto swipe = std::make_shared<SwipeGestureRecognizer>();
            swipe->direction = SwipeGestureRecognizer::right;
            swipe->addTarget(bind(&BB_MainViewController::removeOverlay));
            auto tap = std::make_shared<TapGestureRecognizer>();
            tap->addTarget(bind(&BB_MainViewController::touchestap));
            backview_->addGestureRecognizer(swipe);
            backview_->addGestureRecognizer(tap);
            nav->view()->addSubview(backview_);
        }
    }
    // "0" presents the login and "2" skips this one load; both become "1", so the next appearance,
    // such as the one after the login is dismissed, loads unless relode is set. Any other value,
    // or none, loads now unless relode is set.
    const std::string islogin = d->stringForKey(userDefault::islogin).value_or("");
    if (islogin == "0") {
        showUserLoginVC();
        d->setString("1", userDefault::islogin);
    } else if (islogin == "2") {
        d->setString("1", userDefault::islogin);
    } else if (!d->boolForKey(userDefault::relode)) {
        NotificationCenter::defaultCenter().post(notificationName::getaddata);
    }
}

void BB_MainViewController::removeOverlay() {
    if (backview_) backview_->removeFromSuperview();
    backview_.reset();
}

void BB_MainViewController::touchestap() { removeOverlay(); }

void BB_MainViewController::showUserLoginVC() {
    auto login = NibRegistry::shared().instantiateViewController("BB_LoginViewController", "BB_LoginViewController");
    auto nav = navigationController();
    if (!login || !nav) return;
    std::weak_ptr<NavigationController> weakNav = nav;
    nav->presentViewController(NavigationController::withRoot(login), false, [weakNav] {
        if (auto n = weakNav.lock()) n->setNavigationBarHidden(false);
    });
}

// First step of the chain, run by the notification. A dropped or non-object answer does not reach
// showSlides, so the notices are not asked for either.
void BB_MainViewController::getaddata() {
    request({.action = "getHomeSlides", .showHud = false}, answers::slides, &BB_MainViewController::showSlides);
}

void BB_MainViewController::showSlides(const std::vector<answers::Slide>& slides) {
    // A reload fills the arrays anew; without clearing, the old slides would stay in front. Both
    // get one entry per slide, so an index means the same slide in each.
    adArr_.clear();
    titleArr_.clear();
    for (const auto& slide : slides) {
        adArr_.push_back(slide.pic_url);
        titleArr_.push_back(slide.title);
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

void BB_MainViewController::getgonggaodata() {
    backend::BackendCall call{.action = "getNotices", .showHud = false};
    // An answer that is not an object gives no card but still the bar, the tabs and a page.
    call.onNonObject = [show = bind(&BB_MainViewController::showNotice)] { show(std::nullopt); };
    request(std::move(call), answers::newestNotice, &BB_MainViewController::showNotice);
}

void BB_MainViewController::showNotice(const std::optional<answers::NoticeCard>& notice) {
    if (notice) {
        buildNoticeCard(*notice);
        gonggao_LblSize_ = {0, 50};
    }
    buildBottomBar();
    // The size serves only as a mark that a card was built. The card spans 165 to 225, so the page
    // starts below it at 232; without one it starts at 160, the banner's lower edge.
    jiluWebViewTop_ = gonggao_LblSize_.height != 0 ? 232 : 160;
    if (webView_) webView_->removeFromSuperview();
    const double w = Screen::main().bounds().size.width;
    webView_ = stillWebView({0, double(jiluWebViewTop_), w, 0});
    scroll_->addSubview(webView_);
    SetUI2();
}

// Builds the card out of sight, 10 points beyond the screen's right edge; SetUI2 slides it in to x
// = 10. There its width of w - 10 ends at the screen's edge, so only the left corners are rounded.
void BB_MainViewController::buildNoticeCard(const answers::NoticeCard& notice) {
    if (noticeCard_) noticeCard_->removeFromSuperview();
    const double w = Screen::main().bounds().size.width;
    const std::string& title = notice.title;
    const double titleWidth = std::min(150.0, measureText(title, Font::systemFont(20), 150).width);
    auto card = std::make_shared<View>(Rect{w + 10, 165, w - 10, 60});
    card->setTag(kNoticeCardTag);
    card->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    card->layer().cornerRadius = 30;
    card->layer().roundedCorners = cornerTopLeft | cornerBottomLeft;
    card->setClipsToBounds(true);
    addLabel(*card, {.frame = {65, 0, titleWidth, 25}, .text = title, .fontSize = 20, .color = "#ffffff"});
    // Dates shorter than the cut are taken whole. At 15 points a date fits in front of the
    // card's end at the screen's edge (at 17 its last digit was cut off there).
    addLabel(*card, {.frame = {titleWidth + 95, 5, 110, 20}, .text = utf16Prefix(notice.thistime, 10), .fontSize = 15,
                     .color = "#ffffff"});
    addLabel(*card, {.frame = {65, 25, w - 85, 15}, .text = notice.content, .fontSize = 15, .color = "#ffffff"});
    addLabel(*card, {.frame = {65, 45, 200, 10}, .text = "点击查看详情 >>", .fontSize = 11, .color = "#ffffff"});
    addImage(*card, {.frame = {5, 0, 60, 60}, .image = "lr_home_noticeios"});
    onTap(*addButton(*card, {.frame = {0, 0, w - 10, 60}}), &BB_MainViewController::gonggaoBtnClick);
    scroll_->addSubview(card);
    noticeCard_ = card;
}

// The bar goes into the view, not the scroll view, so it stays put while the page scrolls. It must
// be built before the tabs, which are siblings added later and so lie on top of it.
void BB_MainViewController::buildBottomBar() {
    if (bottomBar_) bottomBar_->removeFromSuperview();
    const Rect screen = Screen::main().bounds();
    auto bar = std::make_shared<View>(Rect{0, screen.size.height - 49, screen.size.width, 49});
    bar->setBackgroundColor(Color::white());
    addLine(*bar, {.frame = {0, 0, screen.size.width, 0.5}, .color = "#000000", .alpha = 0.3});
    // The dividers fall in the gaps between the tabs, from 105 to 110 and from 210 to 215.
    for (double x : {106.5, 213.0}) addLine(*bar, {.frame = {x, 12, 1, 26}, .color = "#e6e6e6"});
    view()->addSubview(bar);
    bottomBar_ = bar;
}

void BB_MainViewController::SetUI2() {
    for (auto& tab : tabs_) tab->removeFromSuperview();
    tabs_.clear();
    const double h = Screen::main().bounds().size.height;
    for (int i = 0; i < 3; ++i) {
        auto tab = addButton(*view(), {.frame = {5 + 105.0 * i, h - 49, 100, 49}, .title = kTabTitles[i],
                                       .titleColor = "#999999", .cornerRadius = 17, .tag = kTabTags[i]});
        onTap(*tab, &BB_MainViewController::bottomBtnClick);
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
    const int index = pressed.tag() - kTabTags[0];
    if (index < 0 || index > 2) return;
    request({.action = kTabActions[index]}, answers::tabPage, &BB_MainViewController::showTabPage);
}

// Loads the page into a fresh measuring view, not the visible one. After two quick tab presses the
// later answer replaces the unfinished view, and didFinishLoad ignores the older load.
void BB_MainViewController::showTabPage(const std::string& content) {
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
    // The view takes the full width before it is asked for its fitting height, since that height
    // depends on where the lines break.
    webView.setFrame({0, double(jiluWebViewTop_), width, b});
    const double f = webView.sizeThatFits({width, b}).height;
    const double c = std::trunc(number(webView.evaluateScript(kContentHeightScript)));
    const std::int64_t e = pageHeight(b, f, c);
    // Width 0 leaves nothing to scroll sideways. The height is top plus page, for example 232 +
    // 400 = 632.
    scroll_->setContentSize({0, double(jiluWebViewTop_ + e)});
    if (webView_) {
        webView_->setFrame({0, double(jiluWebViewTop_), width, double(e)});
        // Only the measuring view was given this object as delegate, so this second load does not
        // come back into didFinishLoad.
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
    pushWithBareBackButton(*this, std::make_shared<gonggaoxiangqingViewController>(services()));
}
