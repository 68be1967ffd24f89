#include "ChatService/QKChatManager/QKChatManager.h"

#include "ChatService/QKChatManager/internal/QKStreamConnection.h"

namespace {
// Address of this tag marks "chat_queue", so code can tell whether it already runs there.
int kChatQueueTag = 0;
}  // namespace

std::shared_ptr<QKChatManager> QKChatManager::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<QKChatManager>* instance = nullptr;
    std::call_once(once, [] { instance = new std::shared_ptr<QKChatManager>(new QKChatManager()); });
    return *instance;
}

QKChatManager::QKChatManager()
    : chatQueue_(platform::DispatchQueue::create("chat_queue", platform::DispatchQueue::Kind::serial)),
      sendMessageQueue_(platform::DispatchQueue::create("sendMessageQueue", platform::DispatchQueue::Kind::concurrent)) {
    chatQueue_->setSpecific(&kChatQueueTag, &kChatQueueTag);
    loadSDKOptionsFromDatabase();
}

QKChatManager::~QKChatManager() { semaphoreTracker_.removeAll(); }

void QKChatManager::addDelegate(const std::shared_ptr<IChatManagerDelegate>& delegate, QueuePtr delegateQueue) {
    delegates_.addDelegate(delegate, std::move(delegateQueue));
}

void QKChatManager::removeDelegate(const IChatManagerDelegate* delegate) { delegates_.removeDelegate(delegate); }

bool QKChatManager::isOnChatQueue() const {
    return platform::DispatchQueue::getSpecificOfCurrent(&kChatQueueTag) == &kChatQueueTag;
}

void QKChatManager::runOnChatQueueSync(const std::function<void()>& block) {
    if (isOnChatQueue()) {
        block();
    } else {
        chatQueue_->sync(block);
    }
}

bool QKChatManager::isLoggedIn() const {
    auto state = loginState();
    return state == QKLoginStateLoggedIn || state == QKLoginStateCountedAsLoggedIn;
}

bool QKChatManager::isConnected() const {
    auto connection = streamConnection();
    return connection && connection->isConnected();
}

void QKChatManager::setStreamConnection(std::shared_ptr<QKStreamConnection> connection) {
    std::lock_guard lock(mutex_);
    streamConnection_ = std::move(connection);
}

std::shared_ptr<QKStreamConnection> QKChatManager::streamConnection() const {
    std::lock_guard lock(mutex_);
    return streamConnection_;
}

std::shared_ptr<QKChatManagerChat> QKChatManager::chat() const {
    std::lock_guard lock(mutex_);
    return chat_.lock();
}

void QKChatManager::setChat(const std::shared_ptr<QKChatManagerChat>& chat) {
    std::lock_guard lock(mutex_);
    chat_ = chat;
}

std::shared_ptr<QKChatManagerBuddy> QKChatManager::buddies() const {
    std::lock_guard lock(mutex_);
    return buddies_.lock();
}

void QKChatManager::setBuddies(const std::shared_ptr<QKChatManagerBuddy>& buddies) {
    std::lock_guard lock(mutex_);
    buddies_ = buddies;
}
