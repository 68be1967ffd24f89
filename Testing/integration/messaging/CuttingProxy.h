#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A TCP proxy on loopback between clients and a server that cuts connections at random byte
// positions: wherever the bytes happen to be (inside a TLS record, in the middle of a login,
// between a message and its receipt answer), both sides of the connection that carries the
// chosen byte end there, the bytes before it forwarded and the rest dropped. Reproducible from
// the seed for the same byte flow; at most `maxCuts` cuts. Runs its own I/O thread; every
// operation is thread-safe.
class CuttingProxy {
public:
    struct Plan {
        std::uint32_t seed = 1;
        std::size_t minGapBytes = 2000;  // bytes forwarded (both directions) between two cuts
        std::size_t maxGapBytes = 20000;
        int maxCuts = 20;
    };

    explicit CuttingProxy(std::uint16_t serverPort);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    std::uint16_t port() const;   // where clients connect
    void cutAtRandom(Plan plan);  // a new plan replaces the old one
    void stopCutting();
    int cutsMade() const;
    int connectionsAccepted() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
