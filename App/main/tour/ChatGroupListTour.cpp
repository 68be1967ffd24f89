#include "App/main/tour/ChatGroupListTour.h"

#include "App/main/tour/TourSteps.h"

namespace {

constexpr const char* kTeacher = "13800000002";
constexpr const char* kClassmate = "13900000002";
constexpr const char* kPassword = "123456";
constexpr const char* kClassGroup = "阳光幼儿园-小一班";
// The tour parent, and the class's other parent, as the class's address books name them.
constexpr const char* kParent = "张小明";
constexpr const char* kClassmateName = "刘欣怡";
constexpr const char* kTeacherWrites = "张小明家长您好，明天记得带水杯。";
constexpr const char* kClassmateWrites = "明天春游我们一起走吧？";
constexpr const char* kBack = "tap label=Back\nwait 1\n";
// Where the conversation's input bar is on the 320 × 568 screen: the text field, the face
// button above the keyboard and the emoticon panel's send button.
constexpr const char* kField = "tap at=160,545\n";
constexpr const char* kFaceAboveKeyboard = "tap at=250,329\nwait 1\n";
constexpr const char* kSend = "tap at=252,544\n";

std::string shot(const std::string& name) {
    return "screenshot chat-" + name + ".png\n";
}
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// From the home screen: the campus corner, whose first tab is the chat groups.
std::string chatTab() {
    return tourMenuRow("校园一角") + "wait-text " + quoted(kClassGroup) + " timeout=20\nwait 1\n";
}

// From the chat tab: the class group's conversation, then its member list (the group button at
// the navigation bar's right).
std::string classGroupMembers() {
    return "tap text=" + quoted(kClassGroup) + "\nwait 2\ntap label=group_detail\nwait-text " +
           quoted(kParent) + " timeout=20\nwait 1\n";
}

// Back from the one-to-one chat, the member list and the group conversation to the home screen.
std::string backHome() {
    return std::string(kBack) + kBack + kBack + tourMenuRow("首页");
}

// From the member list: the one-to-one chat with `member`, a text sent in it, and back home.
std::string writeTo(const std::string& member, const std::string& text,
                    const std::string& shotName) {
    return "tap text=" + quoted(member) + "\nwait 2\n" + kField + "type " + quoted(text) + "\n" +
           kFaceAboveKeyboard + kSend + "wait-text " + quoted(text) + " timeout=20\nwait 1\n" +
           shot(shotName) + backHome();
}

std::string parentLooksIn() {
    return "# The class groups as the tour parent; the class group opens.\n" + chatTab() +
           shot("01-groups-parent") + "tap text=" + quoted(kClassGroup) + "\nwait 2\n" +
           shot("02-group-opened") + kBack + tourMenuRow("首页");
}

std::string othersWrite() {
    return "# The teacher (the group's owner, so not among its members) writes to the parent from "
           "the\n"
           "# class group's member list.\n" +
           tourSwitchTo(kTeacher, kPassword) + chatTab() + shot("03-groups-teacher") +
           classGroupMembers() + shot("04-members-teacher") +
           writeTo(kParent, kTeacherWrites, "05-teacher-writes") +
           "# The class's other parent writes to him too.\n" + tourSwitchTo(kClassmate, kPassword) +
           chatTab() + classGroupMembers() +
           writeTo(kParent, kClassmateWrites, "06-classmate-writes");
}

std::string parentReads() {
    return "# Back as the parent: every conversation with its unread badge (no app screen opens "
           "the\n"
           "# list; the script does).\n" +
           tourSwitchTo(kTourUser, kTourPassword) + "open ChatListViewController\nwait-text " +
           quoted(kClassmateWrites) + " timeout=30\nwait 1\n" + shot("07-conversations") + kBack +
           "# The class group's members: the other parent's dot; her chat opens titled with her "
           "name.\n" +
           chatTab() + classGroupMembers() + "wait-text " + quoted(kClassmateName) + "\n" +
           shot("08-members-parent") + "tap text=" + quoted(kClassmateName) + "\nwait-text " +
           quoted(kClassmateWrites) + " timeout=20\nwait 1\n" + shot("09-classmate-chat") +
           backHome();
}

}  // namespace

TourPart chatGroupListTour() {
    return {"group list and member list", parentLooksIn() + othersWrite() + parentReads(), nullptr};
}
