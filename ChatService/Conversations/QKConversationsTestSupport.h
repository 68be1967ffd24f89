#pragma once

// Shared fixture of the conversation tests: the message fixture with the account's database
// open, a conversation manager of their own and a listener that records its events.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ChatService/Conversations/QKConversation.h"
#include "ChatService/Conversations/QKConversationManager.h"
#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "Platform/Core/DispatchQueue.h"
#include "Testing/testkit/EventRecorder.h"

namespace qkconvtest {

using qkmsgtest::kAccount;

// Records each event as "list:<count>" or "unread", and whether it ran on its queue.
class RecordingListener : public QKConversationManagerDelegate, public platform::EventRecorder<std::string> {
public:
    explicit RecordingListener(std::shared_ptr<platform::DispatchQueue> queue) : queue_(std::move(queue)) {}

    void didUpdateConversationList(const std::vector<QKConversationPtr>& list) override {
        record("list:" + std::to_string(list.size()));
    }
    void didUnreadMessagesCountChanged() override { record("unread"); }

    // Waits for what was sent so far, then hands it over and forgets it.
    std::vector<std::string> take() {
        queue_->sync([] {});
        return EventRecorder::take();
    }
    bool allOnOwnQueue() {
        queue_->sync([] {});
        return allOnOwnQueue_;
    }

private:
    void record(std::string event) {
        if (!queue_->isCurrent()) allOnOwnQueue_ = false;
        add(std::move(event));
    }

    std::shared_ptr<platform::DispatchQueue> queue_;
    std::atomic<bool> allOnOwnQueue_{true};
};

// Counts announcements of a conversation, synchronously.
class CountingConversationDelegate : public ConversationDelegate {
public:
    void didUnreadMessagesChanged() override { ++count; }
    int count = 0;
};

class ConversationsTest : public qkmsgtest::MessagesTest {
protected:
    void SetUp() override {
        qkmsgtest::MessagesTest::SetUp();
        openDatabase();
        manager_ = QKConversationManager::create();
        listenerQueue_ = platform::DispatchQueue::create("test.listener");
        listener_ = std::make_shared<RecordingListener>(listenerQueue_);
        manager_->addDelegate(listener_, listenerQueue_);
    }

    // A text message of the chatter at the time; received (from the chatter) unless `own`.
    static QKMessagePtr textMessage(const std::string& chatter, std::int64_t timestamp, bool isRead = false,
                                    bool own = false, std::int64_t messageType = QKMessageTypeChat) {
        auto body = QKTextMessageBody::initWithChatObject(QKChatText::initWithText("hello"));
        auto message = own ? QKMessage::initWithReceiver(chatter, kAccount, {body})
                           : QKMessage::initWithReceiver(kAccount, chatter, {body});
        message->setConversationChatter(chatter);
        message->setTimestamp(timestamp);
        message->setIsRead(isRead);
        message->setMessageType(messageType);
        return message;
    }

    // A conversation not kept by the manager, announcing to `delegate`.
    static QKConversationPtr looseConversation(const std::string& chatter,
                                               const std::shared_ptr<ConversationDelegate>& delegate) {
        auto internal = QKConversationInternal::initWithChatter(chatter, QKConversationTypeChat);
        internal->setDelegate(delegate);
        return std::make_shared<QKConversation>(internal);
    }

    static std::vector<std::int64_t> times(const std::optional<QKConversation::Messages>& messages) {
        std::vector<std::int64_t> result;
        if (messages) {
            for (const auto& message : *messages) result.push_back(message->timestamp());
        }
        return result;
    }

    static DXDBManager& db() { return DXDBManager::sharedInstance(); }

    std::shared_ptr<QKConversationManager> manager_;
    std::shared_ptr<platform::DispatchQueue> listenerQueue_;
    std::shared_ptr<RecordingListener> listener_;
};

}  // namespace qkconvtest
