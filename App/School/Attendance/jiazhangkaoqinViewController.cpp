/*
 * Shows one child's attendance on a calendar page that builds its own requests and displays the
 * answers, while this screen supplies the child's id and sends them.
 */
#include "App/School/Attendance/jiazhangkaoqinViewController.h"

#include "App/UIHelpers/CustomUI.h"
#include "Platform/UI/Screen.h"

using namespace platform;

void jiazhangkaoqinViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    // The name and id must be set before the view loads; an empty name leaves the title as it was.
    if (!baobeiname.empty()) setTitle(baobeiname);
    const double width = Screen::main().bounds().size.width;
    // The page keeps getData as its callback, so its later loads also come through here.
    page_ = AttendanceCalendarPage::build(*view(),
                                          {.calendar = {8, 110, width - 16, 320},
                                           .roundedWhiteCalendar = true,
                                           .buttonsY = 110,
                                           .countY = 395,
                                           .legend = {150, 445},
                                           .legendGap = 10,
                                           .recordType = "3"},
                                          bind(&jiazhangkaoqinViewController::getData));
    // Comes after page_ is assigned, since getData reads it at once.
    getData();
}

void jiazhangkaoqinViewController::getData() {
    request(page_->monthCall(baobeiid, bind(&ViewControllerHUD::hideHud)), &jiazhangkaoqinViewController::showAttendance);
}

void jiazhangkaoqinViewController::showAttendance(const backend::BackendAnswer& answer) {
    hideHud();
    page_->showAnswer(answer.body);
}
