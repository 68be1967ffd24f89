/*
 * Holds only whether a sensor exists; the flags themselves stay in Device::current(), so both
 * routes read the same values.
 */
#include "Platform/Device/ProximitySensor.h"

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/UI/Screen.h"

namespace platform {

ProximitySensor& ProximitySensor::shared() {
    static ProximitySensor sensor;
    return sensor;
}

void ProximitySensor::setMonitoringEnabled(bool enabled) {
    auto& device = Device::current();
    device.proximityMonitoringEnabled = enabled && present_;
    // A state left at true would outlive monitoring, so it is cleared here, without a
    // notification.
    if (!device.proximityMonitoringEnabled) device.proximityState = false;
}

bool ProximitySensor::monitoringEnabled() const { return Device::current().proximityMonitoringEnabled; }

bool ProximitySensor::state() const { return Device::current().proximityState; }

void ProximitySensor::setPresent(bool present) {
    present_ = present;
    if (!present) setMonitoringEnabled(false);
}

void ProximitySensor::setState(bool close) {
    auto& device = Device::current();
    if (!device.proximityMonitoringEnabled || device.proximityState == close) return;
    device.proximityState = close;
    // Observers run after this returns and read the state of that moment: true then false before a
    // drain posts twice, both reading false.
    DispatchQueue::main()->async([] { NotificationCenter::defaultCenter().post(kProximityStateDidChangeNotification); });
}

void ProximitySensor::reset() { setPresent(false); }

}  // namespace platform
