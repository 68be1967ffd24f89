/*
 * Serves HTTP on a loopback port with one acceptor thread and one thread per connection. Each
 * connection thread reads a whole request, counts its path, then either sends a fixed answer and
 * reads on, or returns so that the socket is closed. Threads never block for long: they poll in
 * short steps and check `stopping` between them. Shutdown relies on this, since the destructor
 * joins the acceptor, which in turn joins the connections.
 */
#include "Testing/testkit/DroppingHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr int kPollMilliseconds = 20;  // how soon a connection thread notices the stop

// The value of a header in a request head, or empty.
std::string headerValue(std::string_view head, std::string_view name) {
    // The search starts at the first line break, which skips the request line. In "POST /a
    // HTTP/1.1\r\nContent-Length: 5" the break is at 16, the header line starts at 18, its colon
    // is at 14, the length of the name, and the result is "5".
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        // The head comes without its closing blank line, so the last header has no line break
        // after it; the length then runs past the end and substr cuts it there.
        const auto line = head.substr(at, head.find("\r\n", at) - at);
        const auto colon = line.find(':');
        // Equal lengths are checked first, which keeps std::equal from reading beyond the line; a
        // line without a colon fails here too.
        if (colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                // tolower is undefined for negative values, which a plain char can hold, hence the
                // casts.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return std::string(value);
        }
    }
    return {};
}

}  // namespace

// `answered`, `listener` and `port` are set before the acceptor starts and only read afterwards,
// so they need no lock. `stopping` is atomic because the destructor sets it while the other
// threads read it.
struct DroppingHttpServer::Impl {
    std::set<std::string> answered;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::thread> connections;  // acceptor thread only, joined at the end

    mutable std::mutex mutex;  // guards counts
    // The transparent comparison lets requestCount look up a string_view without building a
    // string.
    std::map<std::string, std::size_t, std::less<>> counts;

    // Waits for bytes; false when the server stops or the peer went away.
    bool readMore(int socket, std::string& buffer) {
        while (!stopping) {
            pollfd entry{socket, POLLIN, 0};
            if (::poll(&entry, 1, kPollMilliseconds) <= 0) continue;
            char chunk[4096];
            const auto got = ::recv(socket, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        return false;
    }

    // Answers requests on one connection until one is to be dropped or the peer goes away.
    void serveRequests(int socket) {
        // Lives across requests: bytes of a following request that arrived early stay here for the
        // next round.
        std::string buffer;
        for (;;) {
            std::size_t headEnd;
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (!readMore(socket, buffer)) return;
            }
            const std::string head = buffer.substr(0, headEnd);
            // A missing header gives an empty string, which strtoul turns into 0, meaning no body.
            const std::size_t bodyLength =
                std::strtoul(headerValue(head, "Content-Length").c_str(), nullptr, 10);
            // The 4 is the blank line's "\r\n\r\n": with the head ending at 60 and a body of 5,
            // the request takes 69 bytes.
            while (buffer.size() < headEnd + 4 + bodyLength) {
                if (!readMore(socket, buffer)) return;
            }
            buffer.erase(0, headEnd + 4 + bodyLength);
            // "METHOD /path?query HTTP/1.1"
            const auto targetStart = head.find(' ') + 1;
            // For "GET /a?x=1 HTTP/1.1" the target starts at 4 and is "/a?x=1", so the path is
            // "/a"; without a '?' the whole target is the path.
            const auto target = head.substr(targetStart, head.find(' ', targetStart) - targetStart);
            const std::string path = target.substr(0, target.find('?'));
            {
                // Counted before the drop or the answer, so a client that has seen either outcome
                // finds its request in requestCount. The lock is released before sending.
                std::lock_guard lock(mutex);
                ++counts[path];
            }
            if (!answered.contains(path)) return;
            // Content-Length must match the body "{}", or a client on the kept-alive connection
            // would misread where the answer ends.
            static constexpr std::string_view kAnswer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                "Connection: keep-alive\r\n\r\n{}";
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the test process.
            if (::send(socket, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(kAnswer.size()))
                return;
        }
    }

    void acceptLoop() {
        while (!stopping) {
            pollfd entry{listener, POLLIN, 0};
            if (::poll(&entry, 1, kPollMilliseconds) <= 0) continue;
            const int socket = ::accept(listener, nullptr, nullptr);
            if (socket >= 0) connections.emplace_back([this, socket] {
                serveRequests(socket);
                ::close(socket);
            });
        }
        // Joined on this thread, so the vector is never shared; finished threads stay in it until
        // the stop.
        for (auto& connection : connections) connection.join();
    }
};

DroppingHttpServer::DroppingHttpServer(std::set<std::string> answeredPaths)
    : impl_(std::make_unique<Impl>()) {
    impl_->answered = std::move(answeredPaths);
    impl_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which makes the system pick a free one; getsockname then reads it back
    // into `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (impl_->listener < 0 ||
        ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(impl_->listener, 16) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("DroppingHttpServer: cannot listen on loopback");
    impl_->port = ntohs(address.sin_port);
    // Started last, once everything the loop reads is in place. The raw pointer stays valid
    // because the destructor joins before `impl_` is released.
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

DroppingHttpServer::~DroppingHttpServer() {
    // The order matters: the flag ends the loops, the join waits for every thread, and only then
    // may the listener they poll be closed.
    impl_->stopping = true;
    impl_->acceptor.join();
    ::close(impl_->listener);
}

int DroppingHttpServer::port() const { return impl_->port; }

std::string DroppingHttpServer::url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(pathAndQuery);
}

// Expects the path without its query: a request for "/a?x=1" is found under "/a". A path never
// requested gives 0.
std::size_t DroppingHttpServer::requestCount(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->counts.find(path);
    return found == impl_->counts.end() ? 0 : found->second;
}

}  // namespace platform
