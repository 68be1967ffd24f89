/*
 * Exercises the monitor mainly through simulated statuses, so results do not depend on the
 * machine, and runs the main loop by hand to deliver what was queued. One test uses the real
 * interfaces, but compares them only with a second reading of the same source. Observers and
 * notifications arrive asynchronously, so each test that expects a call pumps the loop before
 * checking.
 */
#include "Platform/Net/Reachability.h"

#include <gtest/gtest.h>

#include "Platform/Core/Clock.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/RunLoop.h"

namespace platform {
namespace {

using Status = ReachabilityStatus;

TEST(Reachability, StandInTransitionsReachObserversOncePerChange) {
    Reachability monitor;
    EXPECT_EQ(monitor.status().reachability, NetworkReachability::notDetermined);
    std::vector<Status> seen;
    // The token must stay in a variable: dropping it would remove the observer before the first
    // step.
    auto token = monitor.addObserver([&](Status status) { seen.push_back(status); });

    const std::vector<Status> steps = {
        Status::wifi(),
        Status::wifi(),  // no change, no call
        Status::cellularNetwork(CellularGeneration::g3),
        Status::cellularNetwork(CellularGeneration::g4),  // a new kind is a change
        Status::notReachable(),
        Status::wifi(),
    };
    for (const auto& step : steps) monitor.setSimulatedStatus(step);
    // Six steps with one repeat make five calls. The drain after the wait lets a wrong sixth call
    // arrive, so that the comparison would catch it.
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 5; }));
    RunLoop::main().drain();
    const std::vector<Status> expected = {
        Status::wifi(), Status::cellularNetwork(CellularGeneration::g3),
        Status::cellularNetwork(CellularGeneration::g4), Status::notReachable(), Status::wifi()};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(monitor.status(), Status::wifi());
    EXPECT_TRUE(monitor.status().isReachable());
    EXPECT_EQ(monitor.checkNow(), Status::wifi()) << "the stand-in holds until cleared";
}

TEST(Reachability, PostsTheChangeNotificationOnTheMainQueue) {
    Reachability monitor;
    std::vector<std::string> kinds;
    const void* sender = nullptr;
    // Passing the monitor as the object limits the observer to this sender, so other monitors'
    // posts are not counted.
    auto observer = NotificationCenter::defaultCenter().addObserverForName(
        kReachabilityChangedNotification, NotificationObject(&monitor), nullptr,
        [&](const Notification& n) {
            EXPECT_TRUE(isMainThread());
            sender = n.object.identity();
            kinds.push_back(n.info()["reachability"].get<std::string>() + "/" +
                            n.info()["cellular"].get<std::string>());
        });
    monitor.setSimulatedStatus(Status::cellularNetwork(CellularGeneration::g2));
    ASSERT_TRUE(pumpUntil([&] { return !kinds.empty(); }));
    EXPECT_EQ(kinds, std::vector<std::string>{"cellular/2G"});
    EXPECT_EQ(sender, &monitor);
}

TEST(Reachability, ObserverGoneBeforeDeliveryIsNotCalled) {
    Reachability monitor;
    int calls = 0;
    auto token = monitor.addObserver([&](Status) { ++calls; });
    monitor.setSimulatedStatus(Status::notReachable());
    // The token's destructor erases the id, and the queued call looks that id up before calling,
    // so the drain runs it without effect.
    token.reset();  // the call is queued but not yet run
    RunLoop::main().drain();
    EXPECT_EQ(calls, 0);
}

TEST(Reachability, InterfaceRuleReportsWifiOnlyForALiveNonLoopbackInterface) {
    // The flags after the name are, in order, up, running, loopback and hasInternetAddress.
    const NetworkInterfaceFacts loopback{"lo", true, true, true, true};
    const NetworkInterfaceFacts ethernet{"eth0", true, true, false, true};
    const NetworkInterfaceFacts down{"eth0", false, false, false, true};
    const NetworkInterfaceFacts notRunning{"eth0", true, false, false, true};
    const NetworkInterfaceFacts noAddress{"eth0", true, true, false, false};
    // The third case puts all the failing interfaces together: notRunning and noAddress each miss
    // a single condition, and their partial merits must not add up to a live one.
    const std::vector<std::pair<std::vector<NetworkInterfaceFacts>, Status>> cases = {
        {{}, Status::notReachable()},
        {{loopback}, Status::notReachable()},
        {{loopback, down, notRunning, noAddress}, Status::notReachable()},
        {{loopback, ethernet}, Status::wifi()},
    };
    for (const auto& [interfaces, expected] : cases)
        EXPECT_EQ(statusOfInterfaces(interfaces), expected) << interfaces.size() << " interfaces";
}

TEST(Reachability, RealSourceDeterminesAStatusAndMonitoringStops) {
    // Declared before the monitor so that it is destroyed after it, and the monitor's own stop
    // still happens under the virtual clock.
    ScopedVirtualClock clock;
    Reachability monitor;
    const auto status = monitor.checkNow();
    EXPECT_NE(status.reachability, NetworkReachability::notDetermined);
    EXPECT_EQ(status, statusOfInterfaces(currentNetworkInterfaces()));
    monitor.startMonitoring(seconds(2));
    EXPECT_TRUE(monitor.isMonitoring());
    // With an interval of 2 seconds the polls fall at 2 and 4 seconds; the next, at 6, is not
    // reached.
    clock->advance(seconds(5));  // polls twice; the machine's state did not change
    EXPECT_EQ(monitor.status(), status);
    monitor.stopMonitoring();
    EXPECT_EQ(clock->pendingDeadlines(), 0u) << "the poll timer ends with monitoring";
    EXPECT_FALSE(monitor.isMonitoring());
    monitor.setSimulatedStatus(Status::cellularNetwork(CellularGeneration::g4));
    // Clearing checks the interfaces at once, so the stored status can be compared without pumping
    // the loop.
    monitor.clearSimulatedStatus();
    EXPECT_EQ(monitor.status(), status) << "clearing goes back to the machine's interfaces";
}

}  // namespace
}  // namespace platform
