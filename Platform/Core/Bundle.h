#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/Core/JsonFwd.h"

namespace platform {

// Where the app's read-only resources live: the repository's Resources/ folder unless the
// environment variable PROJECT_RESOURCES_DIR names another one, or setResourcesPath() does.
class Bundle {
public:
    static std::string resourcesPath();
    // Empty text restores the default.
    static void setResourcesPath(const std::string& path);

    // The path of "<name>.<type>" (or "<name>" when type is empty) in the resources, or in
    // `subfolder` of them; empty when there is no such file or the name would leave the folder.
    static std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                                      std::string_view subfolder = {});
    // A value of Resources/Info.json (for example "CFBundleVersion"); null when missing.
    static Json objectForInfoDictionaryKey(std::string_view key);
};

// A required setting is missing or a settings file is not valid JSON.
class SettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Named deployment settings: every built-in host, key, secret and long wait of the system.
// A setting "backend.scrambleKey" is the entry "scrambleKey" of Resources/config/backend.json
// (later dots walk into nested dictionaries). The environment variable
// APP_SETTING_BACKEND_SCRAMBLEKEY (the name upper-cased, every other character than a letter or
// digit turned into "_") overrides the file; an override set in code (tests) overrides both.
// Environment values are texts; the typed getters convert texts and numbers as the JSON helpers
// do, and value() reads an environment text as JSON when it parses as JSON.
// A settings file that exists but is not a JSON dictionary raises SettingError. Thread-safe.
class DeploymentSettings {
public:
    static std::optional<std::string> string(std::string_view name);
    static std::optional<std::int64_t> integer(std::string_view name);
    static std::optional<double> number(std::string_view name);
    static std::optional<bool> boolean(std::string_view name);
    // The setting as a JSON value; null when missing.
    static Json value(std::string_view name);

    // Raise SettingError naming the setting, its file and its environment variable.
    static std::string requireString(std::string_view name);
    static std::int64_t requireInteger(std::string_view name);
    static double requireNumber(std::string_view name);
    static bool requireBool(std::string_view name);

    static std::string environmentVariableName(std::string_view name);

    // Overrides in code, above the environment and the files (tests shorten waits this way).
    static void setOverride(std::string_view name, const Json& value);
    static void clearOverride(std::string_view name);
    // Forgets the files read so far (after the resources path changed).
    static void reload();
};

// Sets an override for the lifetime of the scope and restores what was there before.
class ScopedSetting {
public:
    ScopedSetting(std::string name, const Json& value);
    ~ScopedSetting();
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    std::string name_;
    bool hadPrevious_ = false;
    std::string previous_;  // serialised, to keep Json out of this header
};

}  // namespace platform
