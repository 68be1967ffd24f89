#include "App/main/tour/ChatConversationTour.h"

#include "App/main/tour/TourSteps.h"

#include <atomic>
#include <chrono>
#include <memory>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/Messages/QKMessagePayload.h"
#include "ChatService/Stanzas/XMPPManagerChat.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Utility/IMCommon/XMPPManager/XMPPDelegate.h"
#include "Utility/IMCommon/XMPPManager/XMPPManager.h"
#include "Platform/Device/PhotoLibrary.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Media/AudioRecorder.h"

namespace {

constexpr const char* kTeacher = "13800000002";
constexpr const char* kPassword = "123456";
// The teacher's class group, as the local peers make it from the seed ("class<class id>"), and
// the teacher's chat account (its password is the user id, as the chat service is seeded).
constexpr const char* kClassGroupId = "class11";
const std::string kTeacherChatName = std::string("velto_") + kTeacher;

std::string shot(int step, const std::string& name) {
    return "screenshot conversation-" + std::string(step < 10 ? "0" : "") + std::to_string(step) + "-" +
           name + ".png\n";
}

// Where the input bar's parts are on the 320 × 568 screen: the text field while nothing is
// open, the face button above the keyboard, the first two emoticons and the send button of the
// emoticon panel, the more button above it, and the camera of the more panel.
constexpr const char* kField = "tap at=160,545\n";
constexpr const char* kFaceAboveKeyboard = "tap at=250,329\n";
constexpr const char* kTwoEmoticons = "tap at=24,392\ntap at=64,392\n";
constexpr const char* kSendEmoticons = "tap at=252,544\n";
constexpr const char* kMoreAboveEmoticons = "tap at=294,345\n";
constexpr const char* kCamera = "tap at=220,522\n";
// The input bar's voice button, left of the text field.
constexpr const char* kVoiceMode = "tap at=26,545\n";

// The class group's conversation, as a person opens it: the campus corner's chat tab, then the
// class group's row.
std::string openClassGroup() {
    return tourMenuRow("校园一角") +
           "wait-text \"阳光幼儿园-小一班\" timeout=20\nwait 1\ntap text=\"阳光幼儿园-小一班\"\nwait 3\n";
}

std::string parentWrites() {
    return "# The parent opens the class group, where the teacher has sent the meeting point, and\n"
           "# writes to the teacher: text, emoticons, a picture.\n" +
           openClassGroup() + shot(1, "class-group") + "tap label=\"[位置]\"\nwait 2\n" +
           shot(2, "received-location") + "tap label=Back\nwait 1\n" + kField + "type \"王老师好，明天春游要带什么？\"\n" +
           kFaceAboveKeyboard + "wait 1\n" + shot(3, "emoticons") + kTwoEmoticons + kSendEmoticons +
           "wait 3\n" + shot(4, "text-sent") + kMoreAboveEmoticons + "wait 1\n" + shot(5, "more-panel") +
           kCamera + "wait 2\n" + shot(6, "camera") + "tap label=shutter\nwait 4\n" +
           shot(7, "picture-sent") + "tap label=Back\nwait 1\n";
}

std::string teacherAnswers() {
    return "# The teacher reads it in the class group and answers.\n" + tourSwitchTo(kTeacher, kPassword) +
           openClassGroup() + "wait 2\n" + shot(8, "teacher-reads") + kField +
           "type \"带水和帽子就好 \U0001F60A\"\n" + kFaceAboveKeyboard + "wait 1\n" + kSendEmoticons + "wait 3\n" + shot(9, "teacher-answered") +
           "tap label=Back\nwait 1\n" + tourSwitchTo(kTourUser, kPassword);
}

std::string parentReads() {
    return "# Back as the parent: the answer is in the conversation.\n" + openClassGroup() + "wait 2\n" +
           shot(10, "parent-reads-answer") +
           "# A voice note: held two seconds, sent on release, then played.\n" + kVoiceMode + "wait 1\n" +
           shot(11, "voice-mode") + "longpress text=\"按住说话\" seconds=2\nwait 3\n" + shot(12, "voice-sent") +
           "tap label=\"[语音]\"\nwait 0.5\n" + shot(13, "voice-playing") + "wait 3\n" +
           "# The picture opens in the browser; a tap closes it.\n" + "tap label=\"[图片]\"\nwait 2\n" +
           shot(14, "picture-open") + "tap at=160,284\nwait 2\n" +
           "# The group button opens the member list.\n" + "tap label=group_detail\nwait 2\n" +
           shot(15, "member-list") + "tap label=Back\nwait 1\ntap label=Back\nwait 1\n";
}

// The teacher's chat account, logged in on its own connection for one message: the meeting
// point, sent to the class group before the parent opens it.
class TeacherAccount : public XMPPDelegate {
public:
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> acknowledged{false};
    void didLoginWithInfo(Manager, XMPPLoginInfo, XMPPStreamError error) override {
        (error ? failed : loggedIn) = true;
    }
    void didMessageSendSuccess(Manager, const XMPPReceiptResp&) override { acknowledged = true; }
};

bool teacherSendsTheMeetingPoint(std::string* error) {
    const auto hosts = platform::DeploymentSettings::value("chat.defaultHosts");
    const auto im = hosts.is_object() && hosts.contains("im") && hosts["im"].is_array() && !hosts["im"].empty()
                        ? hosts["im"][0]
                        : platform::Json();
    const auto appKey = platform::DeploymentSettings::string("chat.appKey");
    const auto domain = platform::DeploymentSettings::string("chat.chatDomain");
    const auto jid = appKey && domain ? XMPPJID::make(*appKey + "_" + kTeacherChatName, *domain, "tour-place")
                                      : std::nullopt;
    if (!jid || !im.is_object() || !im.contains("ip") || !im["ip"].is_string() || !im.contains("port") ||
        !im["port"].is_number_integer()) {
        *error = "no chat service is configured for the teacher's account";
        return false;
    }
    auto manager = XMPPManager::create(XMPPManagerSettings::fromDeployment());
    auto chat = XMPPManagerChat::install(manager);
    auto teacher = std::make_shared<TeacherAccount>();
    manager->addDelegate(teacher, nullptr);
    manager->loginWithJID(*jid, kTeacher, {{im["ip"].get<std::string>(), im["port"].get<std::uint16_t>()}});
    const auto waitFor = [](const std::atomic<bool>& done, const std::atomic<bool>& failed) {
        return platform::pumpUntil([&] { return done || failed; }, std::chrono::seconds(20)) && done;
    };
    bool sent = false;
    if (waitFor(teacher->loggedIn, teacher->failed)) {
        auto place = QKMessage::initWithReceiver(
            kClassGroupId, kTeacherChatName,
            {QKLocationMessageBody::initWithChatObject(QKChatLocation::initWithLatitude(31.2304, 121.4737, "阳光幼儿园正门"))});
        place->setMessageType(QKMessageTypeGroupChat);
        chat->sendMessage(*QKMessagePayload::serializeChat(place));
        sent = waitFor(teacher->acknowledged, teacher->failed);
    }
    manager->logoff();
    manager->removeDelegate(teacher.get());
    if (!sent) *error = "the teacher's account did not send the meeting point";
    return sent;
}

// What the camera takes: a picture of the class outing; what the microphone hears where the
// machine has none: a tone. The teacher has sent the meeting point.
bool cameraPictureAndMicrophone(std::string* error) {
    if (!platform::media::AudioInput::shared())
        platform::media::AudioInput::setShared(platform::media::GeneratedAudioInput::tone(440, 0.5));
    platform::ImagePicker::shared().cameraImage = platform::Image::named("30.jpg");
    if (platform::ImagePicker::shared().cameraImage.isEmpty()) {
        *error = "no picture for the camera";
        return false;
    }
    return teacherSendsTheMeetingPoint(error);
}

}  // namespace

TourPart chatConversationTour() {
    return {"conversation", parentWrites() + teacherAnswers() + parentReads(), cameraPictureAndMicrophone};
}
