#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace live {

// Packages received RTMP media as an FLV byte stream for libavformat's FLV demuxer.
class FlvWriter {
public:
    // The 9-byte file header (audio and video flags set) and the first back pointer.
    static void header(std::vector<std::uint8_t>& out);
    // One tag: 11-byte tag header, the payload, the 4-byte back pointer.
    static void tag(std::vector<std::uint8_t>& out, std::uint8_t type, std::uint32_t timestamp,
                    const std::uint8_t* data, std::size_t size);
    // An aggregate message holds whole FLV tags; their timestamps are rebased so that the
    // first tag gets the message's timestamp. Returns false (nothing appended) when the body
    // is not a well-formed sequence of tags.
    static bool aggregate(std::vector<std::uint8_t>& out, std::uint32_t timestamp,
                          const std::uint8_t* data, std::size_t size);
};

}  // namespace live
