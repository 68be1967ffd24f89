/*
 * Provides the process-wide screen and device, each built on first use.
 */
#include "Platform/UI/Screen.h"

#include <cstdlib>

namespace platform {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

void Screen::configure(Size pointSize, double scale) {
    size_ = pointSize;
    // A scale of zero or less becomes 1, keeping pixel sizes usable.
    scale_ = scale > 0 ? scale : 1;
}

Device& Device::current() {
    static Device device;
    return device;
}

double Device::systemVersionNumber() const { return std::strtod(systemVersion.c_str(), nullptr); }

}  // namespace platform
