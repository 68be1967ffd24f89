/*
 * Builds one long script that takes a chat group from creation to destruction, switching between
 * the teacher, who owns it, and a parent who is in it. Each section relies on the state the one
 * before it left: the member count shown in the detail falls from 3 to 2 to 1, and the group goes
 * by its second name once it is renamed. Taps go by visible text where the script can name some
 * and by fixed screen points elsewhere, so the point constants have to follow any change of
 * layout.
 */
#include "App/main/tour/ChatGroupsTour.h"

#include "App/main/tour/TourSteps.h"

namespace {

// Logs in with the same kTourPassword as the tour parent.
constexpr const char* kTeacher = "13800000002";
// Ends with its own pause, so two in a row leave two screens one after the other, as after the
// group settings: first back to the detail, then out of it.
constexpr const char* kBack = "tap at=22,42\nwait 1\n";
// A screen's content starts under the navigation bar, 64 points down.
constexpr const char* kNameField = "tap at=160,94\n";
// This switch and the next are tapped with no pause between them; the script waits half a second
// after both, before the screenshot.
constexpr const char* kGroupTypeSwitch = "tap at=135,239\n";
constexpr const char* kMemberSwitch = "tap at=135,294\n";
// The first tile's delete badge in the ban grid (the grid at (10, 84), the badge at (35, 3)).
constexpr const char* kFirstBadge = "tap at=60,102\n";
// The owner's push switch in the first settings row.
constexpr const char* kFirstRowSwitch = "tap at=284,89\n";

// From the home screen: a row of the side menu.
}  // namespace

TourPart chatGroupsTour() {
    // The detail counts the owner too: the teacher and two parents give "3 / 200". The ban takes
    // velto_13900000002 out, and lifting it does not bring the parent back, so the later visit
    // waits for "2 / 200" and, after the removal, for "1 / 200". The last section waits for the
    // class group's row first, so that the destroyed group's absence is judged on a loaded list
    // and not on one still empty.
    const std::string script =
        std::string("# The class teacher makes a group of two of the class's parents.\n") +
        tourSwitchTo(kTeacher, kTourPassword) +
        "open CreateGroupViewController\n"
        "wait 1\n" + kNameField +
        "type \"大一班家长群\"\n" + kGroupTypeSwitch + kMemberSwitch +
        "wait 0.5\n"
        "screenshot tour-groups-01-create.png\n"
        "tap text=\"添加成员\"\n"
        "wait-text \"velto_13900000001\" timeout=20\n"
        "wait 1\n"
        "tap text=\"velto_13900000001\"\n"
        "tap text=\"velto_13900000002\"\n"
        "wait 0.5\n"
        "screenshot tour-groups-02-pick.png\n"
        "tap text=\"确定(2)\"\n"
        "wait-text \"创建群组成功\" timeout=30\n"
        "wait 2.5\n"
        "# Its detail: the teacher owns it.\n"
        "open ChatGroupDetailViewController\n"
        "wait-text \"3 / 200\" timeout=30\n"
        "wait 1\n"
        "screenshot tour-groups-03-detail.png\n"
        "tap text=\"修改群名称\"\n"
        "wait 1\n"
        "clear text=\"大一班家长群\"\n"
        "type \"大一班家长会\"\n"
        "screenshot tour-groups-04-subject.png\n"
        "tap text=\"保存\"\n"
        "wait 1.5\n"
        "# A parent banned from the grid, then unbanned in the ban list.\n"
        "longpress text=\"velto_13900000002\"\n"
        "wait 0.5\n"
        "screenshot tour-groups-05-member-actions.png\n"
        "tap text=\"加入黑名单\"\n"
        "wait-gone \"velto_13900000002\" timeout=30\n"
        "wait 1\n"
        "screenshot tour-groups-06-banned.png\n"
        "tap text=\"群组黑名单\"\n"
        "wait-text \"velto_13900000002\" timeout=30\n"
        "wait 1\n"
        "longpress text=\"velto_13900000002\"\n"
        "wait 0.5\n"
        "screenshot tour-groups-07-bans-editing.png\n" +
        kFirstBadge +
        "wait-gone \"velto_13900000002\" timeout=30\n"
        "wait 1\n"
        "screenshot tour-groups-08-unbanned.png\n" +
        kBack +
        "# The teacher's own setting: the group's pushes come silently.\n"
        "tap text=\"群组设置\"\n"
        "wait 1\n" + kFirstRowSwitch +
        "wait-text \"设置成功\" timeout=30\n"
        "wait 0.5\n"
        "screenshot tour-groups-09-settings.png\n"
        "wait 2\n" + kBack + kBack +
        "# A parent of the group has it under its new name, and its conversation is titled so.\n" +
        tourSwitchTo(kTourUser, kTourPassword) + tourMenuRow("校园一角") +
        "wait-text \"大一班家长会\" timeout=30\n"
        "wait 1\n"
        "screenshot tour-groups-10-parent-has-it.png\n"
        "tap text=\"大一班家长会\"\n"
        "wait 2\n"
        "screenshot tour-groups-11-parent-conversation.png\n" +
        kBack + tourMenuRow("首页") +
        "# The teacher removes that parent, then destroys the group.\n" +
        tourSwitchTo(kTeacher, kTourPassword) +
        "wait 2\n"
        "open ChatGroupDetailViewController\n"
        "wait-text \"2 / 200\" timeout=30\n"
        "wait 1\n"
        "longpress text=\"velto_13900000001\"\n"
        "wait 0.5\n"
        "tap text=\"删除\"\n"
        "wait-gone \"velto_13900000001\" timeout=30\n"
        "wait-text \"1 / 200\" timeout=30\n"
        "wait 1\n"
        "screenshot tour-groups-12-removed.png\n"
        "tap text=\"解散群组\"\n"
        "wait 2\n"
        "screenshot tour-groups-13-destroyed.png\n" +
        kBack +
        "# Gone from the teacher's groups in the campus corner's chat tab.\n" +
        tourMenuRow("校园一角") +
        "wait-gone \"大一班家长会\" timeout=20\n"
        "wait-gone \"大一班家长群\" timeout=20\n"
        "screenshot tour-groups-14-gone.png\n" +
        tourMenuRow("首页") +
        "# And from the removed parent's.\n" +
        tourSwitchTo(kTourUser, kTourPassword) + tourMenuRow("校园一角") +
        "wait-text \"阳光幼儿园-小一班\" timeout=20\n"
        "wait-gone \"大一班家长会\" timeout=20\n"
        "wait 1\n"
        "screenshot tour-groups-15-parent-lost-it.png\n" +
        tourMenuRow("首页");
    // No setup function is passed: the script itself makes the group it works on.
    return {"tour (groups)", script, nullptr};
}
