/*
 * Keeps key-value settings in memory and mirrors them to one enciphered file. The first access
 * deciphers and parses the file, later reads come from memory, and a change rewrites the whole
 * file. Methods that touch the values take the mutex and then call the Locked helpers, which must
 * not lock again because the mutex is not recursive.
 */
#include "Utility/DNS/QKSDKSettingsFile.h"

#include <filesystem>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/FileSystem.h"
#include "Utility/utils/QKLog.h"

namespace files = platform::files;

QKSDKSettingsFile::QKSDKSettingsFile(std::string path, std::string payloadKey)
    : path_(std::move(path)), key_(std::move(payloadKey)), values_(platform::Json::object()) {}

std::string QKSDKSettingsFile::defaultPath() { return platform::AppFolders::library() + "/SDKConfig.plist"; }

void QKSDKSettingsFile::loadLocked() const {
    if (loaded_) return;
    // Set before reading, so a failed load is not repeated. Changes another instance makes to the
    // file later are not seen here.
    loaded_ = true;
    values_ = platform::Json::object();
    if (!files::exists(path_)) return;
    auto bytes = files::readFile(path_);
    std::optional<platform::Json> parsed;
    if (bytes) {
        if (auto plain = platform::aes256EcbDecrypt(platform::asBytes(*bytes), key_)) {
            parsed = platform::json::parse(platform::bytesToString(*plain));
        }
    }
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
        return;
    }
    QKLOG_WARN("QKSDKSettingsFile", "load", "the settings file cannot be read; starting empty");
    // Clears the target of the move, so only the latest unreadable file is kept.
    files::removeItem(path_ + ".unreadable");
    files::moveItem(path_, path_ + ".unreadable");
}

void QKSDKSettingsFile::saveLocked() const {
    auto cipher = platform::aes256EcbEncrypt(platform::asBytes(platform::json::serialize(values_)), key_);
    // On either failure below the change stays in memory and is lost with this object; the caller
    // is not told.
    if (!cipher) {
        QKLOG_ERROR("QKSDKSettingsFile", "save", "the payload key is not usable; settings not saved");
        return;
    }
    files::createDirectories(std::filesystem::path(path_).parent_path().string());
    if (auto error = files::writeFileAtomically(path_, platform::bytesToString(*cipher))) {
        QKLOG_ERROR("QKSDKSettingsFile", "save", "writing failed: " + error.message());
    }
}

platform::Json QKSDKSettingsFile::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto found = values_.find(std::string(key));
    // Returns a copy, which stays valid after the lock is released; a missing key gives null.
    return found == values_.end() ? platform::Json() : *found;
}

std::optional<bool> QKSDKSettingsFile::boolValue(std::string_view key) const {
    // value() takes the lock, so locking here as well would deadlock.
    return platform::json::asBool(value(key));
}

std::optional<std::string> QKSDKSettingsFile::stringValue(std::string_view key) const {
    auto found = value(key);
    if (!found.is_string()) return std::nullopt;
    return found.get<std::string>();
}

void QKSDKSettingsFile::setValue(std::string_view key, const platform::Json& value) {
    std::lock_guard lock(mutex_);
    loadLocked();
    values_[std::string(key)] = value;
    saveLocked();
}

void QKSDKSettingsFile::removeValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    // Removing an absent key leaves the file untouched.
    if (values_.erase(std::string(key)) > 0) saveLocked();
}
