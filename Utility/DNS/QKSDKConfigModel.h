#pragma once

#include <cstdint>
#include <string>

// The chat library's configuration in force: from the registration (app key, certificate name,
// options), a private-server registration, and the deployment settings (Resources/config/chat.json).
struct QKSDKConfigModel {
    std::string appKey;        // "org#app"
    std::string apnsCertName;
    std::string chatDomain;    // XMPP domain of users
    std::string groupDomain;   // XMPP domain of group rooms
    std::string dnsUrl;        // configuration endpoint of the host lists
    // A private server: fixed hosts instead of the host lists.
    bool isPrivateServer = false;
    std::string privateRestAddress;  // "http(s)://host[:port]"
    std::string privateImAddress;
    int privateImPort = 0;
    bool enableConsoleLog = false;
};
