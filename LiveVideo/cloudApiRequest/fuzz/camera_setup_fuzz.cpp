// The camera's set-up service as outside bytes: the input is what the camera sends on each
// connection, served over loopback to the real exchange (every attempt gets the same bytes, then
// the camera hangs up). Whatever it sends, the exchange ends with one of its answer codes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "LiveVideo/cloudApiRequest/CameraWifiSetup.h"

namespace {

// Serves `bytes` to every connection until the listener is shut down.
void serveCamera(int listener, const std::uint8_t* bytes, std::size_t size) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        std::size_t sent = 0;
        while (sent < size) {
            const auto n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        std::uint8_t drain[512];
        while (::recv(fd, drain, sizeof drain, 0) > 0) {
        }
        ::close(fd);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        __builtin_trap();
    std::thread camera(serveCamera, listener, data, size);

    camerasetup::Settings settings;
    settings.host = "127.0.0.1";
    settings.port = ntohs(address.sin_port);
    settings.loginUser = "admin";
    settings.loginPassword = "camera";
    settings.legacyLoginBytes = {1, 2, 3, 4};
    camerasetup::Request request{.deviceId = "137893200001",
                                 .accessToken = "access",
                                 .refreshToken = "refresh",
                                 .streamId = "stream",
                                 .ssid = "home",
                                 .password = "secret",
                                 .authType = 0,
                                 .eapUser = {},
                                 // Never reached: the camera hangs up once its bytes are sent.
                                 .timeoutMilliseconds = 10000};
    const int code = camerasetup::configure(settings, request);

    ::shutdown(listener, SHUT_RDWR);  // ends the camera's accept
    camera.join();
    ::close(listener);
    if (code != camerasetup::kAccepted && code != camerasetup::kNotReached && code != camerasetup::kOtherCamera)
        __builtin_trap();
    return 0;
}
