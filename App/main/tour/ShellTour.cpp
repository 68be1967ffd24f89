/*
 * Composes the script that walks through the app's menu, settings and side screens for three
 * accounts. Small functions each return the commands for one area, and the last function strings
 * them together, switching accounts in between. Each piece starts from the home screen and returns
 * to it, which lets the pieces be joined freely. The password is the one thing changed on the way,
 * and it is changed back before the later logins use it.
 */
#include "App/main/tour/ShellTour.h"

#include <vector>

#include "App/main/Tour.h"
#include "App/main/tour/TourSteps.h"

namespace {

constexpr const char* kTeacher = "13800000002";
constexpr const char* kHead = "13800000001";
// Holds between the two password changes in settings(); the login between them uses it.
constexpr const char* kOtherPassword = "654321";

// The camera list has no navigation bar: the menu opens with a rightward swipe over it.
constexpr const char* kCameraRow = "ruvu";

// Takes the row whose screen is showing now, not the one to be opened next. The comparison is by
// content, because `row` is a std::string.
std::string openMenuFrom(const std::string& row) {
    if (row == kCameraRow) return "drag from=85,300 to=235,300 seconds=0.15\nwait 1\n";
    return tourOpenMenu();
}

std::string shot(const std::string& name) { return "screenshot tour-shell-" + name + ".png\n"; }

// Every menu row once, from the home screen back to it, a screenshot each.
std::string menuRows(const std::string& role) {
    // The order counts: the camera list comes first, so the swipe is needed once, for the second
    // row, and "首页" comes last, so the walk ends on the home screen.
    const std::vector<std::string> rows = {kCameraRow, "信息岛", "照片墙", "校园一角", "童言趣语", "考勤及园讯", "首页"};
    // The menu is opened here once so that it can be pictured before a row is picked.
    std::string script = "# " + role + ": every row of the menu.\n" + tourOpenMenu() + shot(role + "-menu");
    std::string shown = "首页";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // For the first row the menu is still open from above; opening it again would tap the
        // wrong thing.
        if (i > 0) script += openMenuFrom(shown);
        // The pictures are numbered from 2: index 0 gives "row2" and the seventh row gives "row8".
        script += "tap text=\"" + rows[i] + "\"\nwait 1\n" + shot(role + "-row" + std::to_string(i + 2));
        shown = rows[i];
    }
    return script;
}

// The tabs are switched within one screen, so the menu is opened just twice: to come in and to
// leave.
std::string campusCorner() {
    return "# The campus corner's tabs.\n" + tourOpenMenu() + "tap text=\"校园一角\"\nwait 1\n" + shot("campus-chat") +
           "tap text=\"换换吧\"\nwait 0.5\n" + shot("campus-swap") + "tap text=\"育儿吧\"\nwait 0.5\n" +
           shot("campus-forum") + tourOpenMenu() + "tap text=\"首页\"\nwait 1\n";
}

// The avatar sheet is opened and cancelled, so the picture stays as it was. After the back tap
// "首页" is tapped directly, as the menu is expected to be still open beneath the screen.
std::string profile() {
    return "# The personal information screen and its avatar sheet.\n" + tourOpenMenu() +
           "tap label=menuHeader\nwait 1\n" + shot("profile") + "tap at=160,114\nwait 0.5\n" + shot("avatar-sheet") +
           "tap text=\"取消\"\nwait 0.5\ntap at=22,42\nwait 1\ntap text=\"首页\"\nwait 1\n";
}

// From the settings page: the password from `from` to `to`, back on the settings page.
std::string changePassword(const std::string& from, const std::string& to, const std::string& name) {
    // Fills three fields 45 points apart, at 106, 151 and 196: the old password, then the new one
    // twice. The success text must appear before the second picture is taken.
    return "tap text=\"修改密码\"\nwait 1\ntap at=160,106\ntype \"" + from + "\"\ntap at=160,151\ntype \"" + to +
           "\"\ntap at=160,196\ntype \"" + to + "\"\n" + shot(name) +
           "tap text=\"确定\"\nwait-text \"新密码已生效\"\n" + shot(name + "-done") + "wait 1\n";
}

// The site is opened from the about page, so two back taps lead to the settings again. Logging in
// with the changed password shows that it took effect, and the second changePassword call restores
// the first one, which the other logins of the tour rely on.
std::string settings() {
    return "# The settings: about, the maker's site, feedback, the password.\n" + tourOpenMenu() +
           "tap text=\"设置\"\nwait 1\n" + shot("settings") + "tap text=\"关于禾萌\"\nwait 1\n" + shot("about") +
           "tap text=\"禾萌官网\"\nwait 2\n" + shot("site") + "tap at=22,42\nwait 1\ntap at=22,42\nwait 1\n" +
           "tap text=\"意见与反馈\"\nwait 1\n" + shot("feedback") +
           "tap at=160,150\ntype \"希望多发一些孩子在园的照片。\"\n" + shot("feedback-typed") +
           "tap text=\"提交\"\nwait-text \"提交成功\"\n" + shot("feedback-sent") + "wait 2\n" +
           changePassword(kTourPassword, kOtherPassword, "password") +
           // The new password holds from the next login on: log in with it and change it back.
           "tap at=22,42\nwait 1\ntap text=\"首页\"\nwait 1\n" + tourSwitchTo(kTourUser, kOtherPassword) +
           tourOpenMenu() + "tap text=\"设置\"\nwait 1\n" + changePassword(kOtherPassword, kTourPassword, "password-back") +
           "tap at=22,42\nwait 1\ntap text=\"首页\"\nwait 1\n";
}

// Leaves like profile(): one back tap, then "首页" in the menu that is still open.
std::string help() {
    return "# Help, from the menu's footer.\n" + tourOpenMenu() + "tap text=\"帮助\"\nwait 2\n" + shot("help") +
           "tap at=22,42\nwait 1\ntap text=\"首页\"\nwait 1\n";
}

}  // namespace

// The parent's areas run first, on the account already logged in. Each menuRows call ends at home,
// where the next switch has to begin, and the last login brings the tour parent back.
std::string shellTour() {
    return menuRows("parent") + campusCorner() + profile() + settings() + help() +
           "# The teacher and the head.\n" + tourSwitchTo(kTeacher, kTourPassword) + shot("teacher-home") +
           menuRows("teacher") + tourSwitchTo(kHead, kTourPassword) + shot("head-home") + menuRows("head") +
           "# Back as the tour parent.\n" + tourSwitchTo(kTourUser, kTourPassword) + shot("parent-again");
}
