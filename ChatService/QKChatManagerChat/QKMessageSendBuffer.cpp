/*
 * Blocks a sender on a semaphore of its own until a chat manager event or the time-out ends the
 * wait. Both sides meet in the table, and whoever takes an entry out of it does so under the lock.
 */
#include "ChatService/QKChatManagerChat/QKMessageSendBuffer.h"

#include <vector>

#include "ChatService/Messages/QKMessage.h"
#include "ChatService/QKChatManager/QKChatManager.h"
#include "Platform/Core/DispatchQueue.h"

std::shared_ptr<QKMessageSendBuffer> QKMessageSendBuffer::create() { return std::make_shared<QKMessageSendBuffer>(); }

void QKMessageSendBuffer::activeWithChatManager(const std::shared_ptr<QKChatManager>& chatManager) {
    // shared_from_this() needs an owning shared_ptr, so make the buffer through create().
    if (chatManager) chatManager->addDelegate(shared_from_this(), nullptr);
}

void QKMessageSendBuffer::addMessageToBuffer(const std::shared_ptr<QKMessage>& message,
                                             platform::Clock::Duration timeout) {
    if (!message || message->messageId().empty()) return;
    auto semaphore = std::make_shared<platform::DispatchSemaphore>(0);
    {
        std::lock_guard lock(lock_);
        // Listed before the wait starts: a release that comes in between leaves its signal in the
        // semaphore, and the wait returns at once.
        semaphoreDictionary_[message->messageId()] = semaphore;
    }
    // Waits without the lock, or no release could get at the table.
    semaphore->waitFor(timeout);
    // A time-out leaves the entry behind; drop it unless a later parking replaced it.
    std::lock_guard lock(lock_);
    auto found = semaphoreDictionary_.find(message->messageId());
    if (found != semaphoreDictionary_.end() && found->second == semaphore) semaphoreDictionary_.erase(found);
}

void QKMessageSendBuffer::sendAllSemaphoreSignal() {
    std::map<std::string, std::shared_ptr<platform::DispatchSemaphore>> parked;
    {
        std::lock_guard lock(lock_);
        // Parkings added after the swap stay for the next release.
        parked.swap(semaphoreDictionary_);
    }
    for (auto& [id, semaphore] : parked) semaphore->signal();
}

std::size_t QKMessageSendBuffer::parkedCount() const {
    std::lock_guard lock(lock_);
    return semaphoreDictionary_.size();
}

void QKMessageSendBuffer::didLoginWithInfo(const platform::Json&, const QKErrorPtr& error) {
    // A failed login leaves the senders parked for a later attempt or their time-out.
    if (!error) sendAllSemaphoreSignal();
}

void QKMessageSendBuffer::didAutoReconnectFinishedWithError(const QKErrorPtr& error) {
    if (!error) sendAllSemaphoreSignal();
}

void QKMessageSendBuffer::didConnectionStateChanged(QKConnectionState connectionState) {
    if (connectionState == QKConnectionDisconnected) sendAllSemaphoreSignal();
}
