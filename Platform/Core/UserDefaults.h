#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Crypto.h"
#include "Platform/Core/JsonFwd.h"

namespace platform {

class SecureStore;

// The app's user defaults: a dictionary of JSON values (texts, numbers, bools, dictionaries,
// arrays, data) kept in memory and written through, atomically, to
// Library/Preferences/UserDefaults.json on every change, so a crash at any moment leaves either
// the old file or the new one. Loaded when made. Thread-safe.
//
// Secret entries: a key path registered as secret ("password", or "GeneralParameters.up" for
// the entry "up" of the dictionary "GeneralParameters") reads and writes like any other, but its
// value lives in the secure store; the defaults file only keeps a null in its place, so the
// order of a dictionary's entries survives a reload.
class UserDefaults {
public:
    // The defaults of the current app root (a new root gives new defaults), with the system's
    // secret key paths registered.
    static std::shared_ptr<UserDefaults> standard();
    static const std::vector<std::string>& builtInSecretKeyPaths();

    UserDefaults(std::string filePath, std::shared_ptr<SecureStore> secureStore);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const { return path_; }

    // Null when absent.
    Json objectForKey(std::string_view key) const;
    // A text, or a number's "%@" text; empty for other types.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Numbers, bools and numeric texts convert; anything else gives 0.
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // A bool, a non-zero number, or a text such as "YES", "true" or "1"; false otherwise.
    bool boolForKey(std::string_view key) const;
    // Null unless the value is a dictionary / an array.
    Json dictionaryForKey(std::string_view key) const;
    Json arrayForKey(std::string_view key) const;
    std::optional<Bytes> dataForKey(std::string_view key) const;

    // A null value removes the key.
    void setObject(const Json& value, std::string_view key);
    void setString(std::string_view value, std::string_view key);
    void setInteger(std::int64_t value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setBool(bool value, std::string_view key);
    void setData(const Bytes& value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Writes again if an earlier write failed; true when the file holds what memory holds.
    bool synchronize();
    // Everything, secrets included (tests read it).
    Json dictionaryRepresentation() const;

    // Registers a key path whose value belongs in the secure store: "key" or "dictionary.key".
    // A value already stored in the clear moves to the secure store at once.
    void registerSecretKeyPath(std::string_view dottedPath);

private:
    struct State;
    bool applySecretsLocked(const std::vector<std::string>& secretPath);
    void storeSecretsForKeyLocked(std::string_view key);
    bool writeLocked();

    const std::string path_;
    const std::shared_ptr<SecureStore> secureStore_;
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;  // guarded by mutex_
};

}  // namespace platform
