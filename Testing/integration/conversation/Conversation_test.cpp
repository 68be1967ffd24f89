// The roads a parent takes in a conversation, over the real chat library and the chat-service
// simulator: every message kind both ways in a one-to-one and a class-group conversation, a
// failed send resent, older pages pulled, the read receipts, a chatroom joined and left, the
// group removed while its screen is open. Anna is the
// library as the app wires it (with the application delegate as its listener), bob a raw peer.
// The library's shared XMPP manager trusts one server for the whole program, so the tests share
// one simulator.
#include <gtest/gtest.h>

#include <algorithm>

#include "App/ChatSeam/QuorvixChatLibrary.h"
#include "App/Launch/AppDelegate.h"
#include "Chat/Cells/RouterEvents.h"
#include "Chat/Kit/ChatKeys.h"
#include "Chat/Conversation/ChatViewController.h"
#include "Chat/Kit/Quorvix/QuorvixChatServices.h"
#include "ChatService/Attachments/QKAttachmentUpload.h"
#include "ChatService/Groups/QKGroupInternal.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/UIDriver.h"
#include "Platform/UI/Window.h"
#include "Testing/XmppSim/XmppSimReceipts.h"
#include "Testing/XmppSim/XmppSimServer.h"
#include "Testing/integration/messaging/MessagingHarness.h"
#include "Testing/testkit/EventRecorder.h"
#include "Testing/testkit/SourceTree.h"

namespace {

using namespace std::chrono_literals;
using msgtest::kAnna;
using msgtest::kBob;

// One second without an acknowledgement is enough for a send to fail, well inside the limit of 20
// that waitFor gives the failed state to show. It is a function because World needs the options in
// a member initializer.
msgtest::MessagingHarness::Options shortAcknowledgementWaits() {
    msgtest::MessagingHarness::Options options;
    options.ackTimeout = 1000ms;
    return options;
}

// Member order matters here. The harness is built first, since trust takes the CA file from its
// server, and is destroyed last, after everything that talks to that server. The library is made
// in the constructor body, when trust is already set.
struct World {
    World() {
        // A static setting, so it would outlive this object; the destructor sets it to 0.
        QKGroupInternal::setWaitSeconds(10);
        library = makeQuorvixChatLibrary(false);
        auto appServices = std::make_shared<AppServices>();
        appServices->chat = library;
        delegate = std::make_shared<AppDelegate>(appServices);
        library->addListener(std::static_pointer_cast<ChatGlueListener>(delegate));
        // Anna's presences, to see her enter and leave rooms at the server.
        const auto annaJid = QKUsernameConverter().username2Key(kAnna);
        // The observer is compared with the part of Anna's key before the '@', so a key of the
        // form "name@host" is cut to "name". The lambda holds this, which is why the destructor
        // has to take the observer off.
        harness.server->setStanzaObserver([this, anna = annaJid.substr(0, annaJid.find('@'))](
                                              const std::string& user, const XMPPElement::Ptr& stanza) {
            // In XMPP a presence without a type means available, so that word is filled in. The
            // recorded strings then start with "available " or "unavailable ", and the chatroom
            // test tells entering from leaving by that prefix.
            if (user == anna && stanza->name() == "presence")
                presences.add(stanza->attributeOr("type", "available") + " " + stanza->attributeOr("to"));
        });
    }
    ~World() {
        // The observer goes first because it writes to presences, which is destroyed before the
        // harness and its server. The library then drops its listener before logging off, while
        // the server is still there to talk to.
        harness.server->setStanzaObserver(nullptr);
        library->removeListener();
        library->logoff();
        QKGroupInternal::setWaitSeconds(0);
    }
    msgtest::MessagingHarness harness{shortAcknowledgementWaits()};
    // Before the library's XMPP manager exists: it reads the setting once.
    platform::ScopedSetting trust{"chat.xmpp.trustStoreFile", harness.server->caFile()};
    platform::ScopedUITestEnvironment ui;
    std::shared_ptr<ChatLibrary> library;
    std::shared_ptr<AppDelegate> delegate;
    ChatServicesPtr services = makeQuorvixChatServices();
    platform::EventRecorder<std::string> presences;  // "<type> <to>"
};

// One World serves the whole suite, so messages, receipts and rooms from one test are still there
// in the next. A test should look for its own texts or ids, or take a count before it starts, as
// the group test does with the receipts.
class ConversationRoads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new World;
        // The room is at the simulator before Anna logs in and asks for her groups, so the fetch
        // below can find it. Bob owns it and Anna is a plain member.
        chatsim::SimRoom room;
        room.id = kClassGroup;
        room.name = "Sunflowers";
        room.owner = kBob;
        room.members = {kAnna};
        ASSERT_TRUE(world->harness.sim.state->rooms().addRoom(room));
        // The flag is shared with the callback, so a late answer still has somewhere to write
        // after a timed-out ASSERT has left this function. The optional keeps "no answer yet"
        // apart from "refused".
        auto loggedIn = std::make_shared<std::optional<bool>>();
        world->library->login(kAnna, msgtest::kPassword, [loggedIn](bool ok) { *loggedIn = ok; });
        ASSERT_TRUE(platform::pumpUntil([&] { return loggedIn->has_value(); }, 30s));
        ASSERT_TRUE(**loggedIn);
        ASSERT_TRUE(world->harness.loginBob());
        world->library->asyncFetchMyGroupsList();
        // The subject turning into "Sunflowers" is the sign that the asynchronous fetch has ended.
        // The group tests open this conversation without waiting for the list again.
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return world->library->groupSubject(kClassGroup) == "Sunflowers"; }, 20s));
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    // Takes the screen off the window before the test's references to it are dropped. Two tests
    // also call this themselves to close a screen midway; the run after the test is harmless when
    // nav is already null, and then only resets and settles.
    void TearDown() override {
        if (nav) world->ui.driver().window()->setRootViewController(nullptr);
        nav.reset();
        screen.reset();
        driver().settle();
    }

    platform::UIDriver& driver() { return world->ui.driver(); }
    // The type follows the tests' use: 0 for one-to-one, 1 for a group, 2 for a chatroom. The chat
    // screen becomes the root of its navigation controller, so a test that needs something
    // underneath has to build its own stack.
    void open(const std::string& chatter, int type) {
        screen = std::make_shared<ChatViewController>(nullptr, ChatContext{world->services, nullptr},
                                                      chatter, type);
        nav = std::make_shared<platform::NavigationController>(screen);
        world->ui.show(nav);
        driver().settle();
    }
    bool waitFor(const std::function<bool()>& done) { return driver().waitUntil(done, 20); }
    // Gives the first matching message row, or null; time rows are passed over. The pointer leads
    // into the screen's rows, which are rebuilt as messages change, so the waits look the row up
    // again on each poll and don't keep it.
    const conversation::ChatRow* row(const std::function<bool(const conversation::ChatRow&)>& which) const {
        for (const auto& r : screen->rows())
            if (!r.isTime() && which(r)) return &r;
        return nullptr;
    }
    const conversation::ChatRow* rowWithContent(const std::string& content) const {
        return row([&](const auto& r) { return r.model.content == content; });
    }
    // Searches the raw records, so a test can look for a quoted body type such as "img" as well as
    // for words of a text.
    static bool bobReceived(const std::string& fragment) {
        const auto records = world->harness.bob->received();
        return std::any_of(records.begin(), records.end(), [&](const XMPPChatdata& record) {
            return record.rawMessage.find(fragment) != std::string::npos;
        });
    }
    // Bob's message to `to` (a group when `group`), its attachment uploaded first.
    static std::string bobSends(const std::string& to, QKMessageBodyPtr body, bool group = false) {
        // The receiver comes first and the sender second. The group type has to be set before the
        // message is sent, and a file body has to be uploaded by then too; a text or a location
        // skips the upload.
        auto message = QKMessage::initWithReceiver(to, kBob, {std::move(body)});
        if (group) message->setMessageType(QKMessageTypeGroupChat);
        if (std::dynamic_pointer_cast<IQKFileMessageBody>(message->messageBodies().front())) {
            EXPECT_EQ(QKAttachmentUpload::uploadMessage(message, {}), nullptr);
        }
        // This is bob's own client id. Anna's rows carry the server's id, so use
        // bobSendsAndServerId when a row or a receipt has to be found afterwards.
        return world->harness.bob->send(message);
    }
    // Bob's message and the id anna's library knows it by.
    static std::string bobSendsAndServerId(const std::string& to, QKMessageBodyPtr body, bool group = false) {
        const auto clientId = bobSends(to, std::move(body), group);
        std::optional<std::string> serverId;
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // If the server id never comes, the failure is recorded and the client id is returned.
        EXPECT_TRUE(platform::pumpUntil([&] { return (serverId = world->harness.bob->serverIdFor(clientId)).has_value(); }, 20s));
        return serverId.value_or(clientId);
    }
    static bool bobGotReadAckFor(const std::string& messageId) {
        const auto acks = world->harness.bob->readAcks();
        return std::any_of(acks.begin(), acks.end(), [&](const auto& ack) { return ack.chatId == messageId; });
    }
    const conversation::ChatRow* rowWithId(const std::string& messageId) const {
        return row([&](const auto& r) { return r.message.messageId == messageId; });
    }
    // What the screen presented (its navigation controller presents for it).
    std::shared_ptr<platform::ViewController> presented() const {
        return nav ? nav->presentedViewController() : nullptr;
    }
    // Does nothing but settle when no controller is presented. The callers still wait for the
    // screen to be visible again, since that is when it goes back to acknowledging messages.
    void dismissPresented() {
        if (presented()) nav->dismissViewController(false);
        driver().settle();
    }
    // Hands the event straight to the screen, as a cell would, with no touch on the display. The
    // row therefore needn't be scrolled into view; the message id alone picks it.
    void tap(const char* event, const std::string& messageId) {
        screen->routerEvent(event, {{chatui::router::kMessageKey, messageId}});
    }
    static std::string movieBytes() {
        return platform::files::readFile(testkit::sourceTreePath("Platform/Media/testdata/plain_64x48_2s.mp4"))
            .value_or("");
    }
    static QKMessageBodyPtr video() {
        return QKVideoMessageBody::initWithChatObject(QKChatVideo::initWithData(platform::asBytes(movieBytes()), "walk.mp4"));
    }
    // The AMR file header followed by filler bytes. The duration of 2 is set by hand and is not
    // worked out from the data.
    static QKMessageBodyPtr voiceNote() {
        auto voice = QKVoiceMessageBody::initWithChatObject(
            QKChatVoice::initWithData(platform::asBytes(std::string("#!AMR\n") + std::string(320, '\x3c')), "v.amr"));
        voice->setDuration(2);
        return voice;
    }
    static QKMessageBodyPtr text(const std::string& words) {
        return QKTextMessageBody::initWithChatObject(QKChatText::initWithText(words));
    }
    static QKMessageBodyPtr picture() {
        // The view doesn't own its bytes, so the PNG is kept in a variable while the body is built
        // from it.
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
    // The text has two forms: the emoji stays in Anna's row, while the wire carries the code [:D].
    // That is why bob's records and the row are searched for different strings.
    screen->sendTextMessage("早上好 \U0001F603");
    ASSERT_TRUE(waitFor([&] { return bobReceived("早上好 [:D]"); })) << "emoji travel as codes";
    ASSERT_TRUE(waitFor([&] {
        auto* sent = rowWithContent("早上好 \U0001F603");
        return sent && sent->model.status == chatui::DeliveryState::delivered;
    }));

    screen->sendImageMessage(platform::Image::filled({80, 60}, platform::Color(1, 0.5, 0)));
    ASSERT_TRUE(waitFor([&] { return bobReceived("\"img\""); }));
    ASSERT_TRUE(waitFor([&] {
        // Takes the first picture row and then checks who sent it, so bob's picture is sent only
        // after this wait has passed.
        auto* sent = row([](const auto& r) { return r.model.kind == chatui::BodyKind::image; });
        return sent && sent->model.isSender && sent->model.status == chatui::DeliveryState::delivered;
    }));

    // The way back: the code [(F)] has to become the rose emoji in the row, so the row is looked
    // up by its converted text.
    bobSends(kAnna, text("你好 [(F)]"));
    ASSERT_TRUE(waitFor([&] { return rowWithContent("你好 \U0001F339") != nullptr; }));
    EXPECT_FALSE(rowWithContent("你好 \U0001F339")->model.isSender);
    // The screen is in front: the text is acknowledged as read.
    ASSERT_TRUE(waitFor([&] { return !world->harness.bob->readAcks().empty(); }));

    bobSends(kAnna, picture());
    // The row can appear before its thumbnail has been downloaded, so the wait is for a thumbnail
    // with content and not just for the row.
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

    // Bob's list of receipts spans the suite and already holds those from one-to-one
    // conversations, so the test compares counts and doesn't expect an empty list.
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
    // There is no event to wait for when nothing should be sent. The pause gives an unwanted
    // receipt time to reach bob before the counts are compared.
    driver().wait(0.5);
    EXPECT_EQ(world->harness.bob->readAcks().size(), acksBefore) << "group messages get no read receipts";
}

TEST_F(ConversationRoads, VoiceAndLocationBothWays) {
    open(kBob, 0);
    const auto voicePath = platform::AppFolders::temporary() + "/voice-note.amr";
    // writeFileAtomically gives back something that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(platform::files::writeFileAtomically(voicePath, std::string("#!AMR\n") + std::string(640, '\x3c')));
    screen->sendAudioMessage(voicePath, 3);
    ASSERT_TRUE(waitFor([&] { return bobReceived("\"audio\""); }));
    screen->sendLocationLatitude(31.2304, 121.4737, "阳光幼儿园");
    ASSERT_TRUE(waitFor([&] { return bobReceived("阳光幼儿园"); }));
    ASSERT_TRUE(waitFor([&] {
        // The duration of 3 handed to sendAudioMessage has to come out in the row. Bob's voice
        // below lasts 2, and isSender keeps the two apart.
        auto* voice = row([](const auto& r) { return r.model.kind == chatui::BodyKind::voice && r.model.isSender; });
        return voice && voice->model.time == 3 && voice->model.status == chatui::DeliveryState::delivered;
    }));

    auto voice = QKVoiceMessageBody::initWithChatObject(
        QKChatVoice::initWithData(platform::asBytes(std::string("#!AMR\n") + std::string(320, '\x3c')), "v.amr"));
    voice->setDuration(2);
    bobSends(kAnna, voice);
    bobSends(kAnna, QKLocationMessageBody::initWithChatObject(
                        QKChatLocation::initWithLatitude(39.9, 116.4, "Gate B")));
    // Both rows have to be there before the test goes on, because the location row is dereferenced
    // right after without a null check.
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
    // Switched off before the send, so the message gets no acknowledgement, and on again before
    // the resend. The server is shared with the other tests, so it must not stay off.
    world->harness.server->receipts().setAcknowledging(false);
    screen->sendTextMessage("did you get this?");
    ASSERT_TRUE(waitFor([&] {
        auto* sent = rowWithContent("did you get this?");
        return sent && sent->model.status == chatui::DeliveryState::failed;
    }));
    world->harness.server->receipts().setAcknowledging(true);
    // Counted while the message shows as failed. A resend that added a second row, or a new time
    // row, would make the later count larger.
    const auto rows = screen->rows().size();
    screen->resendMessage(rowWithContent("did you get this?")->message.messageId);
    ASSERT_TRUE(waitFor([&] {
        // Looked up by text and not by id, because the resend replaces the id the row had when it
        // failed.
        auto* sent = rowWithContent("did you get this?");
        return sent && sent->model.status == chatui::DeliveryState::delivered;
    }));
    EXPECT_EQ(screen->rows().size(), rows) << "the same row, now with the server's id";
}

TEST_F(ConversationRoads, OlderPagesArePulledFromTheStore) {
    // Nothing is sent here: the messages go straight into the library's store, so the test
    // controls their number and times exactly. No peer named carl is logged in.
    const std::string chatter = "carl";
    auto chat = QKChatManager::sharedInstance()->chat();
    const auto now = platform::Clock::shared().millisecondsSince1970();
    for (int i = 0; i < 25; ++i) {
        auto message = QKMessage::initWithReceiver(kAnna, chatter, {text("page " + std::to_string(i))});
        message->setConversationChatter(chatter);
        // The messages lie 90 seconds apart, oldest first: page 0 is 25 × 90 s = 37.5 minutes old,
        // page 24 is 90 seconds old. The order in the conversation follows from these times.
        message->setTimestamp(now - (25 - i) * 90'000);
        message->setDeliveryState(QKMessageDeliveryStateDelivered);
        message->setIsRead(true);
        ASSERT_TRUE(chat->insertMessageToDB(message, true));
    }
    open(chatter, 0);
    // Opening loads the newest 20 of the 25, pages 5 to 24, so page 5 is in front. The pull brings
    // the remaining five and puts page 0 there.
    ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 20; }));
    EXPECT_EQ(screen->messages().front().bodies.front().text, "page 5");
    screen->pullForOlderMessages();
    ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 25; }));
    EXPECT_EQ(screen->messages().front().bodies.front().text, "page 0");
    // messages() counts the messages alone, while rows() also holds the time rows, one of which
    // stands above the oldest message.
    EXPECT_TRUE(screen->rows().front().isTime());
}

TEST_F(ConversationRoads, AVideoBothWaysAndPlayedOnceDownloaded) {
    open(kBob, 0);
    const auto movie = platform::AppFolders::temporary() + "/trip.mov";
    ASSERT_FALSE(platform::files::writeFileAtomically(movie, movieBytes()));
    // Stands in for the user's choice in the picker: the result is filled in by hand and passed to
    // the same method the picker would call.
    platform::ImagePicker::Result picked;
    picked.isVideo = true;
    picked.mediaPath = movie;
    screen->imagePickerDidFinish(picked);
    ASSERT_TRUE(waitFor([&] { return bobReceived("\"video\""); })) << "exported, then sent";
    ASSERT_TRUE(waitFor([&] {
        auto* sent = row([](const auto& r) { return r.model.kind == chatui::BodyKind::video && r.model.isSender; });
        return sent && sent->model.status == chatui::DeliveryState::delivered;
    }));
    EXPECT_FALSE(platform::files::exists(movie)) << "the picked movie goes after its export";

    // The server id is needed because Anna's own video is in this conversation too. A search by
    // kind could find that one.
    const auto id = bobSendsAndServerId(kAnna, video());
    ASSERT_TRUE(waitFor([&] { return rowWithId(id) != nullptr; }));
    EXPECT_EQ(rowWithId(id)->model.kind, chatui::BodyKind::video);
    EXPECT_FALSE(rowWithId(id)->model.isSender);
    tap(chatui::router::kRouterEventChatCellVideoTapEventName, id);
    ASSERT_TRUE(waitFor([&] { return presented() != nullptr; })) << "downloaded, then played";
    auto player = std::dynamic_pointer_cast<platform::MoviePlayerViewController>(presented());
    ASSERT_TRUE(player);
    const auto played = player->contentURL().substr(std::string("file://").size());
    EXPECT_EQ(platform::files::readFile(played).value_or(""), movieBytes()) << "the file bob sent";
    player->done();
    driver().settle();
}

// Which received messages anna's screen acknowledges as read, and when: one-to-one texts and
// places on arrival, pictures, videos and voice only once opened; nothing of a group.
TEST_F(ConversationRoads, ReadReceiptsFollowTheKindAndTheConversation) {
    open(kBob, 0);
    struct Received {
        const char* kind;
        QKMessageBodyPtr body;
        bool ackedOnArrival;
        const char* openedBy;  // the tap that opens it, when one does
    };
    // Each entry is one kind of message with its rule. An entry that isn't acknowledged on arrival
    // needs an openedBy, or its receipt is never checked. Keep the voice last: the end of the loop
    // below uses ids.back() to reach it.
    const std::vector<Received> received = {
        {"text", text("收到了吗"), true, nullptr},
        {"location", QKLocationMessageBody::initWithChatObject(QKChatLocation::initWithLatitude(31.2, 121.4, "Gate A")),
         true, nullptr},
        {"picture", picture(), false, chatui::router::kRouterEventImageBubbleTapEventName},
        {"video", video(), false, chatui::router::kRouterEventChatCellVideoTapEventName},
        {"voice", voiceNote(), false, chatui::router::kRouterEventAudioBubbleTapEventName},
    };
    std::vector<std::string> ids;
    // ids runs parallel to received, so ids[i] belongs to received[i]. The marker's id is kept out
    // of it.
    for (const auto& message : received) ids.push_back(bobSendsAndServerId(kAnna, message.body));
    // Receipts go out in the order asked: once the last text's is there, the others' are decided.
    const auto marker = bobSendsAndServerId(kAnna, text("marker"));
    ASSERT_TRUE(waitFor([&] { return bobGotReadAckFor(marker); }));
    for (std::size_t i = 0; i < received.size(); ++i) {
        ASSERT_TRUE(rowWithId(ids[i])) << received[i].kind;
        EXPECT_EQ(bobGotReadAckFor(ids[i]), received[i].ackedOnArrival) << received[i].kind;
    }

    for (std::size_t i = 0; i < received.size(); ++i) {
        // Texts and places have no tap that opens them, and their receipts were already checked
        // above.
        if (!received[i].openedBy) continue;
        // A picture opens once its thumbnail is there, a voice once the library's own download of
        // it ended (a touch while it downloads only says so).
        ASSERT_TRUE(waitFor([&] {
            auto* got = rowWithId(ids[i]);
            if (!got) return false;
            if (got->model.kind == chatui::BodyKind::image) return !got->model.thumbnailImage.isEmpty();
            if (got->model.kind == chatui::BodyKind::voice)
                return !got->message.bodies.empty() && got->message.bodies.front().downloadStatus == 2;
            return true;
        })) << received[i].kind;
        tap(received[i].openedBy, ids[i]);
        EXPECT_TRUE(waitFor([&] { return bobGotReadAckFor(ids[i]); })) << received[i].kind << " once opened";
        // A voice plays inside the conversation and presents no controller, so there is nothing to
        // wait for or dismiss.
        if (received[i].openedBy == chatui::router::kRouterEventAudioBubbleTapEventName) continue;
        // The browser or the player is up: the screen acknowledges again once it is back in front.
        ASSERT_TRUE(waitFor([&] { return presented() != nullptr; })) << received[i].kind;
        dismissPresented();
        ASSERT_TRUE(waitFor([&] { return presented() == nullptr && !screen->isInvisible(); })) << received[i].kind;
    }
    // The voice may still be playing from the loop. Tapping the same message again ends it before
    // the test goes on.
    if (screen->isPlayingAudio()) tap(chatui::router::kRouterEventAudioBubbleTapEventName, ids.back());

    // Bob's answers to anna's message: delivered shows nothing, read shows the read mark.
    screen->sendTextMessage("到了告诉我");
    ASSERT_TRUE(waitFor([&] {
        auto* sent = rowWithContent("到了告诉我");
        return sent && sent->model.status == chatui::DeliveryState::delivered;
    }));
    // Read only once the message is delivered, because the id changes to the server's on the way.
    // It is also a copy, so it stays good when the rows are rebuilt.
    const auto sentId = rowWithContent("到了告诉我")->message.messageId;
    world->harness.bob->sendDeliveredAck(kAnna, sentId);
    // Proves that something did not happen: bob's text follows his delivered answer, so once its
    // row is there the answer has had its turn, and the message must still show no read mark.
    const auto afterDelivered = bobSendsAndServerId(kAnna, text("delivered?"));
    ASSERT_TRUE(waitFor([&] { return rowWithId(afterDelivered) != nullptr; }));
    EXPECT_FALSE(rowWithContent("到了告诉我")->model.isReadAcked);
    world->harness.bob->sendReadAck(kAnna, sentId);
    EXPECT_TRUE(waitFor([&] { return rowWithContent("到了告诉我")->model.isReadAcked; }));
}

TEST_F(ConversationRoads, GroupMessagesGetNoReadReceiptsOpenedOrNot) {
    open(kClassGroup, 1);
    const auto pictureId = bobSendsAndServerId(kClassGroup, picture(), true);
    ASSERT_TRUE(waitFor([&] {
        auto* got = rowWithId(pictureId);
        return got && !got->model.thumbnailImage.isEmpty();
    }));
    // Opening a picture sends a receipt in a one-to-one conversation, so the test opens one here
    // to show that the group makes the difference.
    tap(chatui::router::kRouterEventImageBubbleTapEventName, pictureId);
    ASSERT_TRUE(waitFor([&] { return presented() != nullptr; })) << "the picture is shown";
    dismissPresented();
    ASSERT_TRUE(waitFor([&] { return presented() == nullptr && !screen->isInvisible(); }));

    // Anna's group message: bob's read answer marks nothing there.
    screen->sendTextMessage("大家好");
    ASSERT_TRUE(waitFor([&] {
        auto* sent = rowWithContent("大家好");
        return sent && sent->model.status == chatui::DeliveryState::delivered;
    }));
    world->harness.bob->sendReadAck(kAnna, rowWithContent("大家好")->message.messageId);
    // Sent after bob's read answer, so its row shows that the answer has already passed. It also
    // serves below as a group text that must have no receipt.
    const auto later = bobSendsAndServerId(kClassGroup, text("收到"), true);
    ASSERT_TRUE(waitFor([&] { return rowWithId(later) != nullptr; }));
    EXPECT_FALSE(rowWithContent("大家好")->model.isReadAcked);

    // A one-to-one text afterwards is acknowledged: the group's receipts would have gone before.
    TearDown();
    open(kBob, 0);
    const auto marker = bobSendsAndServerId(kAnna, text("after the group"));
    ASSERT_TRUE(waitFor([&] { return bobGotReadAckFor(marker); }));
    EXPECT_FALSE(bobGotReadAckFor(pictureId));
    EXPECT_FALSE(bobGotReadAckFor(later));
}

TEST_F(ConversationRoads, AChatroomIsJoinedWithItsScreenAndLeftWithIt) {
    chatsim::SimRoom room;
    room.id = "garden1";
    room.chatroom = true;
    // Anna is not listed as a member, so the room has to be public and open to non-members for her
    // to enter it.
    room.isPublic = true;
    room.membersOnly = false;
    room.name = "Garden";
    room.owner = kBob;
    ASSERT_TRUE(world->harness.sim.state->rooms().addRoom(room));
    const auto key = chatKey::onceJoinedChatrooms(kAnna);
    // Both traces of earlier joins are cleared first: the remembered chatrooms in the user
    // defaults and the presences recorded so far. What the checks find then comes from this
    // opening.
    platform::UserDefaults::standard()->removeObjectForKey(key);
    world->presences.take();

    open("garden1", 2);
    ASSERT_TRUE(waitFor([&] {
        return platform::UserDefaults::standard()->dictionaryForKey(key).contains("garden1");
    })) << "joined and remembered";
    const auto entered = world->presences.snapshot();
    EXPECT_TRUE(std::any_of(entered.begin(), entered.end(), [](const auto& p) {
        // rfind with position 0 is a test for a prefix. "unavailable garden1" doesn't pass it,
        // although it contains the word available.
        return p.rfind("available ", 0) == 0 && p.find("garden1") != std::string::npos;
    }));

    // Closing the screen is the action under test here, so TearDown is called by hand and the
    // leaving presence is awaited afterwards.
    TearDown();
    EXPECT_TRUE(world->presences.waitFor([](const std::string& p) {
        return p.rfind("unavailable ", 0) == 0 && p.find("garden1") != std::string::npos;
    }, 20s)) << "left with the screen";
}

TEST_F(ConversationRoads, TheGroupRemovedWhileItsScreenIsOpenClosesItWithTheNotice) {
    chatsim::SimRoom room;
    room.id = "tulips1";
    room.name = "Tulips";
    room.owner = kBob;
    room.members = {kAnna};
    ASSERT_TRUE(world->harness.sim.state->rooms().addRoom(room));
    // The suite's setup fetched the groups before this room existed, so they have to be fetched
    // again for the library to know it.
    world->library->asyncFetchMyGroupsList();
    ASSERT_TRUE(platform::pumpUntil([&] { return world->library->groupSubject("tulips1") == "Tulips"; }, 20s));
    // A plain controller lies under the chat screen so that closing has somewhere to go back to.
    // open would make the chat the root, with nothing to return to.
    auto below = std::make_shared<platform::ViewController>();
    nav = std::make_shared<platform::NavigationController>(below);
    world->ui.show(nav);
    screen = std::make_shared<ChatViewController>(nullptr, ChatContext{world->services, nullptr}, "tulips1", 1);
    nav->pushViewController(screen, false);
    driver().settle();
    ASSERT_EQ(nav->topViewController(), screen);

    // Bob, the room's owner, sends the removal over raw XMPP, so both names have to be turned into
    // their XMPP keys first. Anna's side learns of it only from the server.
    world->harness.bob->xmpp()->sendMessageForKickOccupant(QKUsernameConverter().username2Key(kAnna),
                                                           QKUsernameConverter().groupId2Key("tulips1"), "Tulips");
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() == below; })) << "the screen closed";
    EXPECT_TRUE(waitFor([] {
        // The recorder keeps the alerts shown, so the notice is found even if it was up before the
        // wait began. The text must name the group by its subject, Tulips, and not by its id,
        // tulips1.
        const auto shown = platform::UIRecorder::shared().recordsOf(platform::UIEventRecord::Kind::alertShown);
        return std::any_of(shown.begin(), shown.end(),
                           [](const auto& alert) { return alert.detail == "你被从群组 'Tulips' 中踢出"; });
    }));
}

}  // namespace
