#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Clock.h"

namespace platform {

class DispatchQueue;

enum class NetworkReachability { notDetermined, notReachable, cellular, wifi };
enum class CellularGeneration { unknown, g2, g3, g4 };

struct ReachabilityStatus {
    NetworkReachability reachability = NetworkReachability::notDetermined;
    CellularGeneration cellular = CellularGeneration::unknown;  // for cellular only

    static ReachabilityStatus notReachable() { return {NetworkReachability::notReachable}; }
    static ReachabilityStatus wifi() { return {NetworkReachability::wifi}; }
    static ReachabilityStatus cellularNetwork(CellularGeneration generation) {
        return {NetworkReachability::cellular, generation};
    }

    bool isReachable() const {
        return reachability == NetworkReachability::cellular ||
               reachability == NetworkReachability::wifi;
    }
    bool operator==(const ReachabilityStatus&) const = default;
};

std::string_view toString(NetworkReachability reachability);
std::string_view toString(CellularGeneration generation);

// Posted on the default notification centre, on the main queue, after every change; the
// object is the monitor, the user info {"reachability": "...", "cellular": "..."}.
inline constexpr std::string_view kReachabilityChangedNotification =
    "ReachabilityChangedNotification";

// What the real source looks at: one network interface of the machine.
struct NetworkInterfaceFacts {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasInternetAddress = false;  // IPv4 or IPv6
};
// The rule of the real source: Wi-Fi while a non-loopback interface is up and running with an
// address, otherwise not reachable. (A desktop has no cellular modem to report.)
ReachabilityStatus statusOfInterfaces(const std::vector<NetworkInterfaceFacts>& interfaces);
std::vector<NetworkInterfaceFacts> currentNetworkInterfaces();

// Removes its observer when destroyed.
class ReachabilityObserverToken {
public:
    ~ReachabilityObserverToken();
    ReachabilityObserverToken(const ReachabilityObserverToken&) = delete;
    ReachabilityObserverToken& operator=(const ReachabilityObserverToken&) = delete;

private:
    friend class Reachability;
    struct Impl;
    explicit ReachabilityObserverToken(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Network state monitor. The status stays notDetermined until the first check. It reads the
// machine's interfaces (checked on demand or polled on a timer of the main queue), unless a
// simulated status has been set, which then stands for the network until cleared. Thread-safe;
// observers run on their queue (the main queue by default), one call per change.
class Reachability {
public:
    using Observer = std::function<void(ReachabilityStatus)>;

    Reachability();
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The process's monitor.
    static Reachability& shared();

    ReachabilityStatus status() const;
    // Reads the source now, reports a change, and returns the status.
    ReachabilityStatus checkNow();

    void startMonitoring(Clock::Duration interval = seconds(2));
    void stopMonitoring();
    bool isMonitoring() const;

    // The stand-in source that tests and tools drive.
    void setSimulatedStatus(ReachabilityStatus status);
    void clearSimulatedStatus();

    [[nodiscard]] std::shared_ptr<ReachabilityObserverToken> addObserver(
        Observer observer, std::shared_ptr<DispatchQueue> queue = nullptr);

    struct State;  // opaque; shared with the observer tokens, which may outlive the monitor

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
