// A live server's whole side of a session as outside bytes (S0 S1 S2, then the chunk stream
// with its command answers, status messages and media), served over loopback to the reader
// as it opens and plays a stream. Handshake, commands and media must end in a result or an
// error code, never a crash or a hang.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "LiveVideo/media/RtmpReader.h"

namespace {

int listener() {
    static const int socket = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 4);
        return fd;
    }();
    return socket;
}

int port() {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Reads what the client sends, up to `limit` bytes or until it closes or stops for `waitMs`.
void drain(int fd, std::size_t limit, int waitMs) {
    char buffer[4096];
    pollfd entry{fd, POLLIN, 0};
    std::size_t got = 0;
    while (got < limit && ::poll(&entry, 1, waitMs) > 0) {
        const auto read = ::recv(fd, buffer, std::min(sizeof buffer, limit - got), 0);
        if (read <= 0) return;
        got += static_cast<std::size_t>(read);
    }
}

// One session: the client's hello is read, then the input goes out whole and the server stops
// sending.
void serve(const std::uint8_t* data, std::size_t size) {
    pollfd entry{listener(), POLLIN, 0};
    if (::poll(&entry, 1, 2000) <= 0) return;
    const int fd = ::accept(listener(), nullptr, nullptr);
    if (fd < 0) return;
    drain(fd, 1 + live::kRtmpHandshakeSize, 1000);  // C0 C1
    std::size_t sent = 0;
    while (sent < size) {
        const auto wrote = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
    }
    ::shutdown(fd, SHUT_WR);
    drain(fd, SIZE_MAX, 1000);  // until the reader lets go
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string url = "rtmp://127.0.0.1:" + std::to_string(port()) + "/live/fuzz";
    std::thread server([&] { serve(data, size); });
    {
        live::RtmpReaderOptions options;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        options.interrupt = [deadline] { return std::chrono::steady_clock::now() > deadline; };
        options.handshake = size % 2 ? live::RtmpHandshake::Variant::plain
                                     : live::RtmpHandshake::Variant::digest;
        options.pollSliceMs = 10;
        live::RtmpReader reader(options);
        if (reader.open(url) == 0) {
            std::uint8_t buffer[4096];
            for (int i = 0; i < 16 && reader.read(buffer, sizeof buffer) > 0; ++i) {
            }
        }
        reader.close();
    }
    server.join();
    return 0;
}
