#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The camera's own set-up service, reached over TCP while the phone is joined to the camera's
// access point: it checks the camera's identity, writes the cloud credentials into it and
// hands it the home network. Blocking: run it away from the main thread.
namespace camerasetup {

// Where the set-up service is and the log-in values the camera model expects (deployment
// settings "cameraCloud.setup.*").
struct Settings {
    std::string host;
    int port = 3357;
    std::string loginUser, loginPassword;
    std::vector<std::uint8_t> legacyLoginBytes;  // four bytes
    std::size_t maxReplyBodyBytes = 1024;

    static Settings current();
};

struct Request {
    std::string deviceId, accessToken, refreshToken, streamId, ssid;
    std::optional<std::string> password;
    int authType = 0;
    std::string eapUser;
    int timeoutMilliseconds = 0;
};

// The answer codes.
inline constexpr int kAccepted = 0, kParameterError = 10002, kNoSocket = 10005, kNotReached = 10006,
                     kOtherCamera = 10007;

// Runs the exchange: at most three attempts, each from the hello; every connect and every read
// waits at most the request's time-out; reply bodies are bounded (a body too short for what is
// read from it, or longer than the bound, is a refusal); the socket is closed on every path.
int configure(const Settings& settings, const Request& request);

// The messages, for tests and the simulator.
std::vector<std::uint8_t> loginMessage(const Settings& settings, int firmwareVersion);
std::vector<std::uint8_t> credentialsMessage(const Request& request);
std::vector<std::uint8_t> networkMessage(const Request& request);
// The firmware version of a hello reply's body, and the device id of an identity reply's body.
int firmwareVersion(const std::vector<std::uint8_t>& helloBody);
std::string deviceIdOf(const std::vector<std::uint8_t>& identityBody);

}  // namespace camerasetup
