/*
 * Finds resource files and answers named settings from two process-wide states, each behind its
 * own mutex. A setting is looked up among the code overrides, then in the environment, then in a
 * JSON file that is read on first use and cached. The typed getters convert what that lookup
 * returns, and the require variants turn an empty result into SettingError. A lookup may take the
 * bundle lock while it holds the settings lock, so the settings functions must not be called with
 * the bundle lock held.
 */
#include "Platform/Core/Bundle.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"

namespace platform {
namespace {

std::string defaultResourcesPath() {
    // A variable set to an empty text counts as unset.
    if (const char* configured = std::getenv("PROJECT_RESOURCES_DIR"); configured && *configured)
        return configured;
    return std::string(PROJECT_SOURCE_ROOT) + "/Resources";
}

struct BundleState {
    std::mutex mutex;
    std::string resources;
    // Empty until the first request; after a failed read it holds an empty dictionary.
    std::optional<Json> info;
};

BundleState& bundleState() {
    static BundleState state;
    return state;
}

struct SettingsState {
    std::mutex mutex;
    // std::less<> allows lookups by std::string_view without building a std::string.
    std::map<std::string, Json, std::less<>> files;      // file stem -> dictionary
    std::map<std::string, Json, std::less<>> overrides;  // setting name -> value
};

SettingsState& settingsState() {
    static SettingsState state;
    return state;
}

std::string configFilePath(std::string_view stem) {
    return Bundle::resourcesPath() + "/config/" + std::string(stem) + ".json";
}

// Called with the settings lock held.
const Json& settingsFile(SettingsState& state, std::string_view stem) {
    // The returned reference points into the map. Later insertions leave it valid, but reload()
    // does not, so it may be used only while the lock is held.
    if (const auto found = state.files.find(stem); found != state.files.end()) return found->second;
    // A file that does not exist is cached as an empty dictionary, so one created later stays
    // unseen until reload().
    Json contents = Json::object();
    const auto path = configFilePath(stem);
    if (files::isRegularFile(path)) {
        const auto text = files::readFile(path);
        auto parsed = text ? json::parse(*text) : std::nullopt;
        // Throwing before the insertion keeps a broken file out of the cache; the next lookup
        // reads it again.
        if (!parsed || !parsed->is_object())
            throw SettingError("settings file " + path + " is not a JSON dictionary");
        contents = std::move(*parsed);
    }
    return state.files.emplace(std::string(stem), std::move(contents)).first->second;
}

std::optional<Json> lookup(std::string_view name) {
    auto& state = settingsState();
    std::lock_guard lock(state.mutex);
    // An override ends the search even when it holds JSON null, whereas null in a file counts as
    // missing.
    if (const auto found = state.overrides.find(name); found != state.overrides.end())
        return found->second;
    if (const char* environment =
            std::getenv(DeploymentSettings::environmentVariableName(name).c_str()))
        return Json(environment);
    const auto dot = name.find('.');
    // A name without a dot has no file part, so only an override or the environment can supply it.
    if (dot == std::string_view::npos) return std::nullopt;
    const auto stem = name.substr(0, dot);
    // The stem becomes part of a path, so it is checked before the disk is touched.
    if (!files::isSafeFileName(stem)) return std::nullopt;
    const Json* current = &settingsFile(state, stem);
    std::string_view rest = name.substr(dot + 1);
    // Takes one key per pass: for "backend.waits.groupCall" the rest is "waits.groupCall", so the
    // first pass enters "waits" and the second reads "groupCall". A key that is not found ends the
    // walk with a null pointer.
    while (current) {
        const auto next = rest.find('.');
        current = json::value(*current, rest.substr(0, next));
        if (next == std::string_view::npos) break;
        rest = rest.substr(next + 1);
    }
    if (!current || current->is_null()) return std::nullopt;
    // Copied while the lock is still held, because the pointer leads into the cache.
    return *current;
}

[[noreturn]] void missing(std::string_view name, std::string_view expected) {
    const std::string text(name);
    const auto dot = text.find('.');
    throw SettingError("missing required setting \"" + text + "\" (" + std::string(expected) +
                       "): set it in " + configFilePath(text.substr(0, dot)) +
                       " or the environment variable " +
                       DeploymentSettings::environmentVariableName(name));
}

}  // namespace

std::string Bundle::resourcesPath() {
    auto& state = bundleState();
    std::lock_guard lock(state.mutex);
    // The default is resolved once and kept; a later change of the environment variable has no
    // effect until the path is set to an empty text.
    if (state.resources.empty()) state.resources = defaultResourcesPath();
    return state.resources;
}

void Bundle::setResourcesPath(const std::string& path) {
    {
        auto& state = bundleState();
        std::lock_guard lock(state.mutex);
        state.resources = path;
        state.info.reset();
    }
    // Runs after the bundle lock is released. A lookup takes the settings lock first and the
    // bundle lock second, so calling this inside the block would reverse the order and could
    // deadlock.
    DeploymentSettings::reload();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view subfolder) {
    std::string relative;
    if (!subfolder.empty()) relative = std::string(subfolder) + "/";
    relative += name;
    if (!type.empty()) relative += "." + std::string(type);
    auto path = files::joinInside(resourcesPath(), relative);
    if (!path || !files::isRegularFile(*path)) return std::nullopt;
    return path;
}

Json Bundle::objectForInfoDictionaryKey(std::string_view key) {
    // Fetched before locking, because resourcesPath() takes the same non-recursive mutex.
    const auto folder = resourcesPath();
    auto& state = bundleState();
    std::lock_guard lock(state.mutex);
    if (!state.info) {
        const auto text = files::readFile(folder + "/Info.json");
        auto parsed = text ? json::parse(*text) : std::nullopt;
        // Unlike a settings file, an unreadable or malformed Info.json raises no error and acts as
        // an empty dictionary.
        state.info = parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
    }
    const Json* entry = json::value(*state.info, key);
    return entry ? *entry : Json();
}

std::string DeploymentSettings::environmentVariableName(std::string_view name) {
    std::string result = "APP_SETTING_";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // The ASCII check keeps the result independent of the locale. Different names can share a
        // variable: "a.b" and "a_b" both give APP_SETTING_A_B.
        result.push_back(std::isalnum(byte) && byte < 0x80 ? static_cast<char>(std::toupper(byte))
                                                           : '_');
    }
    return result;
}

std::optional<std::string> DeploymentSettings::string(std::string_view name) {
    const auto found = lookup(name);
    return found ? json::asString(*found) : std::nullopt;
}

std::optional<std::int64_t> DeploymentSettings::integer(std::string_view name) {
    const auto found = lookup(name);
    return found ? json::asInteger(*found) : std::nullopt;
}

std::optional<double> DeploymentSettings::number(std::string_view name) {
    const auto found = lookup(name);
    return found ? json::asDouble(*found) : std::nullopt;
}

std::optional<bool> DeploymentSettings::boolean(std::string_view name) {
    const auto found = lookup(name);
    return found ? json::asBool(*found) : std::nullopt;
}

Json DeploymentSettings::value(std::string_view name) {
    auto found = lookup(name);
    if (!found) return Json();
    // A text from a settings file stays a text, since the variable's existence is the condition
    // for parsing. A text that is not valid JSON is returned unchanged.
    if (found->is_string() && std::getenv(environmentVariableName(name).c_str())) {
        if (auto parsed = json::parse(found->get_ref<const std::string&>()))
            return std::move(*parsed);
    }
    return std::move(*found);
}

std::string DeploymentSettings::requireString(std::string_view name) {
    // A value that is present but cannot be converted is reported in the same way as a missing
    // one.
    if (auto found = string(name)) return std::move(*found);
    missing(name, "a text");
}

std::int64_t DeploymentSettings::requireInteger(std::string_view name) {
    if (const auto found = integer(name)) return *found;
    missing(name, "an integer");
}

double DeploymentSettings::requireNumber(std::string_view name) {
    if (const auto found = number(name)) return *found;
    missing(name, "a number");
}

bool DeploymentSettings::requireBool(std::string_view name) {
    if (const auto found = boolean(name)) return *found;
    missing(name, "a boolean");
}

void DeploymentSettings::setOverride(std::string_view name, const Json& value) {
    auto& state = settingsState();
    std::lock_guard lock(state.mutex);
    state.overrides.insert_or_assign(std::string(name), value);
}

void DeploymentSettings::clearOverride(std::string_view name) {
    auto& state = settingsState();
    std::lock_guard lock(state.mutex);
    if (const auto found = state.overrides.find(name); found != state.overrides.end())
        state.overrides.erase(found);
}

void DeploymentSettings::reload() {
    auto& state = settingsState();
    std::lock_guard lock(state.mutex);
    // Overrides are kept; only the cached files go.
    state.files.clear();
}

ScopedSetting::ScopedSetting(std::string name, const Json& value) : name_(std::move(name)) {
    auto& state = settingsState();
    {
        // The block must end before setOverride(), which locks the same mutex.
        std::lock_guard lock(state.mutex);
        if (const auto found = state.overrides.find(name_); found != state.overrides.end()) {
            hadPrevious_ = true;
            previous_ = json::serialize(found->second);
        }
    }
    DeploymentSettings::setOverride(name_, value);
}

// Nested scopes for one name must end in reverse order, because each puts back what it found at
// its start.
ScopedSetting::~ScopedSetting() {
    if (hadPrevious_) {
        DeploymentSettings::setOverride(name_, *json::parse(previous_));
    } else {
        DeploymentSettings::clearOverride(name_);
    }
}

}  // namespace platform
