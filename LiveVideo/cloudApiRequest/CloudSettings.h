#pragma once

#include <string>

// The camera cloud's deployment configuration (Resources/config/cameraCloud.json, each entry
// overridable by its APP_SETTING_CAMERACLOUD_* variable). The application's keys live only
// there: the code holds no key and never logs one.
struct CloudSettings {
    std::string deviceHost;   // host[:port] of the device endpoint
    std::string accountHost;  // host[:port] of the account service (tokens, user information)
    std::string appId;
    std::string apiKey;     // also the OAuth client id
    std::string secretKey;  // the OAuth client secret
    std::string redirectUri;
    std::string caBundlePath;  // trusted authorities in PEM; empty: the system's
    double requestTimeoutSeconds = 15;
    double authorizeTimeoutSeconds = 10;

    static CloudSettings current();

    // "https://<device host>/rest/2.0/pcs/device?"
    std::string deviceEndpoint() const;
    // "https://<account host>" + path; the account host is reached over HTTPS only.
    std::string accountUrl(const std::string& path) const;
    // The API key followed by the secret key.
    std::string apiKeyAndSecret() const { return apiKey + secretKey; }
    // The app id, "-", the API key, "-".
    std::string signPrefix() const { return appId + "-" + apiKey + "-"; }
};
