/*
 * Lets tests push records through the real receive pipeline and see the outcome in a repeatable
 * order. Static helpers build the records, receiveRecords() feeds them in on the chat queue, and
 * the chat manager's delegate calls reach the recorder on a queue of its own. Because this work is
 * spread over several queues, the helpers drain them in the direction the data flows: chat queue,
 * buffer queue, then listener queue. Time moves only through the virtual clock, so a batch falls
 * due when a test calls advance().
 */
#pragma once

// Shared fixture of the receive tests: the account's database open, a virtual clock, a fake
// stream, a conversation manager of their own, the receive side over the shared chat manager and
// a listener that records the chat manager's events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChatService/Conversations/QKConversationManager.h"
#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "ChatService/Messages/XMPPChatdata.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerAttachments.h"
#include "ChatService/QKChatManagerChat/Receive/QKChatManagerReceive.h"
#include "ChatService/QKChatManagerChat/Receive/QKOfflineMessageBuffer.h"
#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/DispatchQueue.h"
#include "Testing/ChatTestKit/FakeChatTransport.h"
#include "Testing/testkit/EventRecorder.h"

namespace qkrecvtest {

using qkmsgtest::kAccount;

// Joins the ids in list order: "a" and "b" give "a,b", and an empty list gives an empty string.
inline std::string ids(const std::vector<QKMessagePtr>& messages) {
    std::string text;
    for (const auto& m : messages) text += (text.empty() ? "" : ",") + m->messageId();
    return text;
}

// Records the chat manager's events as short texts, on its own queue.
class Recorder : public QKChatManagerDelegate, public platform::EventRecorder<std::string> {
public:
    // This must be the queue the recorder is registered with in addDelegate(), because take()
    // waits on it to know that the calls have arrived.
    explicit Recorder(std::shared_ptr<platform::DispatchQueue> queue) : queue_(std::move(queue)) {}

    void didReceiveMessage(const MessagePtr& m) override { add("msg:" + m->messageId()); }
    void didReceiveCmdMessage(const MessagePtr& m) override { add("cmd:" + m->messageId()); }
    void willReceiveOfflineMessages() override { add("willOffline"); }
    // A whole batch becomes one entry, so tests can tell one batch of two messages from two
    // batches of one.
    void didReceiveOfflineMessages(const std::vector<MessagePtr>& list) override { add("offline:" + ids(list)); }
    void didReceiveOfflineCmdMessages(const std::vector<MessagePtr>& list) override {
        add("offlineCmd:" + ids(list));
    }
    void didFinishedReceiveOfflineMessages() override { add("finished"); }
    void didFinishedReceiveOfflineCmdMessages() override { add("finishedCmd"); }
    void didUnreadMessagesCountChanged() override { add("unread"); }
    void didReceiveHasReadResponse(const QKReceipt& r) override {
        add("read:" + r.chatId + ":" + r.conversationChatter);
    }
    void didReceiveHasDeliveredResponse(const QKReceipt& r) override {
        add("delivered:" + r.chatId + ":" + r.conversationChatter);
    }
    void didMessageAttachmentsStatusChanged(const MessagePtr& m, const QKErrorPtr& e) override {
        // A null error is written as "ok", any other as its number.
        add("status:" + m->messageId() + ":" + (e ? std::to_string(e->errorCode()) : "ok"));
    }
    void didFetchingMessageAttachments(const MessagePtr& m, double progress) override {
        // The fraction becomes a whole percentage, cut off rather than rounded: 0.5 gives 50 and
        // 0.999 gives 99.
        add("progress:" + m->messageId() + ":" + std::to_string(static_cast<int>(progress * 100)));
    }
    void didFetchMessage(const MessagePtr& m, const QKErrorPtr& e) override {
        // The message may be null here, which is written as "-".
        add("fetched:" + (m ? m->messageId() : "-") + ":" + (e ? std::to_string(e->errorCode()) : "ok"));
    }
    void didFetchMessageThumbnail(const MessagePtr& m, const QKErrorPtr& e) override {
        add("fetchedThumbnail:" + (m ? m->messageId() : "-") + ":" + (e ? std::to_string(e->errorCode()) : "ok"));
    }

    // Everything recorded once the given queues and this listener's queue ran what they had.
    std::vector<std::string> take(const std::vector<std::shared_ptr<platform::DispatchQueue>>& first = {}) {
        // The source queues go first: their pending work may still post to the listener's queue,
        // and draining that one earlier would miss those events.
        for (const auto& q : first) q->sync([] {});
        queue_->sync([] {});
        return EventRecorder::take();
    }

private:
    std::shared_ptr<platform::DispatchQueue> queue_;
};

class ReceiveTest : public qkmsgtest::MessagesTest {
protected:
    void SetUp() override {
        qkmsgtest::MessagesTest::SetUp();
        openDatabase();
        chatManager = QKChatManager::sharedInstance();
        // The chat manager is shared by the whole process, so this setting is put back both here
        // and in TearDown() to keep one test from affecting the next.
        chatManager->disableDeliveryNotification();
        conversations = QKConversationManager::create();
        receive = QKChatManagerReceive::create(chatManager, conversations);
        transport = std::make_shared<chattest::FakeChatTransport>();
        receive->setTransport(transport);
        listenerQueue = platform::DispatchQueue::create("test.recorder");
        recorder = std::make_shared<Recorder>(listenerQueue);
        chatManager->addDelegate(recorder, listenerQueue);
    }
    void TearDown() override {
        // The shared manager outlives the fixture, so the recorder is taken off before anything
        // else is torn down.
        chatManager->removeDelegate(recorder.get());
        chatManager->disableDeliveryNotification();
        // Let background downloads and batches settle before the database closes.
        receive->offlineMessageBuffer().resetOfflineMessageBuffer();
        // Waits for the reset and whatever was queued before it. The base TearDown() comes last,
        // in the reverse order of SetUp().
        receive->offlineMessageBuffer().bufferQueue()->sync([] {});
        qkmsgtest::MessagesTest::TearDown();
    }

    // ---- Incoming records ----
    static std::string textBodies(const std::string& text = "hi") {
        // The text goes into the JSON unescaped, so it must not hold quotes or backslashes.
        return R"([{"type":"txt","msg":")" + text + R"("}])";
    }
    static std::string cmdBodies(const std::string& action) {
        return R"([{"type":"cmd","action":")" + action + R"("}])";
    }
    // A record to the account from the stream address `fromJid`, with the payload's own
    // "from" and "to".
    static XMPPChatdata record(std::string fromJid, const std::string& id, bool offline, const std::string& from,
                               const std::string& to, const std::string& bodies) {
        XMPPChatdata r;
        r.fromJid = std::move(fromJid);
        r.toJid = QKUsernameConverter().username2Key(kAccount);
        r.chatId = id;
        // The same time for every record, so a test cannot rely on it to order messages.
        r.timestamp = 1'700'000'000'000;
        r.isOfflineMessage = offline;
        // bodies is inserted as raw JSON, not as a string, so it must be a complete array such as
        // textBodies() or cmdBodies() returns.
        r.rawMessage = R"({"from":")" + from + R"(","to":")" + to + R"(","bodies":)" + bodies + "}";
        return r;
    }
    static XMPPChatdata oneToOne(const std::string& id, const std::string& from = "bob", bool offline = false,
                                 const std::string& bodies = textBodies()) {
        // The stream address carries the converted key of the sender, while the payload names the
        // plain user.
        return record(QKUsernameConverter().username2Key(from), id, offline, from, kAccount, bodies);
    }
    static XMPPChatdata inRoom(const std::string& id, const std::string& room, const std::string& nick,
                               bool chatroom, bool offline = false, const std::string& bodies = textBodies()) {
        // The stream address is the room's, so the sender shows only in the payload's "from" and
        // in the nick. A chatroom record sets isGroup too; isChatroom is what tells it from an
        // ordinary group. Mind the two neighbouring flags: chatroom comes before offline.
        XMPPChatdata r = record(QKUsernameConverter().groupId2Key(room), id, offline, nick, room, bodies);
        r.isGroup = true;
        r.isChatroom = chatroom;
        r.anonymousNick = nick;
        return r;
    }

    void receiveRecord(const XMPPChatdata& record) {
        receiveRecords({record});
    }
    // Records the stream hands over one after another: they are stored as one batch.
    void receiveRecords(const std::vector<XMPPChatdata>& records) {
        // Everything goes in within one block on the chat queue, so the storing queued behind it
        // finds all the records together.
        chatManager->runOnChatQueueSync([&] {
            for (const auto& record : records) receive->didReceiveMessage(record);
        });
        chatManager->chatQueue()->sync([] {});  // the batch is stored behind them
        // The buffer starts its timer on its own queue: let it, before the clock moves.
        receive->offlineMessageBuffer().bufferQueue()->sync([] {});
    }
    std::vector<std::string> events() {
        return recorder->take({chatManager->chatQueue(), receive->offlineMessageBuffer().bufferQueue()});
    }
    // Moves the virtual clock in small steps, letting the buffer's queue catch up after each.
    void advance(double seconds, double step = 0.1) {
        // Adding 0.5 rounds to the nearest whole step. In floating point 2.9 / 0.1 can land just
        // below 29, and a plain cast would then take 28 steps and stop short of the time the test
        // means. A span under half a step moves nothing.
        const auto steps = static_cast<int>(seconds / step + 0.5);
        for (int i = 0; i < steps; ++i) {
            // Draining after each step lets a tick do its work at its own virtual time. One big
            // jump could pass several due times before the buffer's queue had run at all.
            clock->advance(platform::seconds(step));
            receive->offlineMessageBuffer().bufferQueue()->sync([] {});
        }
    }
    std::int64_t unreadOf(const std::string& chatter) {
        // Returns -1 when no such conversation is in memory, which keeps that case apart from a
        // conversation with nothing unread.
        auto conversation = conversations->conversationInMemory(chatter);
        return conversation ? static_cast<std::int64_t>(conversation->unreadMessagesCount()) : -1;
    }
    static bool storedInDatabase(const std::string& id) {
        return DXDBManager::sharedInstance().fetchMessageForID(id).has_value();
    }

    // Declared first among these members, so it is built before the others and destroyed after
    // them.
    platform::ScopedVirtualClock clock;
    std::shared_ptr<QKChatManager> chatManager;
    std::shared_ptr<QKConversationManager> conversations;
    std::shared_ptr<QKChatManagerReceive> receive;
    std::shared_ptr<chattest::FakeChatTransport> transport;
    std::shared_ptr<platform::DispatchQueue> listenerQueue;
    std::shared_ptr<Recorder> recorder;
};

}  // namespace qkrecvtest
