// The roads a parent takes in a conversation, over the real chat library and the chat-service
// simulator: text with emoticons and a picture both ways in a one-to-one and a class-group
// conversation, a failed send resent, older pages pulled. Anna is the library as the app wires
// it, bob a raw peer. The library's shared XMPP manager trusts one server for the whole program,
// so the tests share one simulator.
#include <gtest/gtest.h>

#include <algorithm>

#include "App/ChatSeam/QuorvixChatLibrary.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Attachments/QKAttachmentUpload.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"
#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

msgtest::MessagingHarness::Options shortAcknowledgementWaits() {
    msgtest::MessagingHarness::Options options;
    options.ackTimeout = 1000ms;
    return options;
}

struct World {
    World() {
        QKGroupInternal::setWaitSeconds(10);
        library = makeQuorvixChatLibrary(false);
    }
    ~World() {
        library->logoff();
        QKGroupInternal::setWaitSeconds(0);
    }
    msgtest::MessagingHarness harness{shortAcknowledgementWaits()};
    // Before the library's XMPP manager exists: it reads the setting once.
    platform::ScopedSetting trust{"chat.xmpp.trustStoreFile", harness.server->caFile()};
    platform::ScopedUITestEnvironment ui;
    std::shared_ptr<ChatLibrary> library;
    ChatServicesPtr services = makeQuorvixChatServices();
};

class ConversationRoads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new World;
        chatsim::SimRoom room;
        room.id = kClassGroup;
        room.name = "Sunflowers";
        room.owner = kBob;
        room.members = {kAnna};
        ASSERT_TRUE(world->harness.sim.state->rooms().addRoom(room));
        auto loggedIn = std::make_shared<std::optional<bool>>();
        world->library->login(kAnna, msgtest::kPassword, [loggedIn](bool ok) { *loggedIn = ok; });
        ASSERT_TRUE(platform::pumpUntil([&] { return loggedIn->has_value(); }, 30s));
        ASSERT_TRUE(**loggedIn);
        ASSERT_TRUE(world->harness.loginBob());
        world->library->asyncFetchMyGroupsList();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return world->library->groupSubject(kClassGroup) == "Sunflowers"; }, 20s));
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void TearDown() override {
        if (nav) world->ui.driver().window()->setRootViewController(nullptr);
        nav.reset();
        screen.reset();
        driver().settle();
    }

    platform::UIDriver& driver() { return world->ui.driver(); }
    void open(const std::string& chatter, int type) {
        screen = std::make_shared<ChatViewController>(nullptr, ChatContext{world->services, nullptr},
                                                      chatter, type);
        nav = std::make_shared<platform::NavigationController>(screen);
        world->ui.show(nav);
        driver().settle();
    }
    bool waitFor(const std::function<bool()>& done) { return driver().waitUntil(done, 20); }
    const conversation::ChatRow* row(const std::function<bool(const conversation::ChatRow&)>& which) const {
        for (const auto& r : screen->rows())
            if (!r.isTime() && which(r)) return &r;
        return nullptr;
    }
    const conversation::ChatRow* rowWithContent(const std::string& content) const {
        return row([&](const auto& r) { return r.model.content == content; });
    }
    static bool bobReceived(const std::string& fragment) {
        const auto records = world->harness.bob->received();
        return std::any_of(records.begin(), records.end(), [&](const XMPPChatdata& record) {
            return record.rawMessage.find(fragment) != std::string::npos;
        });
    }
    // Bob's message to `to` (a group when `group`), its attachment uploaded first.
    static std::string bobSends(const std::string& to, QKMessageBodyPtr body, bool group = false) {
        auto message = QKMessage::initWithReceiver(to, kBob, {std::move(body)});
        if (group) message->setMessageType(QKMessageTypeGroupChat);
        if (std::dynamic_pointer_cast<IQKFileMessageBody>(message->messageBodies().front())) {
            EXPECT_EQ(QKAttachmentUpload::uploadMessage(message, {}), nullptr);
        }
        return world->harness.bob->send(message);
    }
    static QKMessageBodyPtr text(const std::string& words) {
        return QKTextMessageBody::initWithChatObject(QKChatText::initWithText(words));
    }
    static QKMessageBodyPtr picture() {
        const auto png = platform::Image::filled({64, 48}, platform::Color(0.2, 0.5, 0.9)).pngData();
        return QKImageMessageBody::initWithImage(
            QKChatImage::initWithData(platform::ByteView(png.data(), png.size()), "class.png"), nullptr);
    }

    static constexpr const char* kClassGroup = "sunflowers1";
    static World* world;
    std::shared_ptr<ChatViewController> screen;
    std::shared_ptr<platform::NavigationController> nav;
};

World* ConversationRoads::world = nullptr;

TEST_F(ConversationRoads, OneToOneTextWithEmoticonsAndAPictureBothWays) {
    open(kBob, 0);
    screen->sendTextMessage("早上好 \U0001F603");
    ASSERT_TRUE(waitFor([&] { return bobReceived("早上好 [:D]"); })) << "emoji travel as codes";
    ASSERT_TRUE(waitFor([&] {
        auto* sent = rowWithContent("早上好 \U0001F603");
        return sent && sent->model.status == chatui::DeliveryState::delivered;
    }));

    screen->sendImageMessage(platform::Image::filled({80, 60}, platform::Color(1, 0.5, 0)));
    ASSERT_TRUE(waitFor([&] { return bobReceived("\"img\""); }));
    ASSERT_TRUE(waitFor([&] {
        auto* sent = row([](const auto& r) { return r.model.kind == chatui::BodyKind::image; });
        return sent && sent->model.isSender && sent->model.status == chatui::DeliveryState::delivered;
    }));

    bobSends(kAnna, text("你好 [(F)]"));
    ASSERT_TRUE(waitFor([&] { return rowWithContent("你好 \U0001F339") != nullptr; }));
    EXPECT_FALSE(rowWithContent("你好 \U0001F339")->model.isSender);
    // The screen is in front: the text is acknowledged as read.
    ASSERT_TRUE(waitFor([&] { return !world->harness.bob->readAcks().empty(); }));

    bobSends(kAnna, picture());
    ASSERT_TRUE(waitFor([&] {
        auto* got = row([](const auto& r) { return r.model.kind == chatui::BodyKind::image && !r.model.isSender; });
        return got && !got->model.thumbnailImage.isEmpty();
    })) << "the received picture's thumbnail arrives and its row is rebuilt";
}

TEST_F(ConversationRoads, ClassGroupTextAndPictureBothWays) {
    open(kClassGroup, 1);
    screen->sendTextMessage("明天春游 \U0001F60A");
    ASSERT_TRUE(waitFor([&] { return bobReceived("明天春游"); }));
    ASSERT_TRUE(waitFor([&] {
        auto* sent = rowWithContent("明天春游 \U0001F60A");
        return sent && sent->model.isSender && sent->model.status == chatui::DeliveryState::delivered;
    }));
    screen->sendImageMessage(platform::Image::filled({60, 80}, platform::Color(0, 0.6, 0.2)));
    ASSERT_TRUE(waitFor([&] {
        auto* sent = row([](const auto& r) { return r.model.kind == chatui::BodyKind::image; });
        return sent && sent->model.status == chatui::DeliveryState::delivered;
    }));

    const auto acksBefore = world->harness.bob->readAcks().size();
    bobSends(kClassGroup, text("好的，记得带水"), true);
    ASSERT_TRUE(waitFor([&] { return rowWithContent("好的，记得带水") != nullptr; }));
    const auto* answer = rowWithContent("好的，记得带水");
    EXPECT_EQ(answer->model.username, kBob) << "the room's occupant is the sender";
    EXPECT_FALSE(answer->model.isSender);
    bobSends(kClassGroup, picture(), true);
    ASSERT_TRUE(waitFor([&] {
        auto* got = row([](const auto& r) { return r.model.kind == chatui::BodyKind::image && !r.model.isSender; });
        return got && !got->model.thumbnailImage.isEmpty();
    }));
    driver().wait(0.5);
    EXPECT_EQ(world->harness.bob->readAcks().size(), acksBefore) << "group messages get no read receipts";
}

TEST_F(ConversationRoads, VoiceAndLocationBothWays) {
    open(kBob, 0);
    const auto voicePath = platform::AppFolders::temporary() + "/voice-note.amr";
    ASSERT_FALSE(platform::files::writeFileAtomically(voicePath, std::string("#!AMR\n") + std::string(640, '\x3c')));
    screen->sendAudioMessage(voicePath, 3);
    ASSERT_TRUE(waitFor([&] { return bobReceived("\"audio\""); }));
    screen->sendLocationLatitude(31.2304, 121.4737, "阳光幼儿园");
    ASSERT_TRUE(waitFor([&] { return bobReceived("阳光幼儿园"); }));
    ASSERT_TRUE(waitFor([&] {
        auto* voice = row([](const auto& r) { return r.model.kind == chatui::BodyKind::voice && r.model.isSender; });
        return voice && voice->model.time == 3 && voice->model.status == chatui::DeliveryState::delivered;
    }));

    auto voice = QKVoiceMessageBody::initWithChatObject(
        QKChatVoice::initWithData(platform::asBytes(std::string("#!AMR\n") + std::string(320, '\x3c')), "v.amr"));
    voice->setDuration(2);
    bobSends(kAnna, voice);
    bobSends(kAnna, QKLocationMessageBody::initWithChatObject(
                        QKChatLocation::initWithLatitude(39.9, 116.4, "Gate B")));
    ASSERT_TRUE(waitFor([&] {
        return row([](const auto& r) { return r.model.kind == chatui::BodyKind::voice && !r.model.isSender; }) &&
               row([](const auto& r) { return r.model.kind == chatui::BodyKind::location && r.model.address == "Gate B"; });
    }));
    const auto* place = row([](const auto& r) { return r.model.address == "Gate B"; });
    EXPECT_DOUBLE_EQ(place->model.latitude, 39.9);
    EXPECT_FALSE(place->model.isSender);
}

TEST_F(ConversationRoads, ASendWithoutAcknowledgementShowsFailedAndIsResent) {
    open(kBob, 0);
    world->harness.server->receipts().setAcknowledging(false);
    screen->sendTextMessage("did you get this?");
    ASSERT_TRUE(waitFor([&] {
        auto* sent = rowWithContent("did you get this?");
        return sent && sent->model.status == chatui::DeliveryState::failed;
    }));
    world->harness.server->receipts().setAcknowledging(true);
    const auto rows = screen->rows().size();
    screen->resendMessage(rowWithContent("did you get this?")->message.messageId);
    ASSERT_TRUE(waitFor([&] {
        auto* sent = rowWithContent("did you get this?");
        return sent && sent->model.status == chatui::DeliveryState::delivered;
    }));
    EXPECT_EQ(screen->rows().size(), rows) << "the same row, now with the server's id";
}

TEST_F(ConversationRoads, OlderPagesArePulledFromTheStore) {
    const std::string chatter = "carl";
    auto chat = QKChatManager::sharedInstance()->chat();
    const auto now = platform::Clock::shared().millisecondsSince1970();
    for (int i = 0; i < 25; ++i) {
        auto message = QKMessage::initWithReceiver(kAnna, chatter, {text("page " + std::to_string(i))});
        message->setConversationChatter(chatter);
        message->setTimestamp(now - (25 - i) * 90'000);
        message->setDeliveryState(QKMessageDeliveryStateDelivered);
        message->setIsRead(true);
        ASSERT_TRUE(chat->insertMessageToDB(message, true));
    }
    open(chatter, 0);
    ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 20; }));
    EXPECT_EQ(screen->messages().front().bodies.front().text, "page 5");
    screen->pullForOlderMessages();
    ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 25; }));
    EXPECT_EQ(screen->messages().front().bodies.front().text, "page 0");
    EXPECT_TRUE(screen->rows().front().isTime());
}

}  // namespace
