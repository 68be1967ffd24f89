#pragma once

#include <memory>
#include <mutex>

#include "ChatService/Base/QKChatManagerDefines.h"

namespace platform {
class Reachability;
class ReachabilityObserverToken;
struct ReachabilityStatus;
}  // namespace platform

// The device manager: the network monitor the chat library consults before it talks to its
// servers. It follows Platform/Net's reachability monitor and tells the chat manager's
// listeners when the network goes (didConnectionStateChanged 1) and comes back (0).
// Thread-safe.
class QKDeviceManager {
public:
    static QKDeviceManager& sharedInstance();

    QKNetworkType networkType() const;
    bool isNetworkReachable() const;

    // Follows `monitor` (the process's one unless given) from now on.
    void startMonitoring(platform::Reachability* monitor = nullptr);
    void stopMonitoring();

private:
    QKDeviceManager() = default;
    void statusChanged(const platform::ReachabilityStatus& status);
    platform::Reachability& monitor() const;

    mutable std::mutex mutex_;
    platform::Reachability* monitor_ = nullptr;  // not owned; the process's monitor outlives us
    std::shared_ptr<platform::ReachabilityObserverToken> observer_;
    bool lastReachable_ = true;
};

using IDeviceManager = QKDeviceManager;
