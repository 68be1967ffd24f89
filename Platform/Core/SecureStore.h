#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/Core/JsonFwd.h"

namespace platform {

// Secrets (passwords, tokens, login cookies) in a file of their own that only the user can read
// (mode 0600 in a 0700 folder, Library/Private/SecureStore.json), never in the user defaults
// file. Every change is written through atomically. Thread-safe.
class SecureStore {
public:
    // The store of the current app root (a new root gives a new store).
    static std::shared_ptr<SecureStore> standard();

    explicit SecureStore(std::string filePath);
    ~SecureStore();
    SecureStore(const SecureStore&) = delete;
    SecureStore& operator=(const SecureStore&) = delete;

    const std::string& path() const { return path_; }

    std::optional<Json> valueForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::error_code setValue(const Json& value, std::string_view key);
    std::error_code removeValueForKey(std::string_view key);
    std::vector<std::string> keys() const;

private:
    std::error_code writeLocked() const;

    const std::string path_;
    mutable std::mutex mutex_;
    std::unique_ptr<Json> values_;  // guarded by mutex_
};

}  // namespace platform
