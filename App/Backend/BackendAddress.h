#pragma once

#include <string>
#include <string_view>

// The backend's address, the user default `serverIp` ("host:port"). Each request reads it
// afresh; the built-in default (the deployment setting "backend.defaultServerIp") is stored
// when the key is absent.
namespace backend {

inline constexpr std::string_view kServerIpKey = "serverIp";

// host[:port]: a name of letters, digits, "-" and ".", or an IPv6 address in brackets; an
// optional ":" and 1 to 5 digits. Nothing that could change the URL around it ("/", "?", "#",
// "@", white space...).
bool isValidServerAddress(std::string_view text);

// The default address of the settings; throws platform::SettingError when it is missing or
// not a valid address.
std::string defaultServerAddress();

// The stored address, seeding the default first when none is stored. A stored value that is
// not a valid address is treated as absent and replaced by the default.
std::string serverAddress();

// Stores an address a peer sent (the configuration answer) when it is a valid one; otherwise
// the stored value stays. True when stored.
bool acceptServerAddress(std::string_view candidate);

// The unsigned configuration request, always to the default address:
// "http://<default>/api/ServiceCenter.do?action=getLoadConfig&format=json".
std::string loadConfigUrl();

}  // namespace backend
