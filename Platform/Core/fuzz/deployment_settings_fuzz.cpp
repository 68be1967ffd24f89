// A deployment settings file of any content: the first line names a setting, the rest is the
// file `config/fuzz.json`. Reading must give a value or a SettingError, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"
#include "Testing/testkit/FuzzInput.h"

namespace {

const std::string& resources() {
    static const platform::FuzzScratchFolder folder("settings_fuzz");
    static const bool made = [] {
        platform::files::createDirectories(folder.path() + "/config");
        platform::Bundle::setResourcesPath(folder.path());
        return true;
    }();
    (void)made;
    return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string name = "fuzz." + std::string(input.substr(0, newline));
    const std::size_t fileStart = newline == std::string_view::npos ? size : newline + 1;
    platform::writeFuzzInput(resources() + "/config/fuzz.json", data + fileStart, size - fileStart);
    platform::DeploymentSettings::reload();
    try {
        (void)platform::DeploymentSettings::string(name);
        (void)platform::DeploymentSettings::integer(name);
        (void)platform::DeploymentSettings::number(name);
        (void)platform::DeploymentSettings::boolean(name);
        (void)platform::DeploymentSettings::value(name);
        (void)platform::DeploymentSettings::requireString(name);
    } catch (const platform::SettingError&) {
    }
    return 0;
}
