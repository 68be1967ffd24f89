#pragma once

// Gathers the messages the server kept while the user was away and announces them in batches:
// a receiving period starts with its first offline message, every interval the gathered
// messages go to the chat manager's listeners, and the period ends after an interval in which
// nothing arrived (or at once when an online message arrives).
//
// Threads: every change of the lists, the status and the timer runs on the serial queue
// "bufferQueue"; callers hand work over asynchronously. The status and the interval may be read
// from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChatService/Messages/QKMessage.h"
#include "Platform/Core/DispatchQueue.h"

class QKChatManager;
namespace platform {
class Timer;
}

enum QKOfflineMessageStatus : std::int64_t {
    QKOfflineMessageStatusIdle = 0,
    QKOfflineMessageStatusReceiving = 1,
    QKOfflineMessageStatusFinished = 2,
};

class QKOfflineMessageBuffer : public std::enable_shared_from_this<QKOfflineMessageBuffer> {
public:
    using QueuePtr = std::shared_ptr<platform::DispatchQueue>;

    // Events go to the chat manager's listeners. The intervals come from the settings
    // "chat.waits.offlineMessageSeconds" (3) and "chat.waits.offlineChatroomMessageSeconds" (1).
    static std::shared_ptr<QKOfflineMessageBuffer> initWithDelegate(std::shared_ptr<QKChatManager> delegate);
    ~QKOfflineMessageBuffer();
    QKOfflineMessageBuffer(const QKOfflineMessageBuffer&) = delete;
    QKOfflineMessageBuffer& operator=(const QKOfflineMessageBuffer&) = delete;

    // Adds one offline message; the first of a receiving period starts it (1 s ticks when that
    // first message is a chatroom message).
    void startReceiveOfflineMessage(const QKMessagePtr& message, bool isCmd);
    // Adds offline messages (no commands) in one hand-over; the first decides as above.
    void startReceiveOfflineMessages(std::vector<QKMessagePtr> messages);
    // Ends the receiving period at once, announcing what was gathered.
    void manualFinishedReceiveOfflineMessage();
    // Log-off: timer stopped, status idle, lists emptied.
    void resetOfflineMessageBuffer();
    // Leaving a group or chatroom: its gathered messages are dropped.
    void clearOfflineMessagesForChatter(const std::string& chatter);

    // Sets the configured interval and the one of the current period.
    void setOfflineMessageCacheSeconds(double seconds);
    // The interval of the current receiving period.
    double offlineMessageCacheSeconds() const { return cacheSeconds_.load(); }
    std::int64_t offlineMessageStatus() const { return status_.load(); }

    const QueuePtr& bufferQueue() const { return queue_; }

private:
    explicit QKOfflineMessageBuffer(std::shared_ptr<QKChatManager> delegate);
    // A receiving period begins with this message unless one is under way.
    void startPeriodWith(const QKMessage& first);  // on queue_
    void startTimer();  // on queue_
    void stopTimer();   // on queue_
    void tick();        // on queue_
    void announceGathered();  // on queue_

    const std::shared_ptr<QKChatManager> delegate_;
    const QueuePtr queue_;
    std::atomic<double> cacheSeconds_;
    std::atomic<double> cacheSecondsBackup_;
    const double chatroomCacheSeconds_;
    std::atomic<std::int64_t> status_{QKOfflineMessageStatusIdle};
    // On queue_ only:
    std::shared_ptr<platform::Timer> timer_;
    std::vector<QKMessagePtr> offlineMessages_;
    std::vector<QKMessagePtr> offlineCmdMessages_;
};
