/*
 * Checks, stores and supplies the host[:port] text that is put into backend URLs. The settings
 * default, the stored value and an offered candidate each pass isValidServerAddress before they
 * are returned or stored. Reading through serverAddress can also write, since it seeds the
 * default, whereas loadConfigUrl neither reads nor changes the stored value.
 */
#include "App/Backend/BackendAddress.h"

#include "Platform/Core/Bundle.h"
#include "Platform/Core/UserDefaults.h"

namespace backend {

namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

bool isHexOrColon(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.';
}

bool isValidPort(std::string_view port) {
    // At most five digits keeps stoi within range; "99999" gets that far and then fails the 65535
    // limit.
    if (port.empty() || port.size() > 5) return false;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
    }
    return std::stoi(std::string(port)) <= 65535;
}

}  // namespace

bool isValidServerAddress(std::string_view text) {
    std::string_view host = text;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        // The bracket must close at index 3 or later, so at least two characters stand inside:
        // "[::]" passes, "[:]" does not.
        if (close == std::string_view::npos || close < 3) return false;
        for (char c : text.substr(1, close - 1)) {
            if (!isHexOrColon(c)) return false;
        }
        rest = text.substr(close + 1);
        if (rest.empty()) return true;
        return rest.front() == ':' && isValidPort(rest.substr(1));
    }
    // Splits at the first colon. A second one lands in the port and fails its digit test:
    // "host:80:90" leaves "80:90".
    auto colon = text.find(':');
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        if (!isValidPort(text.substr(colon + 1))) return false;
    }
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
    for (char c : host) {
        if (!isNameCharacter(c)) return false;
    }
    return true;
}

std::string defaultServerAddress() {
    auto address = platform::DeploymentSettings::requireString("backend.defaultServerIp");
    if (!isValidServerAddress(address)) {
        throw platform::SettingError("backend.defaultServerIp is not host[:port]: " + address);
    }
    return address;
}

std::string serverAddress() {
    auto defaults = platform::UserDefaults::standard();
    auto stored = defaults->stringForKey(kServerIpKey);
    if (stored && isValidServerAddress(*stored)) return *stored;
    auto address = defaultServerAddress();
    defaults->setString(address, kServerIpKey);
    return address;
}

bool acceptServerAddress(std::string_view candidate) {
    if (!isValidServerAddress(candidate)) return false;
    platform::UserDefaults::standard()->setString(candidate, kServerIpKey);
    return true;
}

std::string loadConfigUrl() {
    return "http://" + defaultServerAddress() + "/api/ServiceCenter.do?action=getLoadConfig&format=json";
}

}  // namespace backend
