/*
 * Sets up two tabs, attendance first and an address book chosen by role second, and writes its own
 * captions over the bottom of the screen. The tab items carry tags 1 and 2 and the captions 2001
 * and 2002, so a selection finds its caption by adding 2000. The controller is its own delegate,
 * and each selection passes through it to recolour both captions.
 */
#include "App/School/Attendance/KaoqinYuanxunViewController.h"

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/AddressBook/TongxunluViewController.h"
#include "App/School/Attendance/LaoshicheckAndNoticeViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/Screen.h"

using namespace platform;

void KaoqinYuanxunViewController::viewDidLoad() {
    TabBarController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    styleThemeTitleBar(*this);
    installMenuToggle();
    setTitle("考勤及园讯");
    setBar();
    ww();
    // Assigned after the tabs and captions are in place, so the selection handler has labels to
    // recolour.
    delegate = weakSelf();
}

void KaoqinYuanxunViewController::setBar() {
    // A missing setting becomes an empty string, which is not "0", so it gets the staff address
    // book.
    const bool parent = UserDefaults::standard()->stringForKey(userDefault::power).value_or("") == "0";
    auto attendance = std::make_shared<LaoshicheckAndNoticeViewController>(services());
    std::shared_ptr<ViewController> book;
    if (parent) book = std::make_shared<TongxunluViewController>(services());
    else book = std::make_shared<TongxunlubanjiliebiaoViewController>(services());
    attendance->tabBarItem().tag = 1;
    book->tabBarItem().tag = 2;
    setViewControllers({attendance, book});
}

void KaoqinYuanxunViewController::ww() {
    const double height = Screen::main().bounds().size.height;
    // Starts green because the attendance tab is first in the list; the other caption starts grey.
    addLabel(*view(), {.frame = {0, height - 38, 140, 30}, .text = "考勤", .fontSize = 16, .color = kThemeGreen,
                       .alignment = TextAlignment::center, .tag = kAttendanceCaptionTag});
    addLine(*view(), {.frame = {160, height - 39, 1, 30}, .color = "#e6e6e6"});
    addLabel(*view(), {.frame = {180, height - 38, 140, 30}, .text = "园讯", .fontSize = 16, .color = "#999999",
                       .alignment = TextAlignment::center, .tag = kAddressBookCaptionTag});
}

void KaoqinYuanxunViewController::tabBarDidSelectItem(int tag) {
    for (int caption : {kAttendanceCaptionTag, kAddressBookCaptionTag}) {
        // For tag 1, caption 2001 matches 1 + 2000 and turns green while 2002 turns grey. A view
        // that is absent or not a label is skipped.
        auto label = std::dynamic_pointer_cast<Label>(view()->viewWithTag(caption));
        if (label) label->setTextColor(CustomUI::hexStringToColor(caption == tag + 2000 ? kThemeGreen : "#999999"));
    }
}

void KaoqinYuanxunViewController::didSelectViewController(TabBarController&, ViewController& controller) {
    tabBarDidSelectItem(controller.tabBarItem().tag);
}

