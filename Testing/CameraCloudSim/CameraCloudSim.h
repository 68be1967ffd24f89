#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Core/Json.h"

// The camera cloud simulated on a loopback HTTPS port, with a certificate of an authority made
// fresh at start (caFile() is the trust store a client needs). It serves the device endpoint
// "/rest/2.0/pcs/device" (dispatch on `method`) and the account host's OAuth pages and user
// information, from cameras seeded as JSON. Every request is decoded by the simulator's own
// reading of the cloud's wire (strict percent-decoding, the reserved set escaped, `format`
// json, a POST's form equal to its query, the listshare signature with its expiry) and a
// request that fails it is answered with a cloud error and logged. Errors are answered as the
// cloud does: a JSON object with "error_code" and "error_msg", status 400. Thread-safe.
namespace cameracloudsim {

struct Camera {
    std::string deviceid;
    std::string shareid;
    std::string uk;
    std::string description;
    std::string thumbnail;
    int status = 1;           // 1 or more: online
    std::string stream;       // the live address liveplay hands out
    std::string streamId;     // issued at registration
    std::string owner;        // "self" (the signed-in cloud user), another name, or ""
    bool isPublic = true;     // in listshare
    std::string block;        // device control: the camera's parameter block (hex text)
    // The picture's bytes (PNG or JPEG), when the simulator serves the thumbnail itself: it is
    // then "https://<host>/thumbnails/<shareid>" in the cloud's answers.
    std::string thumbnailImage;
};

struct Request {
    std::string method;      // HTTP
    std::string path;
    std::vector<std::pair<std::string, std::string>> params;  // decoded query (or form) pairs
    std::string rawQuery;
    std::string rawBody;
    std::string decodeError;  // why the simulator's decoder refused it, or empty

    std::optional<std::string> param(const std::string& key) const;
};

struct Settings {
    std::string appId, apiKey, secretKey, redirectUri;
    std::string cookieName = "CLOUDSESSION", cookieValue = "signed-in";
    double tokenLifetimeSeconds = 2592000;
};

class CameraCloudSim {
public:
    // `port` 0 picks a free one.
    CameraCloudSim(Settings settings, std::vector<Camera> cameras, int port = 0);
    ~CameraCloudSim();
    CameraCloudSim(const CameraCloudSim&) = delete;
    CameraCloudSim& operator=(const CameraCloudSim&) = delete;

    // Cameras from a seed ({"cameras": [...]}); "{rtmp}" in a stream becomes `rtmpBase`, and a
    // "thumbnailFile" (relative to `seedFolder`) is read as the camera's thumbnail picture.
    static std::vector<Camera> camerasFromSeed(const platform::Json& seed, const std::string& rtmpBase,
                                               const std::string& seedFolder = "");

    int port() const;
    std::string host() const;  // "127.0.0.1:<port>"
    std::string caFile() const;

    std::vector<Request> requests() const;
    void clearLog();
    std::vector<Camera> cameras() const;
    void setCameras(std::vector<Camera> cameras);

    // The signed-in cloud user's tokens: issues a pair valid for the token lifetime.
    std::pair<std::string, std::string> issueTokens();
    // Every token issued so far is expired from now on.
    void expireTokens();
    // Faults: the next answer to `method` (or to the path, for the account host) is `body` with
    // `status` as it stands.
    void scriptNext(const std::string& methodOrPath, std::string body, int status = 200);
    // Where the authorisation page sends the browser: "code" (the default), "error" or "blank".
    void setAuthorizeOutcome(std::string outcome);
    // meta answers its entries in reverse order and leaves out the share ids given.
    void setMetaShuffle(bool reverse, std::vector<std::string> omitted);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cameracloudsim

namespace platform {
class ScopedSetting;
}

namespace cameracloudsim {

// The simulator with the deployment's application keys, and the cloud settings pointed at it
// (device and account host, trusted authority) for the lifetime of the scope. Tests.
class ScopedCameraCloud {
public:
    explicit ScopedCameraCloud(std::vector<Camera> cameras = {});
    ~ScopedCameraCloud();
    CameraCloudSim& sim() { return *sim_; }
    CameraCloudSim* operator->() { return sim_.get(); }
    static Settings deploymentSettings();

private:
    std::unique_ptr<CameraCloudSim> sim_;
    std::vector<std::unique_ptr<platform::ScopedSetting>> settings_;
};

}  // namespace cameracloudsim
