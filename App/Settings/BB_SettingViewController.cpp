/*
 * Builds the settings page from full-width buttons and sends taps on them to other pages or to the
 * dialler. viewDidLoad lays out the rows first and then fills in the service number, whose label
 * is created during the layout. The number comes from the user defaults both for display and for
 * dialling.
 */
#include "App/Settings/BB_SettingViewController.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/Settings/OpinionAndFeedbackViewController.h"
#include "App/Settings/ludraViewController.h"
#include "App/Settings/updatepassworkViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {

// Also the step between rows, with 1 point added as the gap.
constexpr double kRowHeight = 44;

// A white row of the page: its caption on the left, a chevron when it leads somewhere.
std::shared_ptr<Button> addRow(View& parent, double y, const char* caption, bool leadsOn) {
    const double w = Screen::main().bounds().size.width;
    auto row = addButton(parent, {.frame = {0, y, w, kRowHeight}, .title = caption, .titleColor = "#333333",
                                  .fontSize = 15, .background = "#ffffff"});
    row->contentHorizontalAlignment = ContentHorizontalAlignment::left;
    row->contentEdgeInsets = {0, 15, 0, 0};
    // The chevron is a label inside the button, 30 points from its right edge, so it moves with
    // the row.
    if (leadsOn) addLabel(*row, {.frame = {w - 30, 0, 20, kRowHeight}, .text = "›", .fontSize = 22, .color = "#c8c8c8"});
    return row;
}

}  // namespace

void BB_SettingViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // These settings belong to the navigation controller, not to this page, so they stay in force
    // for the other pages on its stack.
    if (auto nav = navigationController()) {
        nav->interactivePopGestureEnabled = true;
        nav->setNavigationBarHidden(false);
    }
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    styleThemeTitleBar(*this);
    automaticallyAdjustsScrollViewInsets = false;
    setTitle("设置");
    // Must come before the lines that use dianhuaLbl, which is null until the rows exist. A
    // missing number shows as an empty text.
    layOut();
    dianhuaLbl->setText(UserDefaults::standard()->stringForKey(userDefault::serviceTel).value_or(""));
    dianhuaLbl->setTextColor(CustomUI::hexStringToColor("#f99e67"));
    // Kept in the user defaults, so the flag outlives this page.
    UserDefaults::standard()->setBool(true, userDefault::relode);
}

// Two groups of rows and the service number alone at the bottom.
void BB_SettingViewController::layOut() {
    auto& root = *view();
    const double w = Screen::main().bounds().size.width;
    guanyuludra = addRow(root, 84, "关于禾萌", true);
    banbengengxin = addRow(root, 84 + kRowHeight + 1, "版本更新", false);
    yijianfankui = addRow(root, 194, "意见与反馈", true);
    xiugaimimaButton = addRow(root, 194 + kRowHeight + 1, "修改密码", true);
    kefudianhua = addRow(root, 304, "客服电话", false);
    // Starting at 100 with width w - 115, the number ends 15 points from the right edge, matching
    // the caption's 15 on the left.
    dianhuaLbl = addLabel(*kefudianhua, {.frame = {100, 0, w - 115, kRowHeight}, .fontSize = 15,
                                         .alignment = TextAlignment::right});
    onTap(*guanyuludra, &BB_SettingViewController::ludra);
    onTap(*yijianfankui, &BB_SettingViewController::yijian);
    onTap(*xiugaimimaButton, &BB_SettingViewController::xiugaimima);
    onTap(*kefudianhua, &BB_SettingViewController::kefu);
}

void BB_SettingViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    log::logger("settings")->info("Center did appear");
}

void BB_SettingViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    log::logger("settings")->info("Center did disappear");
}

// Pushed directly, with the usual back button, unlike the two pages below; outside a navigation
// controller the tap does nothing.
void BB_SettingViewController::ludra() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<ludraViewController>(services()), true);
}

void BB_SettingViewController::yijian() {
    pushWithBareBackButton(*this, std::make_shared<OpinionAndFeedbackViewController>(services()));
}

void BB_SettingViewController::xiugaimima() {
    pushWithBareBackButton(*this, std::make_shared<updatepassworkViewController>(services()));
}

// Reads the number afresh instead of taking it from the label, so a number stored after the page
// loaded is the one offered, though the label still shows the older one.
void BB_SettingViewController::kefu() {
    offerToDial(UserDefaults::standard()->stringForKey(userDefault::serviceTel).value_or(""));
}
