#pragma once

namespace platform {

// Posted on the main queue when the proximity state changes while monitoring is on.
inline constexpr const char* kProximityStateDidChangeNotification = "UIDeviceProximityStateDidChangeNotification";

// The phone's proximity sensor, over the device's two flags (Device::current()'s
// `proximityMonitoringEnabled` and `proximityState`). Monitoring stays off on a device without
// a sensor, which is how callers find out whether there is one. Tests and runners give the
// device a sensor and move things close to it. Main thread.
class ProximitySensor {
public:
    static ProximitySensor& shared();

    void setMonitoringEnabled(bool enabled);
    bool monitoringEnabled() const;
    // Whether something is close; always false while monitoring is off.
    bool state() const;

    // Test and runner side: whether the device has a sensor (none by default; taking it away
    // switches monitoring off), and something coming close or going away.
    void setPresent(bool present);
    void setState(bool close);
    // Back to a device without a sensor, monitoring off.
    void reset();

private:
    bool present_ = false;
};

}  // namespace platform
