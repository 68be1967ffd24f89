/*
 * Gathers the cloud's hosts, keys and time-outs from the deployment settings into one value and
 * builds the base addresses from it.
 */
#include "LiveVideo/cloudApiRequest/CloudSettings.h"

#include "Platform/Core/Bundle.h"

using platform::DeploymentSettings;

// Each call reads the settings again: CloudRequest asks per request, while cloudApiRequest keeps
// the copy made at its construction.
CloudSettings CloudSettings::current() {
    CloudSettings s;
    s.deviceHost = DeploymentSettings::requireString("cameraCloud.deviceHost");
    s.accountHost = DeploymentSettings::requireString("cameraCloud.accountHost");
    s.appId = DeploymentSettings::requireString("cameraCloud.appId");
    s.apiKey = DeploymentSettings::requireString("cameraCloud.apiKey");
    s.secretKey = DeploymentSettings::requireString("cameraCloud.secretKey");
    s.redirectUri = DeploymentSettings::requireString("cameraCloud.redirectUri");
    s.caBundlePath = DeploymentSettings::string("cameraCloud.caBundlePath").value_or("");
    s.requestTimeoutSeconds = DeploymentSettings::number("cameraCloud.requestTimeoutSeconds").value_or(15);
    s.authorizeTimeoutSeconds = DeploymentSettings::number("cameraCloud.authorizeTimeoutSeconds").value_or(10);
    return s;
}

// The closing "?" lets callers append pairs directly.
std::string CloudSettings::deviceEndpoint() const { return "https://" + deviceHost + "/rest/2.0/pcs/device?"; }

// The path must bring its own leading slash.
std::string CloudSettings::accountUrl(const std::string& path) const { return "https://" + accountHost + path; }
