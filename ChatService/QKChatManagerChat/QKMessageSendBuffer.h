#pragma once

// Parks sending threads while the stream is down and a login or reconnect may bring it back:
// each parked thread waits on its own semaphore, keyed by message id, until the buffer releases
// everyone (a successful login or automatic reconnect, the network gone, log-off) or its
// time-out passes. Being released is no promise that the stream is up: the sender looks again.
//
// Threads: parking blocks the calling thread (the send queue, or the caller of a blocking send);
// the chat manager's events reach the buffer on the main queue. The table is guarded by its own
// lock; semaphores are signalled outside it.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ChatService/QKChatManager/QKChatManagerDelegate.h"
#include "Platform/Core/Clock.h"

class QKChatManager;
namespace platform {
class DispatchSemaphore;
}

class QKMessageSendBuffer : public QKChatManagerDelegate,
                            public std::enable_shared_from_this<QKMessageSendBuffer> {
public:
    static std::shared_ptr<QKMessageSendBuffer> create();

    // Listens to the chat manager on the main queue.
    void activeWithChatManager(const std::shared_ptr<QKChatManager>& chatManager);

    // Parks the calling thread up to `timeout` under the message's id (replacing an earlier
    // parking of the same id); returns at once for a null message or one without id.
    void addMessageToBuffer(const std::shared_ptr<QKMessage>& message, platform::Clock::Duration timeout);
    // Releases every parked thread and empties the table.
    void sendAllSemaphoreSignal();
    // Log-off: the same.
    void clearAllBuffer() { sendAllSemaphoreSignal(); }
    std::size_t parkedCount() const;

    // Listener events.
    void didLoginWithInfo(const platform::Json& loginInfo, const QKErrorPtr& error) override;
    void didAutoReconnectFinishedWithError(const QKErrorPtr& error) override;
    void didConnectionStateChanged(QKConnectionState connectionState) override;
    void willAutoReconnect() override {}

    QKMessageSendBuffer() = default;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<platform::DispatchSemaphore>> semaphoreDictionary_;  // guarded by lock_
};
