#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Core/Json.h"
#include "Testing/ChatServiceSim/ChatServiceState.h"

namespace chatsim {

// One request as the REST side saw it.
struct RestRecord {
    std::string method;
    std::string path;
    std::string authorization;  // the header as sent ("" when absent)
    int status = 0;             // what was answered
};

// The REST side of the simulated chat service: a real HTTP server on a free loopback port
// (ChatService/README.md describes the wire). Faults can be scripted while it runs.
class ChatServiceRest {
public:
    explicit ChatServiceRest(std::shared_ptr<ChatServiceState> state, int port = 0);
    ~ChatServiceRest();
    ChatServiceRest(const ChatServiceRest&) = delete;
    ChatServiceRest& operator=(const ChatServiceRest&) = delete;

    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    ChatServiceState& state() { return *state_; }

    // The JSON answer of the host-list configuration endpoint; by default this server alone as
    // REST host and `imPort` (when set) as chat host.
    void setHostListAnswer(platform::Json answer);
    void setImHost(const std::string& address, int port);

    // Faults, each for the next requests that reach the service's API (not the host list):
    // answer `count` of them 401 whatever their token (an expiry the client must recover from),
    void failNextWithUnauthorized(int count = 1);
    // answer `count` of them with `status` (5xx and the like),
    void failNextWithStatus(int status, int count = 1);
    // wait before answering each (real time; keep it short).
    void setDelay(std::chrono::milliseconds delay);

    std::vector<RestRecord> requests() const;
    void clearRequests();

    // A loopback port that nothing listens on (a refused connection).
    static int unusedPort();

private:
    struct Impl;
    std::shared_ptr<ChatServiceState> state_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace chatsim
