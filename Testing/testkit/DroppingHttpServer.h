#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace platform {

// Loopback HTTP/1.1 server for tests of a connection that dies before any reply. Requests for
// the answered paths get a small keep-alive 200 JSON answer; a request for any other path is
// read whole and then its connection is closed without a byte of reply. Every request is
// counted by path (without the query) before it is answered or dropped.
class DroppingHttpServer {
public:
    explicit DroppingHttpServer(std::set<std::string> answeredPaths);
    ~DroppingHttpServer();
    DroppingHttpServer(const DroppingHttpServer&) = delete;
    DroppingHttpServer& operator=(const DroppingHttpServer&) = delete;

    int port() const;
    std::string url(std::string_view pathAndQuery) const;  // "http://127.0.0.1:<port>" + it
    std::size_t requestCount(std::string_view path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
