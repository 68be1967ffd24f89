#include "App/Profile/gerenxinxiViewController.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NibRegistry.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"

using namespace platform;

namespace {

constexpr const char* kLoginScreen = "BB_LoginViewController";
constexpr const char* kLogoutColor = "#f99e67";
constexpr double kRowHeight = 44;

std::string stored(std::string_view key) { return UserDefaults::standard()->stringForKey(key).value_or(""); }

}  // namespace

void gerenxinxiViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->interactivePopGestureEnabled = true;
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    styleThemeTitleBar(*this);
    automaticallyAdjustsScrollViewInsets = false;
    setTitle("个人信息");
    layOut();

    backlogoIV->layer().cornerRadius = 35;
    backlogoIV->layer().borderWidth = 1;
    backlogoIV->layer().borderColor = Color::white();
    logoIV->setClipsToBounds(true);
    logoIV->layer().cornerRadius = 30;
    logoIV->layer().borderWidth = 2;
    logoIV->layer().borderColor = Color::white();
    logoIV->setBackgroundImageURL(stored(userDefault::student_logo), ControlState::normal, Image::named("morentouxiang"));

    namelbl->setText(stored(userDefault::student_name));
    zhanghaoLbl->setText(stored(userDefault::user_id));
    shengriLbl->setText(stored(userDefault::student_birthday));
    xuexiaolbl->setText(stored(userDefault::school_name));
    banjiLbl->setText(stored(userDefault::class_name));

    tuichuButton->setClipsToBounds(true);
    tuichuButton->layer().cornerRadius = 8;
    tuichuButton->setBackgroundColor(CustomUI::hexStringToColor(kLogoutColor));
    onTap(*tuichuButton, &gerenxinxiViewController::tuichu);

    UserDefaults::standard()->setBool(true, userDefault::relode);
}

// The screen's layout: the avatar on a green band with the child's name below it, then one row
// each for the birthday, the account, the school and the class, then the logout button.
void gerenxinxiViewController::layOut() {
    auto root = view();
    const double w = Screen::main().bounds().size.width;
    auto band = std::make_shared<View>(Rect{0, 64, w, 150});
    band->setBackgroundColor(CustomUI::hexStringToColor(kThemeGreen));
    root->addSubview(band);
    backlogoIV = addImage(*root, {.frame = {w / 2 - 35, 79, 70, 70}});
    logoIV = addButton(*root, {.frame = {w / 2 - 30, 84, 60, 60}});
    namelbl = addLabel(*root, {.frame = {0, 164, w, 30}, .fontSize = 18, .color = "#ffffff",
                               .alignment = TextAlignment::center});

    const char* const captions[] = {"生日", "账号", "学校", "班级"};
    std::shared_ptr<Label>* const values[] = {&shengriLbl, &zhanghaoLbl, &xuexiaolbl, &banjiLbl};
    double y = 224;
    for (std::size_t i = 0; i < std::size(captions); ++i, y += kRowHeight) {
        auto row = std::make_shared<View>(Rect{0, y, w, kRowHeight});
        row->setBackgroundColor(Color::white());
        root->addSubview(row);
        addLabel(*row, {.frame = {15, 0, 60, kRowHeight}, .text = captions[i], .fontSize = 15, .color = "#333333"});
        *values[i] = addLabel(*row, {.frame = {80, 0, w - 95, kRowHeight}, .fontSize = 15, .color = kThemeGreen,
                                     .alignment = TextAlignment::right});
        if (i + 1 < std::size(captions)) addLine(*row, {.frame = {15, kRowHeight - 1, w - 15, 1}, .color = "#e6e6e6"});
    }
    tuichuButton = addButton(*root, {.frame = {20, y + 30, w - 40, 44}, .title = kLogoutTitle, .titleColor = "#ffffff",
                                     .fontSize = 17});
}

void gerenxinxiViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void gerenxinxiViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (auto leftover = view()->viewWithTag(100)) leftover->removeFromSuperview();
}

void gerenxinxiViewController::tuichu() {
    if (auto& chat = services()->chat; chat && chat->logoff()) log::logger("profile")->info("退出成功");
    auto tellDelegate = [delegate = delegate] {
        if (auto menu = delegate.lock()) menu->tuichu();
    };
    auto login = NibRegistry::shared().instantiateViewController(kLoginScreen, kLoginScreen);
    if (!login) return tellDelegate();
    presentViewController(NavigationController::withRoot(login), true, std::move(tellDelegate));
}
