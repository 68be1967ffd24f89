/*
 * Plays a camera's side of a set-up dialogue over TCP on a loopback port, serving one connection
 * at a time. A background thread accepts a client and walks it through the steps from hello to
 * network, recording each message before it answers with the test's own reply or the default one.
 * The recorded messages are shared with the test's thread under a mutex, and an atomic flag asks
 * the thread to finish.
 */
#include "Testing/CameraCloudSim/CameraSetupSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace cameracloudsim {

namespace {

// recv() may deliver fewer bytes than asked for, hence the loop. False means that the peer closed
// or an error occurred before `n` bytes came.
bool readAll(int fd, std::uint8_t* into, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        auto r = ::recv(fd, into + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

struct CameraSetupSim::Impl {
    Options options;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<std::vector<Message>> connections;

    void serve(int fd, int attempt) {
        {
            std::lock_guard lock(mutex);
            // Added before any read, so a client that sends nothing still has an entry and indexes
            // match `attempt`.
            connections.emplace_back();
        }
        for (int step = hello; step <= network && !stopping; ++step) {
            std::uint8_t h[4];
            if (!readAll(fd, h, 4)) return;
            // The length comes low byte first: 0x50, 0x01 means 0x0150, or 336 bytes.
            Message m{h[0], h[1], Bytes(std::size_t{h[2]} | (std::size_t{h[3]} << 8))};
            if (!m.body.empty() && !readAll(fd, m.body.data(), m.body.size())) return;
            {
                std::lock_guard lock(mutex);
                connections.back().push_back(m);
            }
            if (options.silent) {
                // Keeps the connection open without answering, discarding input until the client
                // closes or the simulator stops.
                while (!stopping) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 50) > 0) {
                        std::uint8_t drop[256];
                        if (::recv(fd, drop, sizeof drop, 0) <= 0) return;
                    }
                }
                return;
            }
            auto reply = options.reply ? options.reply(attempt, static_cast<Step>(step)) : std::nullopt;
            auto bytes = reply ? *reply : defaultReply(static_cast<Step>(step), options.firmware, options.deviceId);
            // An empty reply hangs up. MSG_NOSIGNAL turns a closed peer into an error instead of a
            // SIGPIPE that would end the process.
            if (bytes.empty() || ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return;
            if (bytes.size() >= 4 && bytes[2] == 0xFF && step != network) return;  // refused: the camera hangs up
        }
    }

    void run() {
        int attempt = 0;
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            // The 50 ms limit lets the loop notice `stopping`, which a blocking accept() would
            // not.
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            serve(fd, attempt++);
            ::close(fd);
        }
    }
};

CameraSetupSim::CameraSetupSim(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the system pick a free one, read back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(impl_->listener, 4) != 0)
        throw std::runtime_error("camera set-up simulator: cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length);
    impl_->port = ntohs(address.sin_port);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

CameraSetupSim::~CameraSetupSim() {
    impl_->stopping = true;
    // Joined before the listener is closed, as the thread still polls it.
    impl_->thread.join();
    ::close(impl_->listener);
}

int CameraSetupSim::port() const { return impl_->port; }

std::vector<std::vector<CameraSetupSim::Message>> CameraSetupSim::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

CameraSetupSim::Bytes CameraSetupSim::defaultReply(Step step, int firmware, std::uint64_t deviceId) {
    auto withBody = [](std::uint8_t command, std::uint8_t sub, const Bytes& body) {
        // Replies carry the length high byte first, unlike the requests: 80 is sent as 0x00, 0x50.
        Bytes out{command, sub, static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size() & 0xFF)};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    switch (step) {
        case hello: {
            // Firmware 3 becomes 98304, sent as 00 01 80 00.
            const std::uint32_t v = static_cast<std::uint32_t>(firmware) << 15;
            return withBody(0x05, 0x12, {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 0, 0, 0, 0});
        }
        case login: return withBody(0x45, 0x07, {});
        case identity: {
            Bytes body(80, 0);
            // Writes the low 48 bits high byte first into bytes 68 to 73: 0x010203040506 puts 1 at
            // 68 and 6 at 73.
            for (int i = 0; i < 6; ++i) body[68 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(deviceId >> (8 * (5 - i)));
            return withBody(0x4A, 0x04, body);
        }
        case credentials: return withBody(0x4B, 0x28, {});
        // The third byte is 0xFF even in this ordinary reply, which is why serve() exempts this
        // step from its refusal test.
        case network: return {0x48, 0x09, 0xFF, 0x00};
    }
    return {};
}

}  // namespace cameracloudsim
