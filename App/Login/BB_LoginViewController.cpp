/*
 * Runs the sign-in from the form to the dismissal. The login answer is stored in the user defaults
 * and the request parameters; roles 0 to 2 then go straight to the chat login, while role 3 first
 * loads its branches and waits for a pick in the panel. Both roads meet in denglukuorui, whose
 * outcome is posted as LoginOrLogout. The screen observes that notification itself: YES requests
 * the address books and dismisses, anything else shows a toast. On a first run the guide pages lie
 * over the form, and their scroll callbacks share a direction flag and the last offset.
 */
#include "App/Login/BB_LoginViewController.h"

#include <cmath>

#include "App/Backend/parameter_Dict.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/ChatLibrary.h"
#include "App/Kit/ViewSpecs.h"
#include "App/Login/fuwuyinsiViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// Drops the plain space character and no other white space. The result serves just the check for
// empty fields; the request carries the text as typed, so "139 0" is sent with its space.
std::string withoutSpaces(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// The outcome travels as the text "YES" or "NO", which is what onLoginOrLogout compares. This
// screen hears its own post, so posting false also brings up that method's toast.
void postLoginOutcome(bool ok) {
    NotificationCenter::defaultCenter().post(notificationName::LoginOrLogout, {}, Json{{"LoginOK", ok ? "YES" : "NO"}});
}

// The last horizontal offset the guide saw, shared by every login screen of the process.
float gLastGuideOffset = 0;

}  // namespace

BB_LoginViewController::BB_LoginViewController(AppServicesPtr services) : AppScreen(std::move(services)) {
    // Must stay the same key that registerNib registers the view under.
    nibName = kClassName;
}
BB_LoginViewController::~BB_LoginViewController() = default;

void BB_LoginViewController::registerNib(NibRegistry& registry) {
    registry.registerControllerNib(kClassName, [](ViewController&) {
        auto view = std::make_shared<View>(Screen::main().bounds());
        view->setBackgroundColor(Color::white());
        return view;
    });
}

// The leading :: reaches the free helper; without it the method would call itself.
bool BB_LoginViewController::isCompactLayout() { return ::isCompactLayout(); }

// The order matters: the image view has to exist before SetUI1 and SetUI2 add the form to it, and
// the fields have to exist before the stored account is written into them.
void BB_LoginViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    backgruandIV = std::make_shared<ImageView>(root->bounds());
    backgruandIV->setBackgroundColor(Color::clear());
    // The fields and buttons are subviews of this image view, so it has to accept touches for them
    // to receive any.
    backgruandIV->setUserInteractionEnabled(true);
    root->addSubview(backgruandIV);

    const double w = root->bounds().size.width;
    // Centred horizontally; at a width of 375 it starts at x 137.5. The radius is half the side,
    // which makes the picture a circle.
    addImage(*backgruandIV, {.frame = {(w - 100) / 2, 50, 100, 100}, .image = "pic2", .cornerRadius = 50});

    SetUI1();
    SetUI2();

    un_TF->setText(defaults()->stringForKey(userDefault::user_id).value_or(""));
    if (auto password = defaults()->stringForKey(userDefault::password)) up_TF->setText(*password);

    observe(notificationName::LoginOrLogout, &BB_LoginViewController::onLoginOrLogout);

    // The flag is written before the guide is shown, so a guide left unfinished does not come
    // back. The call comes after the form is built because jieshao adds its views to the root,
    // where they must lie above the form.
    if (defaults()->stringForKey(userDefault::shouciappisfirst).value_or("") != "1") {
        defaults()->setString("1", userDefault::shouciappisfirst);
        defaults()->synchronize();
        jieshao();
    }

    // Only prepared here. showBranches puts this shade on screen below the panel, and
    // clickedButtonAtIndex takes it off again.
    zhedangview = std::make_shared<View>(root->bounds());
    zhedangview->setBackgroundColor(Color::black());
    zhedangview->setAlpha(0.2);
}

void BB_LoginViewController::SetUI1() {
    const double w = view()->bounds().size.width;
    // One delegate serves both fields, so the text field callbacks below treat them alike and
    // ignore which field called.
    auto delegate = std::static_pointer_cast<TextFieldDelegate>(self());
    un_TF = addField(*backgruandIV, {.frame = {0, 180, w, 44}, .placeholder = "用户名(手机号)", .placeholderColor = "#e6e5e5",
                                     .leftInset = 50, .tag = 101});
    un_TF->keyboardType = KeyboardType::phonePad;
    up_TF = addField(*backgruandIV, {.frame = {0, 180 + 44 + 1, w, 44}, .placeholder = "密码(6-16位字母或数字)",
                                     .placeholderColor = "#e6e5e5", .leftInset = 50, .tag = 102});
    up_TF->secureTextEntry = true;
    un_TF->delegate = delegate;
    up_TF->delegate = delegate;
    // The one-point lines fill the gaps around the rows: 179 above the user field (180 to 224),
    // 224 between the two, and 269 below the password field (225 to 269).
    addLine(*backgruandIV, {.frame = {0, 179, w, 1}, .color = "#e6e6e6"});
    addLine(*backgruandIV, {.frame = {20, 224, w - 20, 1}, .color = "#e6e6e6"});
    addLine(*backgruandIV, {.frame = {0, 269, w, 1}, .color = "#e6e6e6"});
}

void BB_LoginViewController::SetUI2() {
    auto& form = *backgruandIV;
    const double w = view()->bounds().size.width;
    const double h = view()->bounds().size.height;
    onTap(*addButton(form, {.frame = {20, 280, w - 40, 40}, .title = "登录", .titleColor = "#ffffff",
                            .fontName = "Helvetica", .fontSize = 19, .background = kThemeGreen}),
          &BB_LoginViewController::loginBtnClick);
    onTap(*addButton(form, {.frame = {20, 330, w - 40, 40}, .title = "联系禾萌", .titleColor = kThemeGreen,
                            .fontName = "Helvetica", .fontSize = 18, .borderColor = kThemeGreen, .borderWidth = 1}),
          &BB_LoginViewController::serviceBtnClick);
    // Placed from the bottom right corner. At a width of 375 the button spans x 255 to 325, and
    // the icon added next starts at 325, directly beside it.
    onTap(*addButton(form, {.frame = {w - 120, h - 50, 70, 40}, .title = "先去逛逛", .titleColor = "#ff8505",
                            .fontName = "Helvetica", .fontSize = 17}),
          &BB_LoginViewController::xiangguangguangBtnClick);
    addImage(form, {.frame = {w - 50, h - 42, 20, 20}, .image = "lr-denglu-03.12_27"});

    // The links and the footer sit under the service button so they stay on screen.
    const double linksY = 380;
    // 112 is the width of the whole row: 50 for the first link, 12 for the word between and 50 for
    // the second. At a width of 375 they start at 131.5, 181.5 and 193.5.
    const double x0 = (w - 112) / 2;
    const ButtonSpec link{.frame = {x0, linksY, 50, 15}, .titleColor = "#bbbaba", .fontSize = 12, .underlined = true};
    auto privacy = link;
    privacy.title = "隐私政策";
    onTap(*addButton(form, privacy), &BB_LoginViewController::yinsiBtnClick);
    addLabel(form, {.frame = {x0 + 50, linksY + 2, 12, 10}, .text = "和", .fontSize = 12, .color = "#bbbaba",
                    .alignment = TextAlignment::center});
    auto terms = link;
    terms.title = "服务条款";
    terms.frame.origin.x = x0 + 62;
    onTap(*addButton(form, terms), &BB_LoginViewController::fuwuBtnClick);
    addLabel(form, {.frame = {0, linksY + 25, w, 15}, .text = "禾萌 家园共育", .fontSize = 12, .color = "#bbbaba",
                    .alignment = TextAlignment::center});
}

// Runs again when a pushed screen such as the guest list is popped, which hides the navigation bar
// once more.
void BB_LoginViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    // The flag is written before the call, and also when no showWelcomeView is set. Nothing in
    // this class sets it back, so later login screens skip the picture for as long as it reads
    // "1".
    if (defaults()->stringForKey(userDefault::isanquan).value_or("") != "1") {
        defaults()->setString("1", userDefault::isanquan);
        defaults()->synchronize();
        if (auto& show = services()->showWelcomeView) show();
    }
}

void BB_LoginViewController::loginBtnClick() {
    view()->endEditing(true);
    if (withoutSpaces(un_TF->text()).empty() || withoutSpaces(up_TF->text()).empty()) {
        showLogoToastBar("请输入完整的用户名密码");
        return;
    }
    // Must come before the send, because it already changes the stored parameters: after a refused
    // login they hold a new stamp and no longer the old school and role. The returned copy is
    // captured by value in the answer callback, where the storing of an accepted login needs it.
    auto request = parameter_Dict::prepareLoginRequest(un_TF->text(), up_TF->text());
    backend::BackendCall call{.action = "getLogin", .parameters = Json{{"un", un_TF->text()}, {"up", up_TF->text()}}};
    call.onFailure = bind(&BB_LoginViewController::loginFailed);
    call.onAnswer = [handle = bind(&BB_LoginViewController::handleLoginAnswer), request](const backend::BackendAnswer& answer) {
        handle(request, answers::login(answer.result));
    };
    send(std::move(call));
}

// The post comes first on purpose: this screen's own observer answers it with the
// wrong-credentials toast, and the toast shown here then ends up on top. Swapped, the user would
// read the wrong reason.
void BB_LoginViewController::loginFailed() {
    postLoginOutcome(false);
    hideHud();
    showLogoToastBar("获取用户信息错误");
}

// Stores an accepted login and chooses the next step by role. The progress display is not hidden
// here on the accepted roads; chatLoginFinished or showBranches does that once the following step
// has answered.
void BB_LoginViewController::handleLoginAnswer(const Json& request, const std::optional<answers::LoginRecord>& record) {
    // Posting is enough here, since onLoginOrLogout shows the toast and hides the progress
    // display.
    if (!record) {
        postLoginOutcome(false);
        return;
    }
    const auto& a = *record;
    auto d = defaults();
    // Shared by both accepted roads. It captures by reference, which holds because it is called
    // only before this method returns.
    auto storeChildFields = [&] {
        d->setString(a.logo, userDefault::student_logo);
        d->setString(a.student_name, userDefault::student_name);
        d->setString(a.student_sex, userDefault::student_sex);
        d->setString(a.student_birthday, userDefault::student_birthday);
    };
    const std::string& role = a.power;
    if (role == "0" || role == "1" || role == "2") {
        parameter_Dict::storeLogin(request, a.school_id, a.class_id, role);
        // Role 2 gets an empty class name whatever the answer contains, which also clears the name
        // an earlier account left.
        d->setString(role == "2" ? std::string() : a.class_name, userDefault::class_name);
        d->setString(a.school_name, userDefault::school_name);
        d->setString(a.password, userDefault::password);
        d->setString(a.user_id, userDefault::user_id);
        d->setString(a.school_id, userDefault::school_id);
        d->setString(a.class_id, userDefault::class_id);
        d->setString(role, userDefault::power);
        storeChildFields();
        d->synchronize();
        // Has to follow the storing, because the chat login reads the user id back from the
        // defaults.
        denglukuorui();
    } else if (role == "3") {
        parameter_Dict::storeBranchAccountLogin(request);
        getsuoyoufenyuan();
        d->setString("", userDefault::class_name);
        d->setString(a.password, userDefault::password);
        d->setString(a.user_id, userDefault::user_id);
        d->setString(a.class_id, userDefault::class_id);
        // Role 3 is saved as 2, so later readers of the defaults cannot tell the two apart. The
        // school name and id are not written on this road: old values stay until
        // clickedButtonAtIndex stores the picked branch.
        d->setString("2", userDefault::power);
        storeChildFields();
        d->synchronize();
    } else {
        // A role the app does not know: nothing is stored; the form comes back.
        hideHud();
        showLogoToastBar("用户名或密码错误");
    }
}

// Asks for the branches under the progress display of the login request, hence no new one. The
// answer is passed on unparsed because showBranches stores it whole.
void BB_LoginViewController::getsuoyoufenyuan() {
    request({.action = "getSchoolIds",
             .failure = backend::FailureForm::toast,
             .failureText = "获取用户信息错误",
             .showHud = false},
            [](const Json& result) { return result; }, &BB_LoginViewController::showBranches);
}

void BB_LoginViewController::showBranches(const Json& result) {
    hideHud();
    // An answer of another shape is treated like an empty list: a toast, and the form stays
    // usable.
    if (!result.is_array() || result.empty()) {
        showLogoToastBar("暂无分园可选择");
        return;
    }
    // Stored before the panel is made, because initWithTitle is handed just a title and a
    // delegate, not the list.
    defaults()->setObject(result, userDefault::kexuanfenyuan);
    defaults()->synchronize();
    auto panel = LokavoView::initWithTitle("请选择幼儿园", std::static_pointer_cast<LokavoViewDelegate>(self()));
    if (!panel) return;
    // The shade goes in before the panel so that it lies below it and dims only the form.
    view()->addSubview(zhedangview);
    panel->showInView(view());
}

// Index 1 confirms; any other index just closes. The place's state carries the branch name and its
// city the branch id. The rest of the account was stored when the login was answered, so a
// cancelled pick leaves it there without a chosen school.
void BB_LoginViewController::clickedButtonAtIndex(LokavoView& panel, int buttonIndex) {
    if (buttonIndex == 1) {
        const auto& place = panel.place();
        defaults()->setString(place.state, userDefault::school_name);
        defaults()->setString(place.city, userDefault::school_id);
        defaults()->synchronize();
        parameter_Dict::storeBranchPick(place.city);
        // showBranches took the progress display down, so the chat login needs a new one;
        // chatLoginFinished hides it.
        showHudInView(view(), std::nullopt);
        denglukuorui();
    }
    zhedangview->removeFromSuperview();
}

// The common last step of both roads. It takes the user id from the defaults, so the account must
// be stored before the call. Without a chat service it reports failure through the same callback
// as a refused login, so the caller sees one kind of ending.
void BB_LoginViewController::denglukuorui() {
    auto userId = defaults()->stringForKey(userDefault::user_id).value_or("");
    auto done = bind(&BB_LoginViewController::chatLoginFinished);
    auto& chat = services()->chat;
    if (!chat) {
        done(false);
        return;
    }
    // The chat password is the backend user id; it is never logged.
    chat->login(chatUsernameOfUserId(userId), userId, done);
}

// The toast comes before the post, the reverse of loginFailed, so on failure the observer's
// wrong-credentials toast lands on top. A failed chat login undoes nothing: the account and role
// written earlier stay in the defaults.
void BB_LoginViewController::chatLoginFinished(bool ok) {
    hideHud();
    userInfo = Json{{"LoginOK", ok ? "YES" : "NO"}};
    if (!ok) showLogoToastBar("获取用户信息错误");
    NotificationCenter::defaultCenter().post(notificationName::LoginOrLogout, {}, userInfo);
}

// Reacts to each post of this notification, whoever sends it. Information that is not an object,
// or that lacks LoginOK, reads as an empty text and takes the failure branch.
void BB_LoginViewController::onLoginOrLogout(const Notification& notification) {
    const auto& info = notification.info();
    auto ok = info.is_object() ? info.value("LoginOK", std::string()) : std::string();
    if (ok == "YES") {
        getTongXunLu();
        // Runs when the dismissal has finished, so listeners act on a screen that is already gone.
        // It captures nothing and does not depend on this controller still existing.
        auto finished = [] {
            NotificationCenter::defaultCenter().post(notificationName::dengluchenggong);
            NotificationCenter::defaultCenter().post(notificationName::zuocelanchuxian);
        };
        // The navigation controller is the one presented, so it is asked first; the second branch
        // covers a screen presented without one. If neither has a presenter, nothing is dismissed
        // and the two notifications are not posted.
        if (auto nav = navigationController(); nav && nav->presentingViewController()) {
            nav->dismissViewController(true, finished);
        } else if (presentingViewController()) {
            dismissViewController(true, finished);
        }
    } else {
        showLogoToastBar("用户名或密码错误");
        hideHud();
    }
}

// The old books are removed before the request, so a failed one leaves no book rather than that of
// the previous account. The answer may arrive while the screen is leaving or after it has gone.
void BB_LoginViewController::getTongXunLu() {
    defaults()->removeObjectForKey(userDefault::ClassStongxunlu);
    defaults()->removeObjectForKey(userDefault::ClassTtongxunlu);
    defaults()->synchronize();
    request({.action = "getMailList", .showHud = false}, answers::mailBooks, &BB_LoginViewController::storeMailBooks);
}

// Each book is stored separately; one that is absent from the answer stays removed.
void BB_LoginViewController::storeMailBooks(const answers::MailBooks& books) {
    if (books.student) defaults()->setObject(*books.student, userDefault::ClassStongxunlu);
    if (books.teacher) defaults()->setObject(*books.teacher, userDefault::ClassTtongxunlu);
    defaults()->synchronize();
}

void BB_LoginViewController::serviceBtnClick() {
    offerToDial(defaults()->stringForKey(userDefault::serviceTel).value_or(""));
}

// Does nothing if no factory is set, if it returns null, or if there is no navigation controller
// to push on.
void BB_LoginViewController::xiangguangguangBtnClick() {
    auto& make = services()->makeGuestCameraList;
    if (!make) return;
    auto guest = make();
    if (auto nav = navigationController(); guest && nav) nav->pushViewController(guest, true);
}

void BB_LoginViewController::yinsiBtnClick() {
    presentViewController(NavigationController::withRoot(std::make_shared<fuwuyinsiViewController>()), true);
}

// Both links open the same screen.
void BB_LoginViewController::fuwuBtnClick() { yinsiBtnClick(); }

void BB_LoginViewController::touchesBegan(const TouchSet& touches, const Event* event) {
    un_TF->resignFirstResponder();
    up_TF->resignFirstResponder();
    ViewController::touchesBegan(touches, event);
}

// The return key of either field submits the form; loginBtnClick itself rejects empty fields, so
// nothing is checked here.
bool BB_LoginViewController::shouldReturn(TextField&) {
    un_TF->resignFirstResponder();
    up_TF->resignFirstResponder();
    loginBtnClick();
    return true;
}

void BB_LoginViewController::didBeginEditing(TextField&) {
    if (isCompactLayout()) slideFrame(true);
}

void BB_LoginViewController::didEndEditing(TextField&) {
    if (isCompactLayout()) slideFrame(false);
}

// Moves the view relative to where it is, so every move up needs its move down: y goes from 0 to
// -10 and back to 0. Stepping from one field to the other calls both and adds up to no movement.
void BB_LoginViewController::slideFrame(bool up) {
    auto v = view();
    View::AnimationOptions options;
    options.beginFromCurrentState = true;
    View::animate(0.2, options, [v, up] {
        auto f = v->frame();
        f.origin.y += up ? -10 : 10;
        v->setFrame(f);
    });
}

// ---- Guide pages ----

void BB_LoginViewController::jieshao() {
    // Lays three full-screen pages side by side in a paging scroll view, so at a width of 375 the
    // content is 1125 wide. Closing is left to handleSingleTap and scrollViewDisappear.
    auto root = view();
    auto bounds = Screen::main().bounds();
    double w = bounds.size.width, h = bounds.size.height;
    scroller = std::make_shared<ScrollView>();
    scroller->setFrame({0, 0, w, h});
    scroller->setContentSize({3 * w, h});
    scroller->setAccessibilityLabel("guide");
    scroller->pagingEnabled = true;
    scroller->showsHorizontalScrollIndicator = false;
    scroller->bounces = false;
    scroller->delegate = std::static_pointer_cast<ScrollViewDelegate>(self());
    root->addSubview(scroller);
    bool compact = isCompactLayout();
    for (int i = 0; i < 3; ++i) {
        // Compact screens use welcome4 to welcome6, the others welcome1 to welcome3.
        auto name = "welcome" + std::to_string(i + (compact ? 4 : 1));
        auto picture = std::make_shared<ImageView>(Image::named(name));
        picture->setFrame({i * w, 0, w, h});
        picture->setContentMode(ContentMode::scaleToFill);
        scroller->addSubview(picture);
        if (i == 2) {
            // The recognizer sits on the whole last picture, so the label below is just its
            // visible hint. The earlier pages have none and can only be swiped.
            picture->setUserInteractionEnabled(true);
            auto tap = std::make_shared<TapGestureRecognizer>();
            tap->numberOfTapsRequired = 1;
            tap->addTarget(bind(&BB_LoginViewController::handleSingleTap));
            picture->addGestureRecognizer(tap);
            auto enter = addLabel(*picture, {.frame = {(w - 80) / 2, h - 60 - 30, 80, 30}, .text = "进入禾萌",
                                             .fontSize = 14, .color = "#ffffff", .alignment = TextAlignment::center});
            enter->setBackgroundColor(Color::fromRGB255(0, 186, 230));
            // Half the height of 30, which rounds the ends; the background needs the clipping to
            // follow that shape.
            enter->layer().cornerRadius = 15;
            enter->setClipsToBounds(true);
        }
    }
    page = std::make_shared<PageControl>();
    page->setNumberOfPages(3);
    page->setFrame({(root->bounds().size.width - 100) / 2, root->bounds().size.height - 60, 100, 40});
    // Added to the root and not to the scroller, so the dots stand still while the pages move. For
    // the same reason both closing methods must remove it separately.
    root->addSubview(page);
}

// Records the direction: false for a growing offset (forward), true for a shrinking one. An
// unchanged offset keeps the former direction, which didEndDecelerating relies on at the last
// page.
void BB_LoginViewController::didScroll(ScrollView& scrollView) {
    auto x = static_cast<float>(scrollView.contentOffset().x);
    if (x > gLastGuideOffset) {
        scrollLeftOrRight = false;
    } else if (x < gLastGuideOffset) {
        scrollLeftOrRight = true;
    } else {
        return;
    }
    gLastGuideOffset = x;
}

void BB_LoginViewController::didEndDecelerating(ScrollView& scrollView) {
    // Tested before the page is updated, so currentPage is still the page of the previous stop.
    // Arriving on the third page finds 1 here and keeps the guide; the next forward swipe finds 2
    // and closes it.
    if (!scrollLeftOrRight && page && page->currentPage() == 2) scrollViewDisappear();
    double w = Screen::main().bounds().size.width;
    // Truncates, so an offset of 1.98 widths counts as page 1. The width check avoids a division
    // by zero.
    if (page && w > 0) page->setCurrentPage(static_cast<int>(scrollView.contentOffset().x / w));
}

// Fades the guide out and then removes it. The blocks hold their own copies of the pointers, which
// keeps both views alive until the animation ends. Without a guide the method does nothing.
void BB_LoginViewController::handleSingleTap() {
    auto s = scroller;
    auto p = page;
    if (!s) return;
    View::animate(0.8, [s] { s->setAlpha(0); }, [s, p](bool) {
        s->removeFromSuperview();
        if (p) p->removeFromSuperview();
    });
}

// Slides the guide out to the left by its own width, from x 0 to -375 on a screen that wide. The
// page dots do not move along; they disappear on completion.
void BB_LoginViewController::scrollViewDisappear() {
    auto s = scroller;
    auto p = page;
    if (!s) return;
    View::animate(0.4, [s] {
        auto f = s->frame();
        f.origin.x = -f.size.width;
        s->setFrame(f);
    }, [s, p](bool) {
        s->removeFromSuperview();
        if (p) p->removeFromSuperview();
    });
}
