#include "App/main/tour/SchoolRecordsTour.h"

#include "App/main/Tour.h"
#include "App/main/tour/TourSteps.h"

namespace {

constexpr const char* kTeacher = "13800000002";  // 王老师 of 小一班

// From the home screen: the menu's "考勤及园讯".
std::string openAttendance() { return tourOpenMenu() + "tap text=\"考勤及园讯\"\nwait 2\n"; }
// From a root screen of the menu: back to the home screen.
std::string backHome() { return tourOpenMenu() + "tap text=\"首页\"\nwait 2\n"; }
// The back button of a pushed screen. Rows are tapped by position: their names also stand in
// the side menu beneath the screen.
std::string back() { return "tap at=20,42\nwait 1\n"; }

}  // namespace

std::string schoolRecordsTour() {
    return "# Attendance and the address book as a parent.\n" + openAttendance() +
           "screenshot tour-school-01-own-attendance.png\n"
           "tap text=\"全勤宝宝\"\nwait 1\n"
           "screenshot tour-school-02-full-attendance.png\n"
           "tap text=\"园讯\"\nwait 2\n"
           "screenshot tour-school-03-parent-address-book.png\n" +
           backHome() + "# The same as a teacher: the class rows, a class's month and a child's calendar.\n" +
           tourSwitchTo(kTeacher, kTourPassword) + openAttendance() +
           "screenshot tour-school-04-class-attendance.png\n"
           "tap at=51,212\nwait 2\n"  // the row of 小一班
           "screenshot tour-school-05-class-month.png\n"
           "tap at=55,235\nwait 2\n"  // the row of 刘欣怡
           "screenshot tour-school-06-child-attendance.png\n"
           "tap at=90,127\nwait 2\n"  // the month before
           "screenshot tour-school-07-child-attendance-month-before.png\n" +
           back() + back() +
           "tap text=\"园讯\"\nwait 2\n"
           "tap at=100,89\nwait 1\n"  // the header of 小一班, the teacher's class
           "screenshot tour-school-08-staff-address-book.png\n" +
           backHome() + tourSwitchTo(kTourUser, kTourPassword);
}
