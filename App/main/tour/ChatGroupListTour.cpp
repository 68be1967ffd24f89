#include "App/main/tour/ChatGroupListTour.h"

#include "App/main/tour/TourSteps.h"

namespace {

constexpr const char* kTeacher = "13800000002";
constexpr const char* kTeacherPassword = "123456";
constexpr const char* kBack = "tap at=22,42\nwait 1\n";

// From the home screen: the campus corner, whose first tab is the chat groups.
std::string chatTab(const std::string& shot) {
    return tourMenuRow("校园一角") + "wait-text \"阳光幼儿园-小一班\" timeout=20\nwait 1\nscreenshot " +
           shot + "\n";
}

}  // namespace

TourPart chatGroupListTour() {
    const std::string script = "# The class groups as the tour parent; the first one opens.\n" +
                               chatTab("chat-01-groups-parent.png") +
                               R"(tap text="阳光幼儿园-小一班"
wait 2
screenshot chat-02-group-opened.png
)" + kBack + tourMenuRow("首页") +
                               "# Every conversation of the account, opened by the script.\nopen "
                               "ChatListViewController\nwait 2\n"
                               "screenshot chat-03-conversations.png\n" +
                               kBack + "# A teacher's groups.\n" +
                               tourSwitchTo(kTeacher, kTeacherPassword) +
                               chatTab("chat-04-groups-teacher.png") + tourMenuRow("首页") +
                               tourSwitchTo(kTourUser, kTourPassword);
    return {"group list and member list", script, nullptr};
}
