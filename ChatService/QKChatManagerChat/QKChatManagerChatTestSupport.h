/*
 * Lets a test walk a message through sending, parking and acknowledgement with no network, and
 * with time-outs that run on a virtual clock. SetUp wires a QKChatManagerChat to the logged-in
 * chat manager and a fake transport; the test then plays the server's answers on the chat queue
 * and reads the outcome from the recorded events or the database. A test has to wait until a
 * sender blocks on the clock before it advances it. TearDown releases the remaining senders first
 * and then undoes the changes to the shared chat manager.
 */
#pragma once

// Shared fixture of the messaging tests: the account's database open, a virtual clock, the
// shared chat manager logged in, a conversation manager of their own, a fake stream and a
// listener that records the chat manager's events.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChatService/Conversations/QKConversationManager.h"
#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"
#include "ChatService/QKChatManagerChat/internal/QKChatXmppEvents.h"
#include "ChatService/QKChatManagerChat/QKMessageSendBuffer.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/ChatTestKit/FakeChatTransport.h"
#include "Testing/testkit/EventRecorder.h"

namespace qkchattest {

using qkmsgtest::kAccount;

// One recorded listener event.
struct ChatEvent {
    std::string name;  // "will", "did", "failed", "list", "unread"
    // Null for "failed", "list" and "unread", whose callbacks carry no message.
    QKMessagePtr message;
    std::string messageId;  // the id when the event was recorded
    int code = 0;           // error code, 0 for none
    std::string chatter;
};

// Callbacks arrive on the listener's queue while the test thread reads, so events() hands out a
// snapshot instead of the live list.
class RecordingChatListener : public QKChatManagerDelegate, public platform::EventRecorder<ChatEvent> {
public:
    // Pass the same queue to addDelegate; drain() would otherwise wait on one that carries none of
    // the events.
    explicit RecordingChatListener(std::shared_ptr<platform::DispatchQueue> queue) : queue_(std::move(queue)) {}

    void willSendMessage(const MessagePtr& message, const QKErrorPtr& error) override { add("will", message, error); }
    void didSendMessage(const MessagePtr& message, const QKErrorPtr& error) override { add("did", message, error); }
    void didReceiveMessageId(const std::string& messageId, const std::string& chatter,
                             const QKErrorPtr& error) override {
        add({"failed", nullptr, messageId, error ? error->errorCode() : 0, chatter});
    }
    void didUpdateConversationList(const std::vector<std::shared_ptr<QKConversation>>&) override { add({"list"}); }
    void didUnreadMessagesCountChanged() override { add({"unread"}); }

    std::vector<ChatEvent> events() const { return snapshot(); }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& event : events()) result.push_back(event.name);
        return result;
    }
    // Waits (real time, bounded) until an event of that name was recorded; returns it.
    std::optional<ChatEvent> waitFor(const std::string& name) {
        // Qualified because waitFor(name) hides the recorder's version that takes a predicate.
        return EventRecorder::waitFor([&](const ChatEvent& event) { return event.name == name; });
    }
    // Lets everything sent to the listener so far arrive.
    void drain() { queue_->sync([] {}); }

private:
    using EventRecorder::add;
    void add(const char* name, const MessagePtr& message, const QKErrorPtr& error) {
        // A null message is recorded with an empty id and a null error as code 0; chatter stays
        // empty for these events.
        add({name, message, message ? message->messageId() : "", error ? error->errorCode() : 0});
    }

    std::shared_ptr<platform::DispatchQueue> queue_;
};

// Public: the scenario tables drive the fixture from lambdas.
class ChatTest : public qkmsgtest::MessagesTest {
public:
    // Shorter than kAck, so one advance by kAck (5 s) also runs out a parking of 2 s.
    static constexpr auto kParking = std::chrono::seconds(2);
    static constexpr auto kAck = std::chrono::seconds(5);

    void SetUp() override {
        qkmsgtest::MessagesTest::SetUp();
        openDatabase();
        chatManager_ = QKChatManager::sharedInstance();
        // Taken before anything here touches the shared chat manager, so that TearDown can put the
        // same hooks back.
        savedHooks_ = chatManager_->loginHooks();
        chatManager_->setLoginState(QKLoginStateLoggedIn, qkLibraryKey());
        conversations_ = QKConversationManager::create();
        QKChatManagerChat::Settings settings;
        settings.parkingTimeout = kParking;
        settings.ackTimeout = kAck;
        chat_ = QKChatManagerChat::create(chatManager_, settings, conversations_);
        transport_ = std::make_shared<chattest::FakeChatTransport>();
        chat_->setTransport(transport_, qkLibraryKey());
        listenerQueue_ = platform::DispatchQueue::create("test.chatListener");
        listener_ = std::make_shared<RecordingChatListener>(listenerQueue_);
        chatManager_->addDelegate(listener_, listenerQueue_);
    }

    void TearDown() override {
        // Ends whatever still waits, so no sender outlives the fixture.
        chat_->sendBuffer(qkLibraryKey()).clearAllBuffer();
        // The stream goes down before the loop below, so a released sender that looks again finds
        // no connection to send on.
        transport_->setConnected(false);
        chat_->handleDisconnect(qkLibraryKey());
        // A released sender may block again, on another parking or on an acknowledgement, so one
        // pass may not be enough. Each round wakes the senders, moves the clock past both
        // time-outs and gives them up to 50 ms of real time to leave. Ten rounds cap this at about
        // half a second, so a stuck sender cannot hang the run here.
        for (int round = 0; round < 10 && (chat_->waitingSendCount() > 0 || clock_->waitingThreads() > 0); ++round) {
            chat_->resendMessagesIfNecessary(qkLibraryKey());
            chat_->handleDisconnect(qkLibraryKey());
            clock_->advance(kAck);
            platform::pumpUntil([&] { return chat_->waitingSendCount() == 0; }, std::chrono::milliseconds(50));
        }
        platform::DispatchQueue::global()->sync([] {});
        // The chat manager is a shared instance: a listener left registered could still be called
        // during later tests.
        chatManager_->removeDelegate(listener_.get());
        chatManager_->setLoginHooks(savedHooks_, qkLibraryKey());
        chatManager_->setLoginState(QKLoginStateNotLoggedIn, qkLibraryKey());
        // Dropped before the base class tears down what its own SetUp and openDatabase() prepared.
        chat_.reset();
        qkmsgtest::MessagesTest::TearDown();
    }

    static QKMessagePtr textMessage(const std::string& to, std::int64_t messageType = QKMessageTypeChat) {
        auto body = QKTextMessageBody::initWithChatObject(QKChatText::initWithText("hello"));
        auto message = QKMessage::initWithReceiver(to, {body});
        message->setMessageType(messageType);
        return message;
    }

    // Runs a stream event on "chat_queue" and waits for it.
    void onChatQueue(const std::function<void()>& event) { chatManager_->chatQueue()->sync(event); }

    // Plays the server's receipt: chatId names the message as the client sent it, mid carries the
    // id the server gave it. The handler has returned when this does, but listener events may
    // still be queued, so follow with waitFor() or drain().
    void acknowledge(const std::string& chatId, const std::string& serverId) {
        XMPPReceiptResp response;
        response.chatId = chatId;
        response.mid = serverId;
        onChatQueue([&] { QKChatManagerChat::XmppEvents::of(*chat_).didMessageSendSuccess(nullptr, response); });
    }

    // The stanza is addressed to the test account and carries the id of the refused message;
    // `from` defaults to the peer and can be changed to play another sender of the error.
    void errorStanza(const std::string& id, int code, const std::string& from = "peer_bob@chat.test") {
        auto stanza = XMPPMessageStanzas::errorStanza(kAccount + std::string("@chat.test"), id, code, "refused");
        stanza->setAttribute("from", from);
        onChatQueue([&] { QKChatManagerChat::XmppEvents::of(*chat_).didMessageSendFailure(nullptr, stanza); });
    }

    // Waits until `sends` stanzas went out and one sender blocks on the clock.
    bool senderWaitsAfter(std::size_t sends) {
        // `sends` is the transport's total, not the number since the last call: after a first send
        // and one resend, pass 2. The clock condition matters because advancing before the sender
        // blocks would not count towards its time-out.
        return platform::pumpUntil([&] {
            return transport_->sentCount() == sends && chat_->waitingSendCount() == 1 && clock_->waitingThreads() == 1;
        });
    }
    bool senderParked() {
        // The buffer lists a message before its thread starts to wait, so parkedCount() alone
        // could be true too early for advancing the clock.
        return platform::pumpUntil(
            [&] { return chat_->sendBuffer(qkLibraryKey()).parkedCount() == 1 && clock_->waitingThreads() == 1; });
    }

    static std::optional<DXMessageRecord> stored(const std::string& id) {
        return DXDBManager::sharedInstance().fetchMessageForID(id);
    }

    // Declared first, so it is destroyed after the other members of this fixture.
    platform::ScopedVirtualClock clock_;
    std::shared_ptr<QKChatManager> chatManager_;
    QKChatManager::LoginHooks savedHooks_;
    std::shared_ptr<QKConversationManager> conversations_;
    std::shared_ptr<QKChatManagerChat> chat_;
    std::shared_ptr<chattest::FakeChatTransport> transport_;
    std::shared_ptr<platform::DispatchQueue> listenerQueue_;
    std::shared_ptr<RecordingChatListener> listener_;
};

}  // namespace qkchattest
