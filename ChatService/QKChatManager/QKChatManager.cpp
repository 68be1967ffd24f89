/*
 * Holds the shared base of the process-wide chat manager: its creation, listener registration,
 * queues, state queries and the slots through which the chat, buddy, group, chatroom and robot
 * parts are reached. The constructor creates the queues and helpers, tags the chat queue and then
 * loads the stored options. The stream connection is owned here, while the parts are only
 * observed, and one mutex guards all these pointers. Getters hand out owning copies, so callers
 * work on them after the lock is released.
 */
#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKSemaphoreTracker.h"
#include "ChatService/QKChatManager/internal/QKUsernameConverter.h"

#include "ChatService/QKChatManager/internal/QKStreamConnection.h"

namespace {
// Address of this tag marks "chat_queue", so code can tell whether it already runs there.
int kChatQueueTag = 0;
}  // namespace

std::shared_ptr<QKChatManager> QKChatManager::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<QKChatManager>* instance = nullptr;
    // The pointer is never deleted, so the manager outlives static destruction at exit. Plain new
    // is used because make_shared cannot reach the private constructor.
    std::call_once(once, [] { instance = new std::shared_ptr<QKChatManager>(new QKChatManager()); });
    return *instance;
}

QKChatManager::QKChatManager()
    : chatQueue_(platform::DispatchQueue::create("chat_queue", platform::DispatchQueue::Kind::serial)),
      sendMessageQueue_(platform::DispatchQueue::create("sendMessageQueue", platform::DispatchQueue::Kind::concurrent)),
      semaphoreTracker_(std::make_unique<QKSemaphoreTracker>()),
      usernameConverter_(std::make_unique<QKUsernameConverter>()) {
    chatQueue_->setSpecific(&kChatQueueTag, &kChatQueueTag);
    // This runs inside the call_once of sharedInstance(), so nothing it reaches may call
    // sharedInstance() again, or it would wait on itself.
    loadSDKOptionsFromDatabase();
}

QKChatManager::~QKChatManager() { semaphoreTracker_->removeAll(); }

void QKChatManager::addDelegate(const std::shared_ptr<IChatManagerDelegate>& delegate, QueuePtr delegateQueue) {
    delegates_.addDelegate(delegate, std::move(delegateQueue));
}

void QKChatManager::removeDelegate(const IChatManagerDelegate* delegate) { delegates_.removeDelegate(delegate); }

bool QKChatManager::isOnChatQueue() const {
    return platform::DispatchQueue::getSpecificOfCurrent(&kChatQueueTag) == &kChatQueueTag;
}

void QKChatManager::runOnChatQueueSync(const std::function<void()>& block) {
    // The queue is serial, so a synchronous dispatch from one of its own blocks would wait for
    // itself forever; nested calls therefore run in place.
    if (isOnChatQueue()) {
        block();
    } else {
        chatQueue_->sync(block);
    }
}

bool QKChatManager::isLoggedIn() const {
    // One read serves both comparisons, so a concurrent state change cannot split them. States 6
    // and 8 give true; 7, logging off, gives false.
    auto state = loginState();
    return state == QKLoginStateLoggedIn || state == QKLoginStateCountedAsLoggedIn;
}

bool QKChatManager::isConnected() const {
    // The local copy keeps the connection alive during the call, which runs without mutex_ held.
    auto connection = streamConnection();
    return connection && connection->isConnected();
}

void QKChatManager::setStreamConnection(std::shared_ptr<QKStreamConnection> connection, QKLibraryKey) {
    std::lock_guard lock(mutex_);
    streamConnection_ = std::move(connection);
}

std::shared_ptr<QKStreamConnection> QKChatManager::streamConnection() const {
    std::lock_guard lock(mutex_);
    return streamConnection_;
}

namespace {

template <class Part>
std::shared_ptr<Part> partOf(std::mutex& mutex, const std::weak_ptr<Part>& part) {
    std::lock_guard lock(mutex);
    // Yields null when the part was never plugged in or has since been destroyed, so callers must
    // check.
    return part.lock();
}

template <class Part>
void plugIn(std::mutex& mutex, std::weak_ptr<Part>& slot, const std::shared_ptr<Part>& part) {
    std::lock_guard lock(mutex);
    // Storing a weak reference leaves the part's lifetime to its owners; passing null empties the
    // slot.
    slot = part;
}

}  // namespace

std::shared_ptr<QKChatManagerChat> QKChatManager::chat() const { return partOf(mutex_, chat_); }
void QKChatManager::setChat(const std::shared_ptr<QKChatManagerChat>& chat, QKLibraryKey) { plugIn(mutex_, chat_, chat); }
std::shared_ptr<QKChatManagerBuddy> QKChatManager::buddies() const { return partOf(mutex_, buddies_); }
void QKChatManager::setBuddies(const std::shared_ptr<QKChatManagerBuddy>& buddies, QKLibraryKey) {
    plugIn(mutex_, buddies_, buddies);
}
std::shared_ptr<QKChatManagerGroup> QKChatManager::groups() const { return partOf(mutex_, groups_); }
void QKChatManager::setGroups(const std::shared_ptr<QKChatManagerGroup>& groups, QKLibraryKey) {
    plugIn(mutex_, groups_, groups);
}
std::shared_ptr<QKChatManagerChatroom> QKChatManager::chatrooms() const { return partOf(mutex_, chatrooms_); }
void QKChatManager::setChatrooms(const std::shared_ptr<QKChatManagerChatroom>& chatrooms, QKLibraryKey) {
    plugIn(mutex_, chatrooms_, chatrooms);
}
std::shared_ptr<QKChatManagerRobot> QKChatManager::robots() const { return partOf(mutex_, robots_); }
void QKChatManager::setRobots(const std::shared_ptr<QKChatManagerRobot>& robots, QKLibraryKey) {
    plugIn(mutex_, robots_, robots);
}
