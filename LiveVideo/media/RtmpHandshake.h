#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace live {

inline constexpr std::size_t kRtmpHandshakeSize = 1536;

// The client side of the RTMP handshake. The digest variant places an HMAC-SHA256 of C1 in C1
// (servers that insist on it refuse plain C1) and validates the server's digest in S1 when
// the server announces a version; a server announcing none gets the plain echo.
class RtmpHandshake {
public:
    enum class Variant { plain, digest };

    explicit RtmpHandshake(Variant variant, std::uint32_t seed);

    // C0 and C1, 1 + 1536 bytes.
    std::vector<std::uint8_t> clientHello() const;
    // Checks S0 S1 S2 (1 + 1536 + 1536 bytes) and answers C2, or an empty vector when the
    // server's answer is not acceptable.
    std::vector<std::uint8_t> clientAnswer(const std::uint8_t* s0s1s2) const;

private:
    Variant variant_;
    std::vector<std::uint8_t> c1_;
};

}  // namespace live
