#include "LiveVideo/media/RtmpHandshake.h"

#include <array>
#include <cstring>
#include <random>

#include "Platform/Core/Crypto.h"

namespace live {
namespace {

// The two well-known digest keys: a 30- or 36-byte text followed by the same 32 bytes.
constexpr std::uint8_t kClientKey[62] = {
    0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x64, 0x6F, 0x62, 0x65, 0x20, 0x46, 0x6C,
    0x61, 0x73, 0x68, 0x20, 0x50, 0x6C, 0x61, 0x79, 0x65, 0x72, 0x20, 0x30, 0x30, 0x31, 0xF0, 0xEE,
    0xC2, 0x4A, 0x80, 0x68, 0xBE, 0xE8, 0x2E, 0x00, 0xD0, 0xD1, 0x02, 0x9E, 0x7E, 0x57, 0x6E, 0xEC,
    0x5D, 0x2D, 0x29, 0x80, 0x6F, 0xAB, 0x93, 0xB8, 0xE6, 0x36, 0xCF, 0xEB, 0x31, 0xAE};
constexpr std::uint8_t kServerKey[68] = {
    0x47, 0x65, 0x6E, 0x75, 0x69, 0x6E, 0x65, 0x20, 0x41, 0x64, 0x6F, 0x62, 0x65, 0x20,
    0x46, 0x6C, 0x61, 0x73, 0x68, 0x20, 0x4D, 0x65, 0x64, 0x69, 0x61, 0x20, 0x53, 0x65,
    0x72, 0x76, 0x65, 0x72, 0x20, 0x30, 0x30, 0x31, 0xF0, 0xEE, 0xC2, 0x4A, 0x80, 0x68,
    0xBE, 0xE8, 0x2E, 0x00, 0xD0, 0xD1, 0x02, 0x9E, 0x7E, 0x57, 0x6E, 0xEC, 0x5D, 0x2D,
    0x29, 0x80, 0x6F, 0xAB, 0x93, 0xB8, 0xE6, 0x36, 0xCF, 0xEB, 0x31, 0xAE};

constexpr std::size_t kClientKeyShort = 30, kClientKeyFull = 62;
constexpr std::size_t kServerKeyShort = 36;

// Where the digest sits: the sum of the four bytes at `base`, within 728 bytes after them.
std::size_t digestPosition(const std::uint8_t* packet, std::size_t base) {
    const unsigned sum = packet[base] + packet[base + 1] + packet[base + 2] + packet[base + 3];
    return sum % 728 + base + 4;
}

// HMAC-SHA256 of a handshake packet without the 32 digest bytes at `holeAt`.
std::array<std::uint8_t, 32> digest(const std::uint8_t* packet, std::size_t holeAt,
                                    const std::uint8_t* key, std::size_t keySize) {
    std::vector<std::uint8_t> rest(packet, packet + holeAt);
    rest.insert(rest.end(), packet + holeAt + 32, packet + kRtmpHandshakeSize);
    return platform::hmacSha256({key, keySize}, rest);
}

}  // namespace

RtmpHandshake::RtmpHandshake(Variant variant, std::uint32_t seed)
    : variant_(variant), c1_(kRtmpHandshakeSize) {
    std::mt19937 random(seed);
    for (auto& byte : c1_) byte = static_cast<std::uint8_t>(random() >> 24);
    std::memset(c1_.data(), 0, 4);  // time 0
    if (variant_ == Variant::plain) {
        std::memset(c1_.data() + 4, 0, 4);
        return;
    }
    const std::uint8_t version[4] = {9, 0, 124, 2};
    std::memcpy(c1_.data() + 4, version, 4);
    const std::size_t digestAt = digestPosition(c1_.data(), 8);
    const auto d = digest(c1_.data(), digestAt, kClientKey, kClientKeyShort);
    std::memcpy(c1_.data() + digestAt, d.data(), d.size());
}

std::vector<std::uint8_t> RtmpHandshake::clientHello() const {
    std::vector<std::uint8_t> out;
    out.reserve(1 + kRtmpHandshakeSize);
    out.push_back(3);
    out.insert(out.end(), c1_.begin(), c1_.end());
    return out;
}

std::vector<std::uint8_t> RtmpHandshake::clientAnswer(const std::uint8_t* s0s1s2) const {
    if (s0s1s2[0] != 3) return {};
    const std::uint8_t* s1 = s0s1s2 + 1;
    const bool serverVersioned = s1[4] != 0 || s1[5] != 0 || s1[6] != 0 || s1[7] != 0;
    if (variant_ == Variant::plain || !serverVersioned) {
        return std::vector<std::uint8_t>(s1, s1 + kRtmpHandshakeSize);  // plain echo of S1
    }
    // The server digest sits at one of two places depending on the server's scheme.
    std::size_t serverAt = 0;
    bool valid = false;
    for (const std::size_t base : {std::size_t{772}, std::size_t{8}}) {
        const std::size_t at = digestPosition(s1, base);
        const auto expected = digest(s1, at, kServerKey, kServerKeyShort);
        if (std::memcmp(expected.data(), s1 + at, 32) == 0) {
            serverAt = at;
            valid = true;
            break;
        }
    }
    if (!valid) return {};
    // C2: random bytes whose last 32 are signed with a key derived from the server digest.
    std::vector<std::uint8_t> c2(kRtmpHandshakeSize);
    std::mt19937 random(c1_[9] * 977u + c1_[10]);
    for (auto& byte : c2) byte = static_cast<std::uint8_t>(random() >> 24);
    const auto key = platform::hmacSha256({kClientKey, kClientKeyFull}, {s1 + serverAt, 32});
    const auto signature = platform::hmacSha256(key, {c2.data(), kRtmpHandshakeSize - 32});
    std::memcpy(c2.data() + kRtmpHandshakeSize - 32, signature.data(), 32);
    return c2;
}

}  // namespace live
