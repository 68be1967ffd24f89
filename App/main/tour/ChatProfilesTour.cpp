/*
 * Prepares two incoming requests for the tour parent, then builds the script that edits the
 * parent's profile and accepts them. The setup configures the object store and the profile store,
 * puts a picture in the photo library, creates a group through the app's chat manager and logs a
 * second account in on its own connection. That connection sends a friend request and an
 * application to the new group; the application carries the group's id, so the group has to be
 * created first. The setup does not wait for either to arrive: the script's timed waits on the
 * applications screen do that.
 */
#include "App/main/tour/ChatProfilesTour.h"

#include <atomic>
#include <memory>

#include "App/main/tour/TourSteps.h"
#include "Chat/Contacts/Profiles/UserProfileManager.h"
#include "ChatService/Groups/QKChatManagerGroup.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/Quorvix.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Store/SqliteObjectStore.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPJID.h"
#include "Utility/IMCommon/XMPPManager/XMPPMUCNamespaces.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Utility/IMCommon/XMPPManager/XMPPManagerBuddy.h"
#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

namespace {

using namespace std::chrono_literals;

// The seed's second parent: in the chat service "velto_" + user id, the user id as password.
constexpr const char* kOtherParent = "velto_13900000002";
constexpr const char* kOtherPassword = "13900000002";
constexpr const char* kTourChatUser = "velto_13900000001";
// Used twice: as the subject of the new group and as the toNick of the application to it.
constexpr const char* kGroupSubject = "小一班家长群";

std::string setting(const char* name) { return platform::DeploymentSettings::string(name).value_or(""); }
// With app key "k" and chat domain "d", velto_13900000002 becomes "k_velto_13900000002@d". There
// is no resource in the result; the login appends "/tour" itself.
std::string userJid(const std::string& user) {
    return setting("chat.appKey") + "_" + user + "@" + setting("chat.chatDomain");
}
// The same pattern as userJid, but on the group domain, so a group id is never addressed as a
// user.
std::string roomJid(const std::string& groupId) {
    return setting("chat.appKey") + "_" + groupId + "@" + setting("chat.groupDomain");
}

// The other parent's phone: a chat connection of its own, alive for the rest of the program.
class OtherParentsPhone : public XMPPDelegate {
public:
    void didLoginWithInfo(std::shared_ptr<XMPPManager>, XMPPLoginInfo, XMPPStreamError error) override {
        // Stored before answered, because the waiting thread reads failed as soon as it sees
        // answered. In the other order it could take a refused login for a good one. The callback
        // is registered on a global queue, hence the atomics.
        failed = static_cast<bool>(error);
        answered = true;
    }

    // Static, with the phone passed in, because addDelegate is given a shared pointer to it, which
    // a plain "this" could not supply.
    static bool logIn(const std::shared_ptr<OtherParentsPhone>& phone, std::string* error) {
        return phone->connect(phone, error);
    }

    // This and buddies are null until connect has run; the setup uses them only after logIn has
    // returned true.
    std::shared_ptr<XMPPManager> xmpp;
    std::shared_ptr<XMPPManagerBuddy> buddies;

private:
    bool connect(const std::shared_ptr<OtherParentsPhone>& self, std::string* error) {
        xmpp = XMPPManager::create(XMPPManagerSettings::fromDeployment());
        buddies = XMPPManagerBuddy::install(xmpp);
        xmpp->addDelegate(self, platform::DispatchQueue::global());
        std::vector<XMPPHost> hosts;
        const auto im = platform::DeploymentSettings::value("chat.defaultHosts");
        // Without an "im" list hosts stays empty, and the check below gives up before any login.
        // An entry without a port gets 443, and one without an ip gets the local machine.
        if (const auto* list = platform::json::array(im, "im"))
            for (const auto& host : *list)
                hosts.push_back({platform::json::string(host, "ip").value_or("127.0.0.1"),
                                 static_cast<std::uint16_t>(platform::json::integer(host, "port").value_or(443))});
        const auto jid = XMPPJID::parse(userJid(kOtherParent) + "/tour");
        // The comma operator stores the message first and then yields false. The setup function
        // below uses the same form, so error has to point to a string.
        if (!jid || hosts.empty()) return (*error = "no chat service to reach"), false;
        xmpp->loginWithJID(*jid, kOtherPassword, hosts);
        // Pumps the run loop for up to 20 seconds while it waits. On a timeout the first operand
        // already decides, so failed is read only once an answer has come.
        if (!platform::pumpUntil([this] { return answered.load(); }, 20s) || failed)
            return (*error = "the other parent's chat login failed"), false;
        return true;
    }

    std::atomic<bool> answered{false};
    std::atomic<bool> failed{false};
};

bool setUpProfilesAndApplications(std::string* error) {
    if (auto failure = platform::SqliteObjectStore::shared()->configure(platform::ObjectStoreSettings::fromDeployment()))
        return (*error = failure->description), false;
    UserProfileManager::sharedInstance()->initProfileStore();
    // A picture to pick as the avatar.
    if (!platform::PhotoLibrary::shared().saveImage(platform::Image::named("camera_scene")))
        return (*error = "no picture in the photo library"), false;

    // The parent's own group, for the other parent to apply to.
    auto chat = Quorvix::sharedInstance()->chatManager();
    // A missing chat manager also ends as null groups, so the one check below covers both cases.
    auto groups = chat ? chat->groups() : nullptr;
    if (!groups) return (*error = "the chat library is not there"), false;
    QKErrorPtr failure;
    auto group = groups->createGroupWithSubject(kGroupSubject, "", {}, "", std::make_shared<QKGroupStyleSetting>(),
                                                &failure);
    if (!group || failure) return (*error = "the tour parent's group was not created"), false;

    // Never destroyed: the phone stays connected until the program ends.
    static auto* phone = new std::shared_ptr<OtherParentsPhone>(std::make_shared<OtherParentsPhone>());
    if (!OtherParentsPhone::logIn(*phone, error)) return false;
    auto& other = **phone;
    other.buddies->addBuddy(userJid(kTourChatUser), "我是小红的妈妈，加个好友吧", {});
    auto apply = XMPPElement::make("message", xmppns::kClient);
    apply->setAttribute("to", userJid(kTourChatUser));
    // Despite its name, x holds the inner "apply" element, since addChild returns the child it
    // adds. The room, the toNick and the reason therefore go on "apply", while the message itself
    // is addressed to the parent and not to the room.
    auto x = apply->addChild("x", xmppns::kMUCUser)->addChild("apply");
    x->setAttribute("to", roomJid(group->groupId()));
    x->setAttribute("toNick", kGroupSubject);
    x->addChild("reason")->setText("小红妈妈");
    other.xmpp->sendElement(apply);
    return true;
}

// The navigation bar's back button of a pushed screen.
constexpr const char* kBack = "tap at=22,42\nwait 1\n";

}  // namespace

TourPart chatProfilesTour() {
    // The literal is wrapped in std::string because two plain character pointers cannot be joined
    // with +. Near the end the same text is tapped twice: the second tap reaches the other
    // application only if the accepted one no longer offers that button.
    const std::string script = std::string(
                                   "# The own profile editor (no screen of the app opens it).\n"
                                   "open UserProfileEditViewController\n"
                                   "wait 1\n"
                                   "screenshot tour-profiles-01-own-profile.png\n"
                                   "tap text=\"昵称\"\n"
                                   "wait 1\n"
                                   "type \"小明妈妈\"\n"
                                   "tap text=\"确定\"\n"
                                   "wait-text \"小明妈妈\" timeout=10\n"
                                   "wait 2\n"
                                   "screenshot tour-profiles-02-nickname.png\n"
                                   "tap at=160,110\n"  // the avatar row
                                   "wait 1\n"
                                   "tap text=\"本地上传\"\n"
                                   "wait 1\n"
                                   "screenshot tour-profiles-03-library.png\n"
                                   "tap label=\"photo 1\"\n"
                                   "wait 1\n"
                                   "tap text=\"选取\"\n"
                                   "wait-text \"上传成功\" timeout=10\n"
                                   "wait 1\n"
                                   "screenshot tour-profiles-04-avatar.png\n") +
                               kBack +
                               "# The applications: the other parent's friend request and group application.\n"
                               "open ApplyViewController\n"
                               "wait-text \"我是小红的妈妈，加个好友吧\" timeout=20\n"
                               "wait-text \"群组通知\" timeout=20\n"
                               "wait 1\n"
                               "screenshot tour-profiles-05-applications.png\n"
                               "tap text=\"接受\"\n"
                               "wait 3\n"
                               "screenshot tour-profiles-06-one-accepted.png\n"
                               "tap text=\"接受\"\n"
                               "wait 3\n"
                               "screenshot tour-profiles-07-both-accepted.png\n" +
                               kBack;
    return {"profiles and applications", script, setUpProfilesAndApplications};
}
