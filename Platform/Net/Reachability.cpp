/*
 * Works out a network status from the machine's interfaces, or from a simulated value while one is
 * set, and tells observers and the notification centre when it changes. Manual checks, timer polls
 * and simulated values all end in State::update, which compares with the stored status under the
 * mutex and queues the calls. The monitor holds State by shared pointer, while the poll timer, the
 * queued observer calls and the tokens hold it weakly, so they may outlive the monitor and then do
 * nothing.
 */
#include "Platform/Net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <map>
#include <mutex>
#include <optional>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Timer.h"

namespace platform {

std::string_view toString(NetworkReachability reachability) {
    switch (reachability) {
        case NetworkReachability::notDetermined:
            return "not determined";
        case NetworkReachability::notReachable:
            return "not reachable";
        case NetworkReachability::cellular:
            return "cellular";
        case NetworkReachability::wifi:
            return "Wi-Fi";
    }
    return "not determined";
}

std::string_view toString(CellularGeneration generation) {
    switch (generation) {
        case CellularGeneration::unknown:
            return "unknown";
        case CellularGeneration::g2:
            return "2G";
        case CellularGeneration::g3:
            return "3G";
        case CellularGeneration::g4:
            return "4G";
    }
    return "unknown";
}

// One qualifying interface settles the answer, so order does not matter. The kind of link is not
// examined: a wired eth0 that is up, running and has an address also gives wifi(). An empty list
// gives notReachable().
ReachabilityStatus statusOfInterfaces(const std::vector<NetworkInterfaceFacts>& interfaces) {
    for (const auto& facts : interfaces) {
        if (facts.up && facts.running && !facts.loopback && facts.hasInternetAddress)
            return ReachabilityStatus::wifi();
    }
    return ReachabilityStatus::notReachable();
}

std::vector<NetworkInterfaceFacts> currentNetworkInterfaces() {
    // getifaddrs lists an interface once per address, so entries are merged by name. An eth0 with
    // a link-level entry and an IPv4 entry becomes one record with hasInternetAddress true.
    std::map<std::string, NetworkInterfaceFacts> byName;
    ifaddrs* list = nullptr;
    // A failed listing returns no interfaces, which statusOfInterfaces turns into not reachable
    // rather than not determined.
    if (getifaddrs(&list) != 0) return {};
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        auto& facts = byName[entry->ifa_name];
        facts.name = entry->ifa_name;
        facts.up = facts.up || (entry->ifa_flags & IFF_UP);
        facts.running = facts.running || (entry->ifa_flags & IFF_RUNNING);
        facts.loopback = facts.loopback || (entry->ifa_flags & IFF_LOOPBACK);
        // ifa_addr is null for an interface without an address, so it is tested before the family
        // is read.
        if (entry->ifa_addr &&
            (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6))
            facts.hasInternetAddress = true;
    }
    freeifaddrs(list);
    std::vector<NetworkInterfaceFacts> result;
    for (auto& [name, facts] : byName) result.push_back(std::move(facts));
    return result;
}

struct Reachability::State : std::enable_shared_from_this<Reachability::State> {
    struct Entry {
        Observer observer;
        std::shared_ptr<DispatchQueue> queue;
    };

    const void* owner = nullptr;  // the monitor, as the sender of notifications
    mutable std::mutex mutex;     // guards the members below
    ReachabilityStatus status;
    std::optional<ReachabilityStatus> simulated;
    std::shared_ptr<Timer> timer;
    std::map<std::uint64_t, Entry> observers;
    std::uint64_t nextObserver = 1;

    ReachabilityStatus read() const {
        {
            // The lock covers only the look at the simulated value; the interfaces are listed
            // without it, so status() need not wait for the system call.
            std::lock_guard lock(mutex);
            if (simulated) return *simulated;
        }
        return statusOfInterfaces(currentNetworkInterfaces());
    }

    // Comparing, storing and copying the observers happen under one lock, so two threads bringing
    // the same new status cause one round of calls. An observer added after the copy hears only of
    // later changes.
    void update(ReachabilityStatus next) {
        std::vector<std::pair<std::uint64_t, Entry>> toCall;
        {
            std::lock_guard lock(mutex);
            if (next == status) return;
            status = next;
            toCall.assign(observers.begin(), observers.end());
        }
        std::weak_ptr<State> weakSelf = weak_from_this();
        for (auto& [id, entry] : toCall) {
            auto queue = entry.queue ? entry.queue : DispatchQueue::main();
            queue->async([weakSelf, id = id, observer = entry.observer, next] {
                // An observer removed before the call is due is not called.
                auto self = weakSelf.lock();
                if (!self) return;
                {
                    // The lock ends before the observer runs. The mutex is not recursive, so an
                    // observer that called status() or dropped its token would otherwise deadlock.
                    std::lock_guard lock(self->mutex);
                    if (!self->observers.count(id)) return;
                }
                observer(next);
            });
        }
        // The owner pointer is copied by value and serves as the sender's identity, so this block
        // needs nothing from State when it runs.
        DispatchQueue::main()->async([identity = owner, next] {
            Json info = Json::object();
            info["reachability"] = std::string(toString(next.reachability));
            info["cellular"] = std::string(toString(next.cellular));
            NotificationCenter::defaultCenter().post(kReachabilityChangedNotification,
                                                     NotificationObject(identity), info);
        });
    }
};

struct ReachabilityObserverToken::Impl {
    std::weak_ptr<Reachability::State> state;
    std::uint64_t id = 0;
};

ReachabilityObserverToken::ReachabilityObserverToken(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

ReachabilityObserverToken::~ReachabilityObserverToken() {
    // Once the monitor's state is gone its observers went with it, and there is nothing left to
    // remove.
    if (auto state = impl_->state.lock()) {
        std::lock_guard lock(state->mutex);
        state->observers.erase(impl_->id);
    }
}

Reachability::Reachability() : state_(std::make_shared<State>()) {
    state_->owner = this;
}

Reachability::~Reachability() {
    stopMonitoring();
}

Reachability& Reachability::shared() {
    static auto* monitor = new Reachability();  // lives for the process
    return *monitor;
}

ReachabilityStatus Reachability::status() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

ReachabilityStatus Reachability::checkNow() {
    const auto next = state_->read();
    state_->update(next);
    return next;
}

void Reachability::startMonitoring(Clock::Duration interval) {
    // Ending the old timer first makes a second call replace the polling instead of adding to it.
    // The check that follows gives a status at once, without waiting for the first interval.
    stopMonitoring();
    checkNow();
    // State owns the timer, so a strong capture here would form a cycle and keep both alive.
    std::weak_ptr<State> weakState = state_;
    auto timer = Timer::scheduled(interval, true, [weakState](Timer&) {
        if (auto state = weakState.lock()) state->update(state->read());
    });
    std::lock_guard lock(state_->mutex);
    state_->timer = std::move(timer);
}

void Reachability::stopMonitoring() {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(state_->mutex);
        // The move leaves the stored pointer null, so isMonitoring() turns false and a repeated
        // stop does nothing. The timer is invalidated after the lock is released.
        timer = std::move(state_->timer);
    }
    if (timer) timer->invalidate();
}

bool Reachability::isMonitoring() const {
    std::lock_guard lock(state_->mutex);
    return state_->timer != nullptr;
}

void Reachability::setSimulatedStatus(ReachabilityStatus status) {
    {
        std::lock_guard lock(state_->mutex);
        state_->simulated = status;
    }
    // update() takes the same mutex, so it must be called after the block above has released it.
    state_->update(status);
}

void Reachability::clearSimulatedStatus() {
    {
        std::lock_guard lock(state_->mutex);
        state_->simulated.reset();
    }
    // If the machine's real status equals the simulated one, update() sees no change and nobody is
    // called.
    checkNow();
}

std::shared_ptr<ReachabilityObserverToken> Reachability::addObserver(
    Observer observer, std::shared_ptr<DispatchQueue> queue) {
    auto impl = std::make_unique<ReachabilityObserverToken::Impl>();
    impl->state = state_;
    {
        std::lock_guard lock(state_->mutex);
        // Ids count up from 1 and are not handed out again, so a call queued for a removed
        // observer cannot match a newer one.
        impl->id = state_->nextObserver++;
        state_->observers.emplace(impl->id, State::Entry{std::move(observer), std::move(queue)});
    }
    // The token's constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<ReachabilityObserverToken>(
        new ReachabilityObserverToken(std::move(impl)));
}

}  // namespace platform
