/*
 * Turns single offline messages into batched listener events by means of a status, two lists and a
 * timer that live on one serial queue. The public calls that touch them post a block to that
 * queue, so blocks run in the order they were handed over. The first message moves the status to
 * receiving and starts the timer; each tick then either announces and empties the lists or,
 * finding both empty, finishes the period. A manual finish or a reset cuts this cycle short.
 */
#include "ChatService/QKChatManagerChat/Receive/QKOfflineMessageBuffer.h"

#include <algorithm>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/Base/QKQueueCheck.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Clock.h"
#include "Platform/Core/Timer.h"

namespace {

// A wait from the settings; a missing or non-positive value keeps the default, so a bad
// setting cannot make the timer spin.
double waitSetting(const char* name, double fallback) {
    // The test is written as "greater than zero", so NaN falls back too.
    auto value = platform::DeploymentSettings::number(name);
    return value && *value > 0 ? *value : fallback;
}

}  // namespace

std::shared_ptr<QKOfflineMessageBuffer> QKOfflineMessageBuffer::initWithDelegate(
    std::shared_ptr<QKChatManager> delegate) {
    // The constructor is private, which rules out make_shared; the object must be owned by a
    // shared_ptr because the methods call shared_from_this.
    return std::shared_ptr<QKOfflineMessageBuffer>(new QKOfflineMessageBuffer(std::move(delegate)));
}

QKOfflineMessageBuffer::QKOfflineMessageBuffer(std::shared_ptr<QKChatManager> delegate)
    : delegate_(std::move(delegate)),
      queue_(platform::DispatchQueue::create("bufferQueue")),
      cacheSeconds_(waitSetting("chat.waits.offlineMessageSeconds", 3)),
      cacheSecondsBackup_(cacheSeconds_.load()),
      chatroomCacheSeconds_(waitSetting("chat.waits.offlineChatroomMessageSeconds", 1)) {}

QKOfflineMessageBuffer::~QKOfflineMessageBuffer() {
    if (timer_) timer_->invalidate();
}

void QKOfflineMessageBuffer::startReceiveOfflineMessage(const QKMessagePtr& message, bool isCmd) {
    if (!message) return;
    auto self = shared_from_this();
    queue_->async([self, message, isCmd] {
        // Runs before the message is stored, so listeners are told that a period begins before any
        // batch of it.
        self->startPeriodWith(*message);
        (isCmd ? self->offlineCmdMessages_ : self->offlineMessages_).push_back(message);
    });
}

void QKOfflineMessageBuffer::startReceiveOfflineMessages(std::vector<QKMessagePtr> messages) {
    // Nulls go first because front() is dereferenced to start the period, and later steps
    // dereference every stored message.
    std::erase(messages, nullptr);
    if (messages.empty()) return;
    auto self = shared_from_this();
    queue_->async([self, messages = std::move(messages)] {
        self->startPeriodWith(*messages.front());
        self->offlineMessages_.insert(self->offlineMessages_.end(), messages.begin(), messages.end());
    });
}

void QKOfflineMessageBuffer::startPeriodWith(const QKMessage& first) {
    QK_ASSERT_ON_QUEUE(queue_);
    if (status_ == QKOfflineMessageStatusReceiving) return;
    // Must precede startTimer, which reads this value. The backup brings the configured interval
    // back after a chatroom period: with the defaults, 1 s for that period, then 3 s for the next
    // one that starts with another kind of message.
    cacheSeconds_ = first.messageType() == QKMessageTypeChatRoom ? chatroomCacheSeconds_ : cacheSecondsBackup_.load();
    status_ = QKOfflineMessageStatusReceiving;
    startTimer();
    delegate_->delegates().invoke(&QKChatManagerChatDelegate::willReceiveOfflineMessages);
}

void QKOfflineMessageBuffer::manualFinishedReceiveOfflineMessage() {
    auto self = shared_from_this();
    queue_->async([self] {
        self->stopTimer();
        // Without a period under way the call ends here, so repeated calls send no second set of
        // finish events.
        if (self->status_ != QKOfflineMessageStatusReceiving) return;
        self->status_ = QKOfflineMessageStatusFinished;
        // Remembered for the unread count event, which comes after the finish events here and is
        // left out if nothing was waiting.
        const bool gathered = !self->offlineMessages_.empty() || !self->offlineCmdMessages_.empty();
        auto& delegates = self->delegate_->delegates();
        if (!self->offlineMessages_.empty()) {
            delegates.invoke(&QKChatManagerChatDelegate::didReceiveOfflineMessages, self->offlineMessages_);
        }
        if (!self->offlineCmdMessages_.empty()) {
            delegates.invoke(&QKChatManagerChatDelegate::didReceiveOfflineCmdMessages, self->offlineCmdMessages_);
        }
        delegates.invoke(&QKChatManagerChatDelegate::didFinishedReceiveOfflineMessages);
        delegates.invoke(&QKChatManagerChatDelegate::didFinishedReceiveOfflineCmdMessages);
        if (gathered) delegates.invoke(&QKChatManagerChatDelegate::didUnreadMessagesCountChanged);
        self->offlineMessages_.clear();
        self->offlineCmdMessages_.clear();
    });
}

void QKOfflineMessageBuffer::resetOfflineMessageBuffer() {
    auto self = shared_from_this();
    queue_->async([self] {
        self->stopTimer();
        // Listeners hear nothing of a reset; the next message starts a fresh period.
        self->status_ = QKOfflineMessageStatusIdle;
        self->offlineMessages_.clear();
        self->offlineCmdMessages_.clear();
    });
}

void QKOfflineMessageBuffer::clearOfflineMessagesForChatter(const std::string& chatter) {
    auto self = shared_from_this();
    queue_->async([self, chatter] {
        auto ofChatter = [&](const QKMessagePtr& m) { return m->conversationChatter() == chatter; };
        // Status and timer stay as they are: if this empties both lists, the next tick finishes
        // the period without a batch.
        std::erase_if(self->offlineMessages_, ofChatter);
        std::erase_if(self->offlineCmdMessages_, ofChatter);
    });
}

void QKOfflineMessageBuffer::setOfflineMessageCacheSeconds(double seconds) {
    if (!(seconds > 0)) return;
    // A timer already running keeps its old interval; the new one applies from the next
    // startTimer, at the latest after the coming tick.
    cacheSeconds_ = seconds;
    cacheSecondsBackup_ = seconds;
}

void QKOfflineMessageBuffer::startTimer() {
    QK_ASSERT_ON_QUEUE(queue_);
    if (timer_) return;
    // The buffer owns the timer, so a strong pointer in the callback would form a cycle and keep
    // both alive.
    std::weak_ptr<QKOfflineMessageBuffer> weak = weak_from_this();
    timer_ = platform::Timer::scheduled(
        platform::seconds(cacheSeconds_.load()), true,
        [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->tick();
        },
        queue_);
}

void QKOfflineMessageBuffer::stopTimer() {
    QK_ASSERT_ON_QUEUE(queue_);
    if (!timer_) return;
    timer_->invalidate();
    timer_.reset();
}

void QKOfflineMessageBuffer::tick() {
    QK_ASSERT_ON_QUEUE(queue_);
    // The timer repeats, but each tick drops it and builds a new one, which picks up a changed
    // interval. One message at 0 s with a 3 s interval is announced at about 3 s, and the period
    // finishes at about 6 s.
    stopTimer();
    if (status_ != QKOfflineMessageStatusReceiving) return;
    if (offlineMessages_.empty() && offlineCmdMessages_.empty()) {
        status_ = QKOfflineMessageStatusFinished;
        auto& delegates = delegate_->delegates();
        delegates.invoke(&QKChatManagerChatDelegate::didFinishedReceiveOfflineMessages);
        delegates.invoke(&QKChatManagerChatDelegate::didFinishedReceiveOfflineCmdMessages);
        return;
    }
    startTimer();
    announceGathered();
}

// Expects at least one non-empty list, which tick has checked, so the unread count event needs no
// condition.
void QKOfflineMessageBuffer::announceGathered() {
    QK_ASSERT_ON_QUEUE(queue_);
    auto& delegates = delegate_->delegates();
    if (!offlineMessages_.empty()) {
        delegates.invoke(&QKChatManagerChatDelegate::didReceiveOfflineMessages, offlineMessages_);
    }
    if (!offlineCmdMessages_.empty()) {
        delegates.invoke(&QKChatManagerChatDelegate::didReceiveOfflineCmdMessages, offlineCmdMessages_);
    }
    delegates.invoke(&QKChatManagerChatDelegate::didUnreadMessagesCountChanged);
    offlineMessages_.clear();
    offlineCmdMessages_.clear();
}
