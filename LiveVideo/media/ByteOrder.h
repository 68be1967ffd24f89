#pragma once

#include <cstdint>
#include <vector>

// Byte-order reads and appends for the wire formats of the live reader (RTMP, AMF0, FLV).
// Readers take a pointer the caller has already bounds-checked.
namespace live {

inline std::uint32_t readBe16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
inline std::uint32_t readBe24(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}
inline std::uint32_t readBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | readBe24(p + 1);
}
inline std::uint32_t readLe32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           p[0];
}

inline void putBe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
inline void putBe24(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    putBe16(out, v);
}
inline void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    putBe24(out, v);
}
inline void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace live
