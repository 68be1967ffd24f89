/*
 * Keeps named secrets as one JSON object in memory and mirrors it to a single file. The
 * constructor loads the file once; after that, lookups are answered from memory, while a change
 * edits the object and has writeLocked rewrite the whole document. Both sides share values_ under
 * mutex_, which writeLocked expects its caller to hold already.
 */
#include "Platform/Core/SecureStore.h"

#include <sys/stat.h>

#include <filesystem>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"

namespace platform {

std::shared_ptr<SecureStore> SecureStore::standard() {
    static PerRootInstance<SecureStore> instance;
    return instance.get([] {
        const auto folder = AppFolders::library() + "/Private";
        files::createDirectories(folder);
        ::chmod(folder.c_str(), 0700);
        return std::make_shared<SecureStore>(folder + "/SecureStore.json");
    });
}

SecureStore::SecureStore(std::string filePath)
    : path_(std::move(filePath)), values_(std::make_unique<Json>(Json::object())) {
    // Leftovers of a write cut short hold secrets too.
    files::removeStaleTemporaryFiles(path_);
    const auto text = files::readFile(path_);
    if (!text) return;
    // A store left readable by others (copied in, restored from a backup) is closed up first.
    ::chmod(path_.c_str(), 0600);
    const auto parsed = json::parse(*text);
    // Without a parsed document holding a "values" object, the store keeps the empty object it
    // began with.
    if (const Json* values = parsed ? json::object(*parsed, "values") : nullptr) *values_ = *values;
}

// Defined here because the header only forward-declares Json, and unique_ptr needs the full type
// to delete it.
SecureStore::~SecureStore() = default;

// Returns a copy, since a pointer into values_ would be unprotected once the lock is released.
std::optional<Json> SecureStore::valueForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Json* entry = json::value(*values_, key);
    if (!entry) return std::nullopt;
    return *entry;
}

// Takes no lock itself: valueForKey does, and one thread must not lock a std::mutex twice.
std::optional<std::string> SecureStore::stringForKey(std::string_view key) const {
    const auto found = valueForKey(key);
    return found ? json::asString(*found) : std::nullopt;
}

std::error_code SecureStore::setValue(const Json& value, std::string_view key) {
    std::lock_guard lock(mutex_);
    (*values_)[std::string(key)] = value;
    return writeLocked();
}

std::error_code SecureStore::removeValueForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    // An absent key counts as success and costs no write.
    if (!values_->contains(key)) return {};
    values_->erase(std::string(key));
    return writeLocked();
}

std::vector<std::string> SecureStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& [key, ignored] : values_->items()) result.push_back(key);
    return result;
}

std::error_code SecureStore::writeLocked() const {
    const Json document = {{"version", 1}, {"values", *values_}};
    return files::writeFileAtomically(path_, json::serialize(document));
}

}  // namespace platform
