/*
 * Walks through the contact, friend request, blacklist and settings screens while a second chat
 * account in the same process plays the other side. friendOnLine() has to succeed first: it logs
 * that account in and registers an AcceptingFriend, whose callbacks record the login's outcome and
 * accept incoming requests. The script then sends a request and waits for the friend's name in the
 * contact list, which depends on that acceptance.
 */
#include "App/main/tour/ChatContactsTour.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"

namespace {

// The teacher whose chat account takes the request (its password is its user id, as the chat
// service's accounts are seeded).
// A teacher of another class: not among the parent's friends the local peers start with.
constexpr const char* kFriendId = "13800000003";
// The script types this name into the friend search and later waits for it in the lists. The chat
// address built in friendOnLine() uses the same name, so the two cannot drift apart.
const std::string kFriend = std::string("velto_") + kFriendId;

// The other side of the request: accepts every friend request it receives.
class AcceptingFriend : public XMPPDelegate {
public:
    // Filled in before the object is registered as a delegate; a request that arrives without it
    // is left unanswered.
    std::shared_ptr<XMPPManagerBuddy> buddies;
    // The two flags are atomic so that the waiting loop can read them even if a callback sets them
    // on another thread.
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> failed{false};

    // The condition picks which flag to set: an error sets failed, a login without one sets
    // loggedIn. Either of them ends the wait in friendOnLine().
    void didLoginWithInfo(Manager, XMPPLoginInfo, XMPPStreamError error) override {
        (error ? failed : loggedIn) = true;
    }
    void xmppDidReceiveBuddyRequest(Manager, const std::string& jid,
                                    const std::optional<std::string>&) override {
        if (buddies) buddies->acceptBuddyRequest(jid, true);
    }
};

// Logs the friend's account in for the rest of the run.
bool friendOnLine(std::string* error) {
    // Both objects are static so that the connection and its delegate outlive this call; the
    // request arrives later, while the script runs.
    static std::shared_ptr<XMPPManager> manager;
    static auto account = std::make_shared<AcceptingFriend>();
    // A further call finds the account logged in and does not open a second connection.
    if (account->loggedIn) return true;
    const auto hosts = platform::DeploymentSettings::value("chat.defaultHosts");
    // Points at the first entry of the "im" list, or is null when the setting has another shape.
    // It points into hosts, which therefore has to stay in scope until the login call has read the
    // address and port.
    const auto* im = hosts.is_object() && hosts.contains("im") && hosts["im"].is_array() &&
                             !hosts["im"].empty() && hosts["im"][0].is_object()
                         ? &hosts["im"][0]
                         : nullptr;
    const auto appKey = platform::DeploymentSettings::string("chat.appKey");
    const auto domain = platform::DeploymentSettings::string("chat.chatDomain");
    // The types are checked here because the get calls below rely on a text for "ip" and a whole
    // number for "port".
    if (!im || !appKey || !domain || !(*im).contains("ip") || !(*im)["ip"].is_string() ||
        !(*im).contains("port") || !(*im)["port"].is_number_integer()) {
        if (error) *error = "no chat service is configured for the friend's account";
        return false;
    }
    // The user part is the app key, an underscore and kFriend; "tour" is the resource that names
    // this connection.
    const auto jid = XMPPJID::make(*appKey + "_" + kFriend, *domain, "tour");
    if (!jid) {
        if (error) *error = "the friend's chat address is not valid";
        return false;
    }
    // The order counts: the buddy module is installed and the delegate added before the login
    // starts, so that neither its outcome nor an early request is missed.
    manager = XMPPManager::create(XMPPManagerSettings::fromDeployment());
    account->buddies = XMPPManagerBuddy::install(manager);
    manager->addDelegate(account, nullptr);
    manager->loginWithJID(*jid, kFriendId,
                          {{(*im)["ip"].get<std::string>(), (*im)["port"].get<std::uint16_t>()}});
    // The wait ends on either flag or after 20 seconds. As it also succeeds for a failed login,
    // loggedIn is tested again; a refusal and a timeout give the same error.
    if (!platform::pumpUntil([] { return account->loggedIn || account->failed; },
                             std::chrono::seconds(20)) ||
        !account->loggedIn) {
        if (error) *error = "the friend's chat account did not log in";
        return false;
    }
    return true;
}

// Pads the step to two digits so that the files sort by number: shot(1, "contacts") gives
// "screenshot contacts-01-contacts.png".
std::string shot(int step, const std::string& name) {
    return "screenshot contacts-" + std::string(step < 10 ? "0" : "") + std::to_string(step) + "-" +
           name + ".png\n";
}

constexpr const char* kBack = "tap label=Back\nwait 1\n";

// The numbers name the files and need not follow the order of the steps: shot 18 is taken between
// 2 and 3. Taps given as coordinates depend on the screen's layout and have to move with it. The
// friend has to appear in the contacts before the long press can block it, and the script leaves
// it on the blacklist.
std::string script() {
    return std::string("# The contacts: the fixed rows and the user under the letters.\n") +
           "open ContactsViewController\nwait 2\n" + shot(1, "contacts") +
           "tap text=\"机器人\"\nwait-text \"故事小助手\" timeout=20\nwait 1\n" + shot(2, "robots") +
           "# A robot's conversation, from its row.\n" +
           "tap text=\"故事小助手\"\nwait 2\n" + shot(18, "robot-conversation") + kBack + kBack +
           "# The search filters the list.\n" +
           "tap at=160,86\ntype \"velto\"\nwait 1\n" + shot(3, "contacts-search") +
           "tap text=\"Cancel\"\nwait 1\n" + kBack +
           "# The friend search: a name, the request with its message, accepted by the teacher.\n" +
           "open AddFriendViewController\nwait 1\n" + shot(4, "friend-search") +
           "tap at=160,94\ntype \"" + kFriend + "\"\ntap text=\"搜索\"\nwait 1\n" + shot(5, "friend-found") +
           "tap at=100,149\nwait 1\n" + shot(6, "friend-message") +
           "type \"你好\"\ntap text=\"确定\"\nwait 2\n" + shot(7, "friend-sent") +
           "open ContactsViewController\nwait-text \"" + kFriend + "\" timeout=20\nwait 1\n" +
           shot(8, "contacts-with-friend") +
           "# A long press blocks the friend, who leaves the list for the blacklist.\n" +
           "longpress text=\"" + kFriend + "\"\nwait 1\n" + shot(9, "block-sheet") +
           "tap text=\"加入黑名单\"\nwait-gone \"" + kFriend + "\" timeout=20\nwait 1\n" +
           shot(10, "contacts-after-block") + kBack +
           "open BlackListViewController\nwait-text \"" + kFriend + "\" timeout=20\nwait 1\n" +
           shot(11, "blacklist") + kBack +
           "# The chat settings, the push options and the debug screen.\n" +
           "open SettingsViewController\nwait 1\n" + shot(12, "settings") +
           "tap text=\"消息推送设置\"\nwait 1\n" + shot(13, "push-options") +
           "tap text=\"夜间开启（22:00 - 7:00）\"\nwait 1\n" + shot(14, "push-night") +
           "tap text=\"保存\"\nwait 1\n" +
           "tap text=\"调试\"\nwait 1\n" + shot(15, "debug") + kBack + kBack +
           "# The chat login: empty fields are refused.\n" +
           "open LoginViewController\nwait 1\n" + shot(16, "chat-login") +
           "tap text=\"登录\"\nwait 1\n" + shot(17, "chat-login-empty") +
           "tap text=\"确定\"\nwait 1\n" + kBack;
}

}  // namespace

// friendOnLine is the step before the script; when it answers false, the tour stops with its
// error.
TourPart chatContactsTour() { return {"contacts, robots and settings", script(), friendOnLine}; }
