#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Json.h"

// The settings file "SDKConfig.plist" in Library: a JSON dictionary enciphered with the payload
// key (AES-256, the library's cipher), written through atomically on every change and readable
// only by the user. A file that cannot be read back (another key, damage) is moved aside to
// "SDKConfig.plist.unreadable" and the settings start empty. Thread-safe.
class QKSDKSettingsFile {
public:
    QKSDKSettingsFile(std::string path, std::string payloadKey);

    static std::string defaultPath();

    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    platform::Json value(std::string_view key) const;
    void setValue(std::string_view key, const platform::Json& value);
    void removeValue(std::string_view key);

    const std::string& path() const { return path_; }

private:
    void loadLocked() const;
    void saveLocked() const;

    std::string path_;
    std::string key_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;          // guarded by mutex_
    mutable platform::Json values_;        // guarded by mutex_
};
