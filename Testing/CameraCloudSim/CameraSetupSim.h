#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cameracloudsim {

// The camera's set-up service simulated on a loopback port: one connection at a time, each
// answered step by step (hello, log-in, identity, credentials, network) with the camera's
// default replies unless the script gives other bytes for a step. It records every message
// it received, per connection. Thread-safe.
class CameraSetupSim {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum Step { hello, login, identity, credentials, network };
    struct Message {
        std::uint8_t command = 0, sub = 0;
        Bytes body;
    };
    struct Options {
        int firmware = 3107;
        std::uint64_t deviceId = 137893200001;
        // The raw bytes to answer step `step` of connection `attempt` (from 0) with instead of
        // the default; empty: the default. A reply that is never sent ends the connection.
        std::function<std::optional<Bytes>(int attempt, Step step)> reply;
        // Accepts but never answers.
        bool silent = false;
    };

    explicit CameraSetupSim(Options options);
    ~CameraSetupSim();
    CameraSetupSim(const CameraSetupSim&) = delete;
    CameraSetupSim& operator=(const CameraSetupSim&) = delete;

    int port() const;
    std::vector<std::vector<Message>> connections() const;
    // The default reply of a step: a header whose length bytes are most significant first, and
    // its body.
    static Bytes defaultReply(Step step, int firmware, std::uint64_t deviceId);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cameracloudsim
