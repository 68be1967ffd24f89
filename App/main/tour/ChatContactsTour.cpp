#include "App/main/tour/ChatContactsTour.h"

namespace {

std::string shot(int step, const std::string& name) {
    return "screenshot contacts-" + std::string(step < 10 ? "0" : "") + std::to_string(step) + "-" +
           name + ".png\n";
}

constexpr const char* kBack = "tap label=Back\nwait 1\n";

}  // namespace

std::string chatContactsTour() {
    return std::string("# The contacts: the fixed rows and the buddies under their letters.\n") +
           "open ContactsViewController\nwait 2\n" + shot(1, "contacts") +
           "tap text=\"机器人\"\nwait 2\n" + shot(2, "robots") + kBack +
           "# A long press on the user's own row offers nothing; the search filters the list.\n" +
           "tap at=160,86\ntype \"velto\"\nwait 1\n" + shot(3, "contacts-search") +
           "tap text=\"Cancel\"\nwait 1\n" + kBack +
           "# The friend search: a name, the request with its message.\n" +
           "open AddFriendViewController\nwait 1\n" + shot(4, "friend-search") +
           "tap at=160,94\ntype \"velto_13800000002\"\ntap text=\"搜索\"\nwait 1\n" + shot(5, "friend-found") +
           "tap at=100,149\nwait 1\n" + shot(6, "friend-message") +
           "type \"你好\"\ntap text=\"确定\"\nwait 2\n" + shot(7, "friend-sent") +
           "# The blacklist, loaded by its own pull.\n" +
           "open BlackListViewController\nwait 2\n" + shot(8, "blacklist") + kBack +
           "# The chat settings, the push options and the debug screen.\n" +
           "open SettingsViewController\nwait 1\n" + shot(9, "settings") +
           "tap text=\"消息推送设置\"\nwait 1\n" + shot(10, "push-options") +
           "tap text=\"夜间开启（22:00 - 7:00）\"\nwait 1\n" + shot(11, "push-night") +
           "tap text=\"保存\"\nwait 1\n" +
           "tap text=\"调试\"\nwait 1\n" + shot(12, "debug") + kBack + kBack +
           "# The chat login: empty fields are refused.\n" +
           "open LoginViewController\nwait 1\n" + shot(13, "chat-login") +
           "tap text=\"登录\"\nwait 1\n" + shot(14, "chat-login-empty") +
           "tap text=\"确定\"\nwait 1\n" + kBack;
}
