#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace live {

// Message types of the chunk stream that the reader handles.
enum RtmpMessageType : std::uint8_t {
    kRtmpSetChunkSize = 1,
    kRtmpAbort = 2,
    kRtmpAcknowledgement = 3,
    kRtmpUserControl = 4,
    kRtmpWindowAckSize = 5,
    kRtmpSetPeerBandwidth = 6,
    kRtmpAudio = 8,
    kRtmpVideo = 9,
    kRtmpDataAmf3 = 15,
    kRtmpCommandAmf3 = 17,
    kRtmpData = 18,
    kRtmpCommand = 20,
    kRtmpAggregate = 22,
};

struct RtmpMessage {
    std::uint32_t chunkStreamId = 0;
    std::uint8_t type = 0;
    std::uint32_t streamId = 0;
    std::uint32_t timestamp = 0;  // absolute, milliseconds (wraps at 2^32)
    std::vector<std::uint8_t> payload;
};

// Reassembles messages from a received chunk stream. Bytes arrive in any split (feed() as
// they come off the socket); next() hands out whole messages in arrival order. Protocol
// control that changes the framing itself (set chunk size, abort) is applied here, when the
// message completes, and the message is still handed out.
class RtmpChunkParser {
public:
    enum class Result { message, needMore, error };

    // Bounds that keep a hostile peer from making the parser hold unbounded memory.
    static constexpr std::size_t kMaxChunkStreams = 64;
    static constexpr std::size_t kMaxBufferedPayload = 32u << 20;
    static constexpr std::uint32_t kMaxChunkSize = 0xFFFFFF;

    void feed(const std::uint8_t* data, std::size_t size);
    Result next(RtmpMessage& out);

    std::uint32_t chunkSize() const { return chunkSize_; }
    std::size_t pendingBytes() const { return input_.size() - offset_; }

private:
    struct StreamState {
        bool hasHeader = false;
        std::uint32_t timestamp = 0;
        std::uint32_t delta = 0;
        std::uint32_t length = 0;
        std::uint8_t type = 0;
        std::uint32_t streamId = 0;
        bool extended = false;  // the last header carried an extended timestamp
        std::vector<std::uint8_t> partial;
    };

    // Parses one chunk at offset_; needMore leaves offset_ untouched.
    Result parseChunk(RtmpMessage& out, bool& complete);

    std::vector<std::uint8_t> input_;
    std::size_t offset_ = 0;
    std::uint32_t chunkSize_ = 128;
    std::size_t buffered_ = 0;
    std::map<std::uint32_t, StreamState> streams_;
    bool failed_ = false;
};

// Splits one message into chunks of `chunkSize` (type 0 header, then type 3 continuations).
void rtmpWriteChunks(std::vector<std::uint8_t>& out, std::uint32_t chunkStreamId, std::uint8_t type,
                     std::uint32_t streamId, std::uint32_t timestamp,
                     const std::vector<std::uint8_t>& payload, std::uint32_t chunkSize);

}  // namespace live
