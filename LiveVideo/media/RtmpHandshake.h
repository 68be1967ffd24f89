#pragma once

#include <array>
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

    // Shared with the test server, which must compute the same digests on its side.
    static std::size_t digestPosition(const std::uint8_t* packet, std::size_t base);
    static std::array<std::uint8_t, 32> digest(const std::uint8_t* packet, std::size_t holeAt,
                                               const std::uint8_t* key, std::size_t keySize);
    // Keys of the digest handshake: the client key (30 bytes for C1, 62 in full) and the
    // server key (36 bytes for S1, 68 in full).
    static const std::uint8_t* clientKey();
    static const std::uint8_t* serverKey();
    static constexpr std::size_t kClientKeyShort = 30, kClientKeyFull = 62;
    static constexpr std::size_t kServerKeyShort = 36, kServerKeyFull = 68;

private:
    Variant variant_;
    std::vector<std::uint8_t> c1_;
    std::size_t clientDigestAt_ = 0;
};

// HMAC-SHA256 of `size` bytes.
std::array<std::uint8_t, 32> rtmpHmacSha256(const std::uint8_t* data, std::size_t size,
                                            const std::uint8_t* key, std::size_t keySize);

}  // namespace live
