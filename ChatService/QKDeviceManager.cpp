/*
 * Turns the reachability monitor's status into the library's network types and into connection
 * events. Queries read the monitor each time, while events follow a separate path: the observer
 * calls statusChanged() on a private queue, which compares with lastReachable_ and passes on only
 * real changes. The mutex guards the monitor pointer, the observer and that last state.
 */
#include "ChatService/QKDeviceManager.h"

#include "ChatService/QKChatManager/QKChatManager.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Net/Reachability.h"
#include "Utility/utils/QKLog.h"

namespace {
QKNetworkType typeOf(const platform::ReachabilityStatus& status) {
    switch (status.reachability) {
        case platform::NetworkReachability::wifi: return QKNetworkTypeWiFi;
        case platform::NetworkReachability::cellular:
            switch (status.cellular) {
                case platform::CellularGeneration::g2: return QKNetworkType2G;
                case platform::CellularGeneration::g3: return QKNetworkType3G;
                // Any generation other than 2G and 3G counts as 4G.
                default: return QKNetworkType4G;
            }
        default: return QKNetworkTypeNone;
    }
}
}  // namespace

QKDeviceManager& QKDeviceManager::sharedInstance() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static QKDeviceManager* instance = new QKDeviceManager();
    return *instance;
}

platform::Reachability& QKDeviceManager::monitor() const {
    std::lock_guard lock(mutex_);
    return monitor_ != nullptr ? *monitor_ : platform::Reachability::shared();
}

QKNetworkType QKDeviceManager::networkType() const {
    auto& reachability = monitor();
    auto status = reachability.status();
    // Before the monitor has its first result, the state is checked on the spot; otherwise an
    // early caller would be told there is no network.
    if (status.reachability == platform::NetworkReachability::notDetermined) status = reachability.checkNow();
    return typeOf(status);
}

bool QKDeviceManager::isNetworkReachable() const { return networkType() != QKNetworkTypeNone; }

void QKDeviceManager::startMonitoring(platform::Reachability* reachability) {
    static auto queue = platform::DispatchQueue::create("QKDeviceManager.network");
    std::lock_guard lock(mutex_);
    monitor_ = reachability;
    auto& source = monitor_ != nullptr ? *monitor_ : platform::Reachability::shared();
    auto status = source.status();
    // An undetermined state counts as reachable. A first report of a working network then causes
    // no event, while a first report of none does.
    lastReachable_ = status.reachability == platform::NetworkReachability::notDetermined || status.isReachable();
    observer_ = source.addObserver([this](platform::ReachabilityStatus changed) { statusChanged(changed); }, queue);
}

void QKDeviceManager::stopMonitoring() {
    std::lock_guard lock(mutex_);
    observer_.reset();
    monitor_ = nullptr;
}

void QKDeviceManager::statusChanged(const platform::ReachabilityStatus& status) {
    bool reachable = status.isReachable();
    {
        std::lock_guard lock(mutex_);
        // Moving from Wi-Fi to cellular ends here, since both are reachable.
        if (reachable == lastReachable_) return;
        lastReachable_ = reachable;
    }
    QKLOG_INFO("QKDeviceManager", "statusChanged", reachable ? "network is back" : "network is gone");
    // Runs after the lock is released, because a listener may call back into networkType(), which
    // takes the same mutex.
    QKChatManager::sharedInstance()->delegates().invoke(&QKChatManagerUtilDelegate::didConnectionStateChanged,
                                                        reachable ? QKConnectionConnected : QKConnectionDisconnected);
}
