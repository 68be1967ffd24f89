/*
 * Keeps a dictionary of JSON values in memory and rewrites the whole file after each change. The
 * constructor loads the file; registering a secret path then replaces its null with the value from
 * the secure store, so paths must be registered before their values are read. Setters go through
 * setObject(), or removeObjectForKey() for a null, which update memory, then the secure store,
 * then the file, under one mutex. The typed getters convert the copy that objectForKey() returns.
 * Methods ending in Locked expect the caller to hold the mutex.
 */
#include "Platform/Core/UserDefaults.h"

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Base64.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/SecureStore.h"

namespace platform {
namespace {

using KeyPath = std::vector<std::string>;

constexpr std::string_view kBinaryMarker = "$binary";

// "GeneralParameters.up" gives two components and "password" gives one. Even an empty text gives
// one empty component, so a path is never empty; the calls to front() and back() elsewhere rely on
// that.
KeyPath splitPath(std::string_view dotted) {
    KeyPath path;
    std::size_t start = 0;
    for (;;) {
        const auto dot = dotted.find('.', start);
        path.emplace_back(dotted.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return path;
}

// The path "GeneralParameters.up" becomes "defaults.GeneralParameters.up". Changing this form
// would cut existing files off from the secrets already stored under the old names.
std::string secureKey(const KeyPath& path) {
    std::string key = "defaults";
    for (const auto& part : path) key += "." + part;
    return key;
}

// The dictionary that holds the last component of `path`, or nullptr.
Json* parentOf(Json& root, const KeyPath& path) {
    Json* current = &root;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (!current->is_object()) return nullptr;
        const auto found = current->find(path[i]);
        if (found == current->end()) return nullptr;
        current = &*found;
    }
    return current->is_object() ? current : nullptr;
}

// The result points into `root`, so callers can change the entry in place, but it must not be kept
// once the dictionary changes.
Json* entryAt(Json& root, const KeyPath& path) {
    Json* parent = parentOf(root, path);
    if (!parent) return nullptr;
    const auto found = parent->find(path.back());
    return found == parent->end() ? nullptr : &*found;
}

// Data has no JSON form: on disk it is {"$binary": "<Base64>"}.
Json toDisk(const Json& value) {
    if (value.is_binary()) return Json{{kBinaryMarker, base64Encode(ByteView(value.get_binary()))}};
    if (value.is_object()) {
        Json result = Json::object();
        for (const auto& [key, entry] : value.items()) result[key] = toDisk(entry);
        return result;
    }
    if (value.is_array()) {
        Json result = Json::array();
        for (const auto& entry : value) result.push_back(toDisk(entry));
        return result;
    }
    return value;
}

// Reverses toDisk(). Only a dictionary whose single entry is the marker with a text that decodes
// becomes data; if decoding fails, it stays an ordinary dictionary and its content is kept.
Json fromDisk(const Json& value) {
    if (value.is_object()) {
        if (value.size() == 1 && value.begin().key() == kBinaryMarker &&
            value.begin()->is_string()) {
            if (auto bytes = base64Decode(value.begin()->get_ref<const std::string&>())) {
                return Json::binary(std::move(*bytes));
            }
        }
        Json result = Json::object();
        for (const auto& [key, entry] : value.items()) result[key] = fromDisk(entry);
        return result;
    }
    if (value.is_array()) {
        Json result = Json::array();
        for (const auto& entry : value) result.push_back(fromDisk(entry));
        return result;
    }
    return value;
}

}  // namespace

struct UserDefaults::State {
    Json values = Json::object();
    std::vector<KeyPath> secretPaths;
    // Set when a write fails and cleared by the next one that succeeds; synchronize() retries only
    // while it is set.
    bool dirty = false;
};

const std::vector<std::string>& UserDefaults::builtInSecretKeyPaths() {
    // cloud_cookie: the camera cloud's login cookie.
    static const std::vector<std::string> paths = {"password", "GeneralParameters.up", "cloud_cookie"};
    return paths;
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    static PerRootInstance<UserDefaults> instance;
    return instance.get([] {
        const auto folder = AppFolders::preferences();
        files::createDirectories(folder);
        auto defaults =
            std::make_shared<UserDefaults>(folder + "/UserDefaults.json", SecureStore::standard());
        // Registered before the instance is returned, so the first caller already sees the secret
        // values instead of the nulls from the file.
        for (const auto& path : builtInSecretKeyPaths()) defaults->registerSecretKeyPath(path);
        return defaults;
    });
}

UserDefaults::UserDefaults(std::string filePath, std::shared_ptr<SecureStore> secureStore)
    : path_(std::move(filePath)),
      secureStore_(std::move(secureStore)),
      state_(std::make_unique<State>()) {
    // A crash before the rename can leave a temporary file behind; it is cleared here, before
    // anything is read.
    files::removeStaleTemporaryFiles(path_);
    const auto text = files::readFile(path_);
    if (!text) return;
    const auto parsed = json::parse(*text);
    if (parsed && parsed->is_object()) {
        state_->values = fromDisk(*parsed);
    } else {
        // Keep what cannot be read for a person to look at; start empty.
        files::removeItem(path_ + ".unreadable");
        // Any earlier copy was removed first, so only the latest unreadable file is kept.
        files::moveItem(path_, path_ + ".unreadable");
    }
}

UserDefaults::~UserDefaults() = default;

// Returns a copy made under the lock, so the caller can use it while other threads write.
Json UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Json* entry = json::value(state_->values, key);
    return entry ? *entry : Json();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    // A stored bool is a number to the platform: its text is "1" or "0".
    const Json value = objectForKey(key);
    if (value.is_boolean()) return json::describe(value);
    return json::asString(value);
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    return json::asInteger(objectForKey(key)).value_or(0);
}

double UserDefaults::doubleForKey(std::string_view key) const {
    return json::asDouble(objectForKey(key)).value_or(0.0);
}

bool UserDefaults::boolForKey(std::string_view key) const {
    return json::asBool(objectForKey(key)).value_or(false);
}

Json UserDefaults::dictionaryForKey(std::string_view key) const {
    Json value = objectForKey(key);
    return value.is_object() ? value : Json();
}

Json UserDefaults::arrayForKey(std::string_view key) const {
    Json value = objectForKey(key);
    return value.is_array() ? value : Json();
}

std::optional<Bytes> UserDefaults::dataForKey(std::string_view key) const {
    const Json value = objectForKey(key);
    if (!value.is_binary()) return std::nullopt;
    return Bytes(value.get_binary().begin(), value.get_binary().end());
}

void UserDefaults::setObject(const Json& value, std::string_view key) {
    if (value.is_null()) {
        // Called before the lock is taken, because removeObjectForKey() locks the same mutex,
        // which is not recursive.
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(mutex_);
    state_->values[std::string(key)] = value;
    // The secure store is updated before the file gets its null. In the other order, a crash
    // between the two steps would leave a null with no value behind it.
    storeSecretsForKeyLocked(key);
    writeLocked();
}

void UserDefaults::setString(std::string_view value, std::string_view key) {
    setObject(Json(std::string(value)), key);
}
void UserDefaults::setInteger(std::int64_t value, std::string_view key) {
    setObject(Json(value), key);
}
void UserDefaults::setDouble(double value, std::string_view key) {
    setObject(Json(value), key);
}
void UserDefaults::setBool(bool value, std::string_view key) {
    setObject(Json(value), key);
}
void UserDefaults::setData(const Bytes& value, std::string_view key) {
    setObject(Json::binary(value), key);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    // Removing an absent key returns here and costs no file write.
    if (!state_->values.contains(key)) return;
    state_->values.erase(std::string(key));
    storeSecretsForKeyLocked(key);
    writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return !state_->dirty || writeLocked();
}

Json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return state_->values;
}

void UserDefaults::registerSecretKeyPath(std::string_view dottedPath) {
    const KeyPath path = splitPath(dottedPath);
    std::lock_guard lock(mutex_);
    // Registering a path again changes nothing, so the secure store is not consulted a second
    // time.
    for (const auto& known : state_->secretPaths) {
        if (known == path) return;
    }
    state_->secretPaths.push_back(path);
    if (applySecretsLocked(path)) writeLocked();
}

// Brings the value of a secret path from the secure store into memory (the file holds a null in
// its place), or moves a value found in the clear into the secure store; true when the file
// still holds that value in the clear and must be written again.
bool UserDefaults::applySecretsLocked(const KeyPath& path) {
    Json* parent = parentOf(state_->values, path);
    if (!parent) return false;
    const auto found = parent->find(path.back());
    if (found == parent->end()) return false;
    if (found->is_null()) {
        if (auto secret = secureStore_->valueForKey(secureKey(path))) {
            *found = std::move(*secret);
        } else {
            // With no stored secret the key is dropped, so readers find it absent instead of null.
            // The file keeps its null until the next write.
            parent->erase(found);
        }
        return false;
    }
    secureStore_->setValue(*found, secureKey(path));
    return true;
}

// Brings the secure store in line with one top-level entry after it was set or removed. Replacing
// a dictionary can also drop a secret inside it: setting "GeneralParameters" to {"si": "iOS"}
// leaves no "up", so "defaults.GeneralParameters.up" is removed from the store.
void UserDefaults::storeSecretsForKeyLocked(std::string_view key) {
    for (const auto& path : state_->secretPaths) {
        if (path.front() != key) continue;
        const Json* entry = entryAt(state_->values, path);
        if (entry && !entry->is_null()) {
            secureStore_->setValue(*entry, secureKey(path));
        } else {
            secureStore_->removeValueForKey(secureKey(path));
        }
    }
}

// Works on a copy, so the secrets stay readable in memory while the file gets nulls. A null is
// written only where the entry exists; a secret that was never set leaves no trace in the file.
bool UserDefaults::writeLocked() {
    Json persisted = state_->values;
    for (const auto& path : state_->secretPaths) {
        if (Json* entry = entryAt(persisted, path)) *entry = nullptr;
    }
    // writeFileAtomically() returns an error, so the negation means success.
    const bool ok = !files::writeFileAtomically(path_, json::serialize(toDisk(persisted)));
    state_->dirty = !ok;
    return ok;
}

}  // namespace platform
