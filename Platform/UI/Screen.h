#pragma once

#include <string>

#include "Platform/Graphics/Geometry.h"

namespace platform {

// The phone's screen: 320 × 568 points at scale 2 unless a test or runner sets another.
class Screen {
public:
    static Screen& main();

    Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    Size size() const { return size_; }
    double scale() const { return scale_; }
    // The current mode's size in pixels.
    Size currentModeSize() const { return {size_.width * scale_, size_.height * scale_}; }
    // The area applications use below the status bar.
    Rect applicationFrame() const { return {0, statusBarHeight, size_.width, size_.height - statusBarHeight}; }
    double brightness = 0.5;

    void configure(Size pointSize, double scale);
    void reset() { configure({320, 568}, 2); }

    static constexpr double statusBarHeight = 20;

private:
    Size size_{320, 568};
    double scale_ = 2;
};

// Facts about the device, configurable by tests.
class Device {
public:
    static Device& current();
    std::string model = "Phone";
    std::string localizedModel = "Phone";
    std::string name = "Phone";
    std::string systemName = "PhoneOS";
    std::string systemVersion = "7.1";
    std::string identifierForVendor = "00000000-0000-4000-8000-000000000000";
    bool isPad = false;
    bool proximityMonitoringEnabled = false;
    bool proximityState = false;
    bool batteryMonitoringEnabled = false;
    void reset() { *this = Device(); }
    // The leading number of the system version ("7.1" gives 7.1).
    double systemVersionNumber() const;
};

}  // namespace platform
