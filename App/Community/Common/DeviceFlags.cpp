/*
 * Builds a per-item key from the flag's format and reads or writes the standard user defaults
 * under it.
 */
#include "App/Community/Common/DeviceFlags.h"

#include "Platform/Core/UserDefaults.h"

namespace community {

std::string DeviceFlag::key(std::string_view id) const {
    std::string key(keyFormat);
    const auto slot = key.find("%@");
    // A format without "%@" is used as it stands, so its items would share one flag.
    if (slot != std::string::npos) key.replace(slot, 2, id);
    return key;
}

bool DeviceFlag::isSet(std::string_view id) const {
    return platform::UserDefaults::standard()->integerForKey(key(id)) != 0;
}

void DeviceFlag::set(std::string_view id, bool on) const {
    auto defaults = platform::UserDefaults::standard();
    if (stored == Stored::boolean) {
        defaults->setBool(on, key(id));
    } else {
        // Switching off stores "0" instead of removing the key; both read as unset.
        defaults->setString(on ? "1" : "0", key(id));
    }
    defaults->synchronize();
}

}  // namespace community
