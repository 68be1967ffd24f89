#include "App/Login/BB_LoginViewController.h"

#include <cmath>

#include "App/Backend/BackendRequest.h"
#include "App/Backend/parameter_Dict.h"
#include "App/Login/LoginHooks.h"
#include "App/Login/fuwuyinsiViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ScreenCallSite.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

Color hex(std::string_view text) { return CustomUI::hexStringToColor(text); }

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// Answer values as text ("%@"): texts unchanged, numbers in decimal.
std::string text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
    if (value.is_number_float()) return value.dump();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    return {};
}

std::string field(const Json& record, const char* key) {
    return record.is_object() && record.contains(key) ? text(record[key]) : std::string();
}

std::string withoutSpaces(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// The last horizontal offset the guide saw, shared by every login screen of the process.
float gLastGuideOffset = 0;

std::shared_ptr<ScreenCallSite> siteFor(BB_LoginViewController& screen) {
    return std::make_shared<ScreenCallSite>(screen.sharedController(), screen);
}

}  // namespace

BB_LoginViewController::BB_LoginViewController() { nibName = kNibName; }
BB_LoginViewController::~BB_LoginViewController() = default;

std::shared_ptr<BB_LoginViewController> BB_LoginViewController::self() {
    return std::static_pointer_cast<BB_LoginViewController>(sharedController());
}

void BB_LoginViewController::registerScenes() {
    auto& registry = NibRegistry::shared();
    registry.registerControllerNib(kNibName, [](ViewController&) {
        auto view = std::make_shared<View>(Screen::main().bounds());
        view->setBackgroundColor(Color::white());
        return view;
    });
    registry.registerScene(kNibName, kNibName, [] { return std::make_shared<BB_LoginViewController>(); });
    LokavoView::registerNib();
}

bool BB_LoginViewController::isCompactLayout() {
    auto mode = Screen::main().currentModeSize();
    return (mode.width == 640 && mode.height == 960) || defaults()->stringForKey("isiPad").value_or("") == "1";
}

void BB_LoginViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(hex("#f4f4f4"));
    backgruandIV = std::make_shared<ImageView>(root->bounds());
    backgruandIV->setBackgroundColor(Color::clear());
    backgruandIV->setUserInteractionEnabled(true);
    root->addSubview(backgruandIV);

    double w = root->bounds().size.width;
    auto picture = std::make_shared<ImageView>(Image::named("pic2"));
    picture->setFrame({(w - 100) / 2, 50, 100, 100});
    picture->layer().cornerRadius = 50;
    picture->setClipsToBounds(true);
    backgruandIV->addSubview(picture);

    SetUI1();
    SetUI2();

    un_TF->setText(defaults()->stringForKey("user_id").value_or(""));
    if (auto password = defaults()->stringForKey("password")) up_TF->setText(*password);

    std::weak_ptr<BB_LoginViewController> weak = self();
    observerToken_ = NotificationCenter::defaultCenter().addObserverForName(
        kLoginOrLogout, {}, nullptr, [weak](const Notification& n) {
            if (auto s = weak.lock()) s->onLoginOrLogout(n.info());
        });

    if (defaults()->stringForKey("shouciappisfirst").value_or("") != "1") {
        defaults()->setString("1", "shouciappisfirst");
        defaults()->synchronize();
        jieshao();
    }

    zhedangview = std::make_shared<View>(root->bounds());
    zhedangview->setBackgroundColor(Color::black());
    zhedangview->setAlpha(0.2);
}

void BB_LoginViewController::SetUI1() {
    double w = view()->bounds().size.width;
    auto makeField = [&](double y, const char* placeholder, int tag) {
        auto f = CustomUI::getUITextFeild();
        f->setFrame({0, y, w, 44});
        f->placeholder = placeholder;
        f->placeholderColor = hex("#e6e5e5");
        f->leftView = std::make_shared<View>(Rect{0, 0, 50, 44});
        f->leftViewMode = TextFieldViewMode::always;
        f->textColor = Color::black();
        f->font = Font::systemFont(17);
        f->setTag(tag);
        f->delegate = std::static_pointer_cast<TextFieldDelegate>(self());
        backgruandIV->addSubview(f);
        return f;
    };
    un_TF = makeField(180, "用户名(手机号)", 101);
    un_TF->keyboardType = KeyboardType::phonePad;
    up_TF = makeField(180 + 44 + 1, "密码(6-16位字母或数字)", 102);
    up_TF->secureTextEntry = true;
    auto line = [&](double x, double y) {
        auto v = std::make_shared<View>(Rect{x, y, w - x, 1});
        v->setBackgroundColor(hex("#e6e6e6"));
        backgruandIV->addSubview(v);
    };
    line(0, 179);
    line(20, 224);
    line(0, 269);
}

void BB_LoginViewController::SetUI2() {
    auto root = view();
    double w = root->bounds().size.width;
    double h = root->bounds().size.height;
    auto me = self();

    auto login = std::make_shared<Button>(Rect{20, 280, w - 40, 40});
    login->setBackgroundColor(hex(kThemeGreen));
    login->setTitle("登录");
    login->setTitleColor(Color::white());
    login->titleLabel()->setFont(Font::named("Helvetica", 19));
    login->addTarget(me, &BB_LoginViewController::loginBtnClick, ControlEvent::touchUpInside);
    backgruandIV->addSubview(login);

    auto service = std::make_shared<Button>(Rect{20, 330, w - 40, 40});
    service->setBackgroundColor(Color::clear());
    service->layer().borderWidth = 1;
    service->layer().borderColor = hex(kThemeGreen);
    service->setTitle("联系禾萌");
    service->setTitleColor(hex(kThemeGreen));
    service->titleLabel()->setFont(Font::named("Helvetica", 18));
    service->addTarget(me, &BB_LoginViewController::serviceBtnClick, ControlEvent::touchUpInside);
    backgruandIV->addSubview(service);

    auto guest = std::make_shared<Button>(Rect{w - 120, h - 50, 70, 40});
    guest->setTitle("先去逛逛");
    guest->setTitleColor(hex("#ff8505"));
    guest->titleLabel()->setFont(Font::named("Helvetica", 17));
    guest->addTarget(me, &BB_LoginViewController::xiangguangguangBtnClick, ControlEvent::touchUpInside);
    backgruandIV->addSubview(guest);
    auto small = std::make_shared<ImageView>(Image::named("lr-denglu-03.12_27"));
    small->setFrame({w - 50, h - 42, 20, 20});
    backgruandIV->addSubview(small);

    // The links and the footer sit under the service button so they stay on screen.
    double linksY = 380;
    auto link = [&](double x, const char* title, void (BB_LoginViewController::*action)()) {
        auto b = std::make_shared<Button>(Rect{x, linksY, 50, 15});
        b->setTitle(title);
        b->setTitleColor(hex("#bbbaba"));
        b->titleLabel()->setFont(Font::systemFont(12));
        b->titleLabel()->setUnderline(UnderlineStyle::single);
        b->addTarget(me, action, ControlEvent::touchUpInside);
        backgruandIV->addSubview(b);
        return b;
    };
    double x0 = (w - 112) / 2;
    link(x0, "隐私政策", &BB_LoginViewController::yinsiBtnClick);
    auto he = makeLabel({x0 + 50, linksY + 2, 12, 10}, "和", 12, hex("#bbbaba"));
    he->setTextAlignment(TextAlignment::center);
    backgruandIV->addSubview(he);
    link(x0 + 62, "服务条款", &BB_LoginViewController::fuwuBtnClick);
    auto footer = makeLabel({0, linksY + 25, w, 15}, "禾萌 家园共育", 12, hex("#bbbaba"));
    footer->setTextAlignment(TextAlignment::center);
    backgruandIV->addSubview(footer);
}

void BB_LoginViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    if (defaults()->stringForKey("isanquan").value_or("") != "1") {
        defaults()->setString("1", "isanquan");
        defaults()->synchronize();
        if (auto& show = LoginHooks::shared().showWelcomeView) show();
    }
}

void BB_LoginViewController::loginBtnClick() {
    view()->endEditing(true);
    if (withoutSpaces(un_TF->text()).empty() || withoutSpaces(up_TF->text()).empty()) {
        showLogoToastBar("请输入完整的用户名密码");
        return;
    }
    showHudInView(view(), std::nullopt);
    auto request = parameter_Dict::prepareLoginRequest(un_TF->text(), up_TF->text());
    backend::BackendCall call;
    call.action = "getLogin";
    call.parameters = Json{{"un", un_TF->text()}, {"up", up_TF->text()}};
    call.showHud = false;
    std::weak_ptr<BB_LoginViewController> weak = self();
    call.onAnswer = [weak, request](const backend::BackendAnswer& answer) {
        if (auto s = weak.lock()) s->handleLoginAnswer(request, answer.result);
    };
    call.onFailure = [weak] {
        NotificationCenter::defaultCenter().post(kLoginOrLogout, {}, Json{{"LoginOK", "NO"}});
        if (auto s = weak.lock()) s->hideHud();
        showLogoToastBar("获取用户信息错误");
    };
    backend::BackendRequest::send(siteFor(*this), std::move(call));
}

void BB_LoginViewController::handleLoginAnswer(const Json& request, const Json& result) {
    if (!result.is_array() || result.empty()) {
        NotificationCenter::defaultCenter().post(kLoginOrLogout, {}, Json{{"LoginOK", "NO"}});
        return;
    }
    const Json& a = result[0];
    auto role = field(a, "power");
    auto d = defaults();
    auto storeChildFields = [&] {
        d->setString(field(a, "logo"), "student_logo");
        d->setString(field(a, "student_name"), "student_name");
        d->setString(field(a, "student_sex"), "student_sex");
        d->setString(field(a, "student_birthday"), "student_birthday");
    };
    if (role == "0" || role == "1" || role == "2") {
        parameter_Dict::storeLogin(request, field(a, "school_id"), field(a, "class_id"), role);
        d->setString(role == "2" ? std::string() : field(a, "class_name"), "class_name");
        d->setString(field(a, "school_name"), "school_name");
        d->setString(field(a, "password"), "password");
        d->setString(field(a, "user_id"), "user_id");
        d->setString(field(a, "school_id"), "school_id");
        d->setString(field(a, "class_id"), "class_id");
        d->setString(role, "power");
        storeChildFields();
        d->synchronize();
        denglukuorui();
    } else if (role == "3") {
        parameter_Dict::storeBranchAccountLogin(request);
        getsuoyoufenyuan();
        d->setString("", "class_name");
        d->setString(field(a, "password"), "password");
        d->setString(field(a, "user_id"), "user_id");
        d->setString(field(a, "class_id"), "class_id");
        d->setString("2", "power");
        storeChildFields();
        d->synchronize();
    } else {
        // A role the app does not know: nothing is stored; the form comes back.
        hideHud();
        showLogoToastBar("用户名或密码错误");
    }
}

void BB_LoginViewController::getsuoyoufenyuan() {
    backend::BackendCall call;
    call.action = "getSchoolIds";
    call.showHud = false;
    call.failure = backend::FailureForm::toast;
    call.failureText = "获取用户信息错误";
    std::weak_ptr<BB_LoginViewController> weak = self();
    call.onAnswer = [weak](const backend::BackendAnswer& answer) {
        auto s = weak.lock();
        if (!s) return;
        s->hideHud();
        if (answer.result.is_array() && !answer.result.empty()) {
            defaults()->setObject(answer.result, "kexuanfenyuan");
            defaults()->synchronize();
            auto panel = LokavoView::initWithTitle("请选择幼儿园", std::static_pointer_cast<LokavoViewDelegate>(s));
            if (!panel) return;
            s->view()->addSubview(s->zhedangview);
            panel->showInView(s->view());
        } else {
            showLogoToastBar("暂无分园可选择");
        }
    };
    backend::BackendRequest::send(siteFor(*this), std::move(call));
}

void BB_LoginViewController::clickedButtonAtIndex(LokavoView& panel, int buttonIndex) {
    if (buttonIndex == 1) {
        const auto& place = panel.place();
        defaults()->setString(place.state, "school_name");
        defaults()->setString(place.city, "school_id");
        defaults()->synchronize();
        parameter_Dict::storeBranchPick(place.city);
        showHudInView(view(), std::nullopt);
        denglukuorui();
    }
    zhedangview->removeFromSuperview();
}

void BB_LoginViewController::denglukuorui() {
    auto userId = defaults()->stringForKey("user_id").value_or("");
    std::weak_ptr<BB_LoginViewController> weak = self();
    auto done = [weak](bool ok) {
        auto s = weak.lock();
        if (!s) return;
        s->hideHud();
        s->userInfo = Json{{"LoginOK", ok ? "YES" : "NO"}};
        if (!ok) showLogoToastBar("获取用户信息错误");
        NotificationCenter::defaultCenter().post(kLoginOrLogout, {}, s->userInfo);
    };
    auto& login = LoginHooks::shared().chatLogin;
    if (!login) {
        done(false);
        return;
    }
    // The chat password is the backend user id; it is never logged.
    login("velto_" + userId, userId, done);
}

void BB_LoginViewController::onLoginOrLogout(const Json& info) {
    auto ok = info.is_object() ? info.value("LoginOK", std::string()) : std::string();
    if (ok == "YES") {
        getTongXunLu();
        auto finished = [] {
            NotificationCenter::defaultCenter().post("dengluchenggong");
            NotificationCenter::defaultCenter().post("zuocelanchuxian");
        };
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

void BB_LoginViewController::getTongXunLu() {
    defaults()->removeObjectForKey("ClassStongxunlu");
    defaults()->removeObjectForKey("ClassTtongxunlu");
    defaults()->synchronize();
    backend::BackendCall call;
    call.action = "getMailList";
    call.showHud = false;
    call.onAnswer = [](const backend::BackendAnswer& answer) {
        if (!answer.result.is_array() || answer.result.empty() || !answer.result[0].is_object()) return;
        const auto& books = answer.result[0];
        if (books.contains("student")) defaults()->setObject(books["student"], "ClassStongxunlu");
        if (books.contains("teacher")) defaults()->setObject(books["teacher"], "ClassTtongxunlu");
        defaults()->synchronize();
    };
    backend::BackendRequest::send(siteFor(*this), std::move(call));
}

void BB_LoginViewController::serviceBtnClick() {
    auto tel = defaults()->stringForKey("serviceTel");
    if (!tel || tel->empty()) return;
    auto number = dialableNumber(*tel);
    if (number.empty()) return;
    Application::shared().openURL("telprompt:" + number);
}

void BB_LoginViewController::xiangguangguangBtnClick() {
    auto& make = LoginHooks::shared().makeGuestCameraList;
    if (!make) return;
    auto guest = make();
    if (auto nav = navigationController(); guest && nav) nav->pushViewController(guest, true);
}

void BB_LoginViewController::yinsiBtnClick() {
    presentViewController(NavigationController::withRoot(std::make_shared<fuwuyinsiViewController>()), true);
}

void BB_LoginViewController::fuwuBtnClick() { yinsiBtnClick(); }

void BB_LoginViewController::touchesBegan(const TouchSet& touches, const Event* event) {
    un_TF->resignFirstResponder();
    up_TF->resignFirstResponder();
    ViewController::touchesBegan(touches, event);
}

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
        auto name = "welcome" + std::to_string(i + (compact ? 4 : 1));
        auto picture = std::make_shared<ImageView>(Image::named(name));
        picture->setFrame({i * w, 0, w, h});
        picture->setContentMode(ContentMode::scaleToFill);
        scroller->addSubview(picture);
        if (i == 2) {
            picture->setUserInteractionEnabled(true);
            auto tap = std::make_shared<TapGestureRecognizer>();
            tap->numberOfTapsRequired = 1;
            std::weak_ptr<BB_LoginViewController> weak = self();
            tap->addTarget([weak](GestureRecognizer&) {
                if (auto s = weak.lock()) s->handleSingleTap();
            });
            picture->addGestureRecognizer(tap);
            auto enter = std::make_shared<Label>(Rect{(w - 80) / 2, h - 60 - 30, 80, 30});
            enter->setBackgroundColor(Color::fromRGB255(0, 186, 230));
            enter->setText("进入禾萌");
            enter->setTextColor(Color::white());
            enter->setTextAlignment(TextAlignment::center);
            enter->setFont(Font::systemFont(14));
            enter->layer().cornerRadius = 15;
            enter->setClipsToBounds(true);
            picture->addSubview(enter);
        }
    }
    page = std::make_shared<PageControl>();
    page->setNumberOfPages(3);
    page->setFrame({(root->bounds().size.width - 100) / 2, root->bounds().size.height - 60, 100, 40});
    root->addSubview(page);
}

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
    if (!scrollLeftOrRight && page && page->currentPage() == 2) scrollViewDisappear();
    double w = Screen::main().bounds().size.width;
    if (page && w > 0) page->setCurrentPage(static_cast<int>(scrollView.contentOffset().x / w));
}

void BB_LoginViewController::handleSingleTap() {
    auto s = scroller;
    auto p = page;
    if (!s) return;
    View::animate(0.8, [s] { s->setAlpha(0); }, [s, p](bool) {
        s->removeFromSuperview();
        if (p) p->removeFromSuperview();
    });
}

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
