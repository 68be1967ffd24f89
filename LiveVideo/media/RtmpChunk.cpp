/*
 * Turns a received RTMP chunk stream back into messages and splits outgoing messages into chunks.
 * feed() appends bytes to one buffer, and next() calls parseChunk() until a message is complete,
 * bytes run out or the framing breaks. Each chunk stream keeps its last header and its partial
 * payload, because later chunks leave out fields that have not changed. A chunk changes that state
 * only when all of it has arrived, so an incomplete one is parsed again from its first byte after
 * the next feed().
 */
#include "LiveVideo/media/RtmpChunk.h"

#include <algorithm>

#include "LiveVideo/media/ByteOrder.h"

namespace live {

void RtmpChunkParser::feed(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    // Compact what was consumed before growing, so a long stream does not accumulate.
    if (offset_ > 0 && offset_ * 2 >= input_.size()) {
        // At least half of the buffer is consumed by now, so the erase moves no more bytes than it
        // removes: with 100 held and 60 consumed, 40 move.
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(offset_));
        offset_ = 0;
    }
    input_.insert(input_.end(), data, data + size);
}

RtmpChunkParser::Result RtmpChunkParser::next(RtmpMessage& out) {
    // An error is final: the start of the next chunk is no longer known, so later calls repeat the
    // error without parsing.
    if (failed_) return Result::error;
    for (;;) {
        bool complete = false;
        const Result result = parseChunk(out, complete);
        if (result == Result::error) {
            failed_ = true;
            return result;
        }
        if (result == Result::needMore) return result;
        // parseChunk() also answers `message` for a chunk that leaves its message unfinished; only
        // `complete` tells the two apart.
        if (complete) return Result::message;
    }
}

RtmpChunkParser::Result RtmpChunkParser::parseChunk(RtmpMessage& out, bool& complete) {
    const std::uint8_t* p = input_.data() + offset_;
    const std::size_t available = input_.size() - offset_;
    std::size_t used = 0;
    auto need = [&](std::size_t count) { return available - used >= count; };

    if (!need(1)) return Result::needMore;
    const int format = p[0] >> 6;
    // The low six bits hold ids from 2 to 63 directly; 0 and 1 announce one or two more id bytes.
    std::uint32_t csid = p[0] & 0x3F;
    used = 1;
    if (csid == 0) {
        if (!need(1)) return Result::needMore;
        csid = 64 + p[used];
        used += 1;
    } else if (csid == 1) {
        if (!need(2)) return Result::needMore;
        // The low byte comes first: 00 01 gives 64 + 0 + 256 = 320.
        csid = 64 + p[used] + (std::uint32_t{p[used + 1]} << 8);
        used += 2;
    }

    auto found = streams_.find(csid);
    // Only an id not seen before can hit this limit; known streams go on working when the table is
    // full.
    if (found == streams_.end() && streams_.size() >= kMaxChunkStreams) return Result::error;
    static const StreamState kEmpty;
    const StreamState& previous = found != streams_.end() ? found->second : kEmpty;
    // Header fields are worked out on copies and committed only once the whole chunk is here.
    std::uint32_t timestamp = previous.timestamp;
    std::uint32_t delta = previous.delta;
    std::uint32_t length = previous.length;
    std::uint8_t type = previous.type;
    std::uint32_t streamId = previous.streamId;
    bool extended = previous.extended;
    // An empty partial means the stream is between messages. This holds because the chunk size is
    // at least 1, so the first chunk of a non-empty message stores at least one byte.
    const bool startsMessage = previous.partial.empty();

    static constexpr std::size_t kHeaderSize[4] = {11, 7, 3, 0};
    if (format != 0 && !previous.hasHeader) return Result::error;  // nothing to continue
    if (!need(kHeaderSize[format])) return Result::needMore;
    const std::uint8_t* h = p + used;
    std::uint32_t timeField = 0;
    if (format <= 2) timeField = readBe24(h);
    if (format <= 1) {
        length = readBe24(h + 3);
        type = h[6];
    }
    if (format == 0) streamId = readLe32(h + 7);
    used += kHeaderSize[format];

    if (format < 3) extended = timeField == 0xFFFFFF;  // type 3 repeats what its header had
    if (extended) {
        if (!need(4)) return Result::needMore;
        timeField = readBe32(p + used);
        used += 4;
    }
    if (format < 3) {
        if (!startsMessage) return Result::error;  // a new header in the middle of a message
        delta = timeField;
        // Type 0 carries an absolute time, types 1 and 2 a step from the stream's previous time.
        // The field is kept as the delta in each case, so a type 3 chunk that starts a message
        // right after a type 0 one adds that absolute value.
        timestamp = format == 0 ? timeField : timestamp + timeField;
    } else if (startsMessage) {
        timestamp += delta;  // a type 3 chunk that starts a message repeats the last delta
    }

    const std::size_t have = previous.partial.size();
    if (have > length) return Result::error;
    // A 1000-byte message at chunk size 128 takes 128 bytes seven times and then 104.
    const std::size_t take = std::min<std::size_t>(length - have, chunkSize_);
    if (!need(take)) return Result::needMore;
    // The bound covers the partial payloads of all chunk streams together, not one message.
    if (buffered_ + take > kMaxBufferedPayload) return Result::error;

    // Nothing below waits for more input, so the state and `offset_` advance together.
    StreamState& state = streams_[csid];
    state.hasHeader = true;
    state.timestamp = timestamp;
    state.delta = delta;
    state.length = length;
    state.type = type;
    state.streamId = streamId;
    state.extended = extended;
    state.partial.insert(state.partial.end(), p + used, p + used + take);
    buffered_ += take;
    used += take;
    offset_ += used;
    if (state.partial.size() < state.length) return Result::message;  // chunk done, message not
    StreamState& stored = state;

    complete = true;
    out.chunkStreamId = csid;
    out.type = stored.type;
    out.streamId = stored.streamId;
    out.timestamp = stored.timestamp;
    out.payload = std::move(stored.partial);
    // A moved-from vector has no guaranteed content, and the next chunk relies on an empty partial
    // to see that it starts a message.
    stored.partial.clear();
    buffered_ -= out.payload.size();

    if (out.type == kRtmpSetChunkSize) {
        if (out.payload.size() < 4) return Result::error;
        const std::uint32_t size = readBe32(out.payload.data()) & 0x7FFFFFFF;
        if (size < 1 || size > kMaxChunkSize) return Result::error;
        // The new size applies from the next chunk on, on every chunk stream.
        chunkSize_ = size;
    } else if (out.type == kRtmpAbort) {
        if (out.payload.size() >= 4) {
            auto aborted = streams_.find(readBe32(out.payload.data()));
            if (aborted != streams_.end()) {
                buffered_ -= aborted->second.partial.size();
                // Only the payload is dropped. The header fields stay, so a following delta still
                // counts from the aborted message's time.
                aborted->second.partial.clear();
            }
        }
    }
    return Result::message;
}

// `chunkSize` must be at least 1 for the loop to advance, and the payload length must fit the
// 24-bit length field.
void rtmpWriteChunks(std::vector<std::uint8_t>& out, std::uint32_t chunkStreamId, std::uint8_t type,
                     std::uint32_t streamId, std::uint32_t timestamp,
                     const std::vector<std::uint8_t>& payload, std::uint32_t chunkSize) {
    auto basicHeader = [&](int format) {
        // Each id takes the shortest form: 63 fits in one byte, 319 is the last id for two, and
        // 320 needs three.
        if (chunkStreamId < 64) {
            out.push_back(static_cast<std::uint8_t>((format << 6) | chunkStreamId));
        } else if (chunkStreamId < 64 + 256) {
            out.push_back(static_cast<std::uint8_t>(format << 6));
            out.push_back(static_cast<std::uint8_t>(chunkStreamId - 64));
        } else {
            out.push_back(static_cast<std::uint8_t>((format << 6) | 1));
            out.push_back(static_cast<std::uint8_t>((chunkStreamId - 64) & 0xFF));
            out.push_back(static_cast<std::uint8_t>((chunkStreamId - 64) >> 8));
        }
    };
    // 0xFFFFFF itself is sent in the extended form too, since that value in the 24-bit field is
    // the marker.
    const bool extended = timestamp >= 0xFFFFFF;
    basicHeader(0);
    putBe24(out, extended ? 0xFFFFFF : timestamp);
    putBe24(out, static_cast<std::uint32_t>(payload.size()));
    out.push_back(type);
    putLe32(out, streamId);
    if (extended) putBe32(out, timestamp);
    std::size_t offset = 0;
    for (;;) {
        const std::size_t take = std::min<std::size_t>(chunkSize, payload.size() - offset);
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset),
                   payload.begin() + static_cast<std::ptrdiff_t>(offset + take));
        offset += take;
        // Tested after the copy, so an empty payload still gets its header, and no continuation
        // header follows the last chunk.
        if (offset >= payload.size()) break;
        basicHeader(3);
        if (extended) putBe32(out, timestamp);
    }
}

}  // namespace live
