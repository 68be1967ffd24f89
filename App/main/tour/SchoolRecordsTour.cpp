#include "App/main/tour/SchoolRecordsTour.h"

#include "App/main/Tour.h"
#include "App/main/tour/TourSteps.h"

namespace {

constexpr const char* kTeacher = "13800000002";  // 王老师 of 小一班

// From the home screen: the menu's "考勤及园讯".
std::string openAttendance() { return tourOpenMenu() + "tap text=\"考勤及园讯\"\nwait 2\n"; }
// From the home screen: a tab of the menu's "信息岛".
std::string openInfoTab(const std::string& tab) {
    return tourOpenMenu() + "tap text=\"信息岛\"\nwait 2\ntap text=\"" + tab + "\"\nwait 2\n";
}
// From a root screen of the menu: back to the home screen.
std::string backHome() { return tourOpenMenu() + "tap text=\"首页\"\nwait 2\n"; }
// The back button of a pushed screen. Rows are tapped by position: their names also stand in
// the side menu beneath the screen.
std::string back() { return "tap at=20,42\nwait 1\n"; }

}  // namespace

std::string schoolRecordsTour() {
    return "# Attendance and the address book as a parent.\n" + openAttendance() +
           "screenshot tour-records-01-own-attendance.png\n"
           "tap text=\"全勤宝宝\"\nwait 1\n"
           "screenshot tour-records-02-full-attendance.png\n"
           "tap text=\"园讯\"\nwait 2\n"
           "screenshot tour-records-03-parent-address-book.png\n" +
           backHome() + "# The same as a teacher: the class rows, a class's month and a child's calendar.\n" +
           tourSwitchTo(kTeacher, kTourPassword) + openAttendance() +
           "screenshot tour-records-04-class-attendance.png\n"
           "tap at=51,212\nwait 2\n"  // the row of 小一班
           "screenshot tour-records-05-class-month.png\n"
           "tap at=55,235\nwait 2\n"  // the row of 刘欣怡
           "screenshot tour-records-06-child-attendance.png\n"
           "tap at=90,127\nwait 2\n"  // the month before
           "screenshot tour-records-07-child-attendance-month-before.png\n" +
           back() + back() +
           "tap text=\"园讯\"\nwait 2\n"
           "tap at=100,89\nwait 1\n"  // the header of 小一班, the teacher's class
           "screenshot tour-records-08-staff-address-book.png\n" +
           backHome() + "# The teacher rewrites Monday's plan.\n" + openInfoTab("课程表") +
           "screenshot tour-records-09-plan-week.png\n"
           "tap text=\"星期一\"\nwait 2\n"
           "clear label=\"content\"\ntype \"认识颜色：红、黄、蓝，找一找教室里的颜色。\"\n"
           "screenshot tour-records-10-plan-editor.png\n"
           "tap text=\"发布\"\nwait 3\n"
           "screenshot tour-records-11-plan-edited.png\n" +
           backHome() + "# The parent reads it, sends a birthday blessing and looks at the day's meals.\n" +
           tourSwitchTo(kTourUser, kTourPassword) + openInfoTab("课程表") +
           "screenshot tour-records-12-plan-as-parent.png\n"
           "tap text=\"月计划\"\nwait 1\n"
           "screenshot tour-records-13-plan-month.png\n"
           "tap text=\"生日榜\"\nwait 2\n"
           "drag from=160,480 to=160,180 seconds=0.6\nwait 1\n"  // up to the coming birthdays
           "screenshot tour-records-14-birthdays.png\n"
           "tap tag=3\nwait 2\n"  // the name of the first coming birthday
           "screenshot tour-records-15-birthday-detail.png\n"
           "tap text=\"送TA礼物\"\nwait 2\n"
           "screenshot tour-records-16-gifts.png\n"
           "tap text=\"小红帽\"\nwait 2\n"
           "screenshot tour-records-17-blessing.png\n"
           "tap text=\"发送\"\nwait 3\n"
           "screenshot tour-records-18-blessing-sent.png\n" +
           back() +
           "tap text=\"营养膳食\"\nwait 2\n"
           "screenshot tour-records-19-meals.png\n"
           "tap text=\"午餐\"\nwait 2\n"
           "screenshot tour-records-20-lunch.png\n" +
           backHome();
}
