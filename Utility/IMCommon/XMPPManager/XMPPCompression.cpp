/*
 * Runs one zlib stream per direction across calls, so later data can refer back to earlier data.
 * Chunks must therefore be passed in stream order with none left out, and calls on one object must
 * not overlap. Both directions pump through a 16 KB stack buffer, and the inflater refuses all
 * further input after its first failure.
 */
#include "Utility/IMCommon/XMPPManager/XMPPCompression.h"

#include <stdexcept>

#include <zlib.h>

struct XMPPDeflater::State {
    // Zeroed fields make zlib use its default allocator.
    z_stream stream{};
};

XMPPDeflater::XMPPDeflater() : state_(std::make_unique<State>()) {
    if (deflateInit(&state_->stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("deflateInit failed");
    }
}

XMPPDeflater::~XMPPDeflater() { deflateEnd(&state_->stream); }

std::string XMPPDeflater::compress(std::string_view data) {
    auto& stream = state_->stream;
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    char buffer[16384];
    // A full buffer means more output may be waiting: 40000 bytes take three passes (16384, 16384,
    // 7232).
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, Z_SYNC_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    return out;
}

struct XMPPInflater::State {
    z_stream stream{};
    std::size_t maxOutput = 0;
    // Once set it stays set, since the stream position is lost after a failure.
    bool broken = false;
};

XMPPInflater::XMPPInflater(std::size_t maxOutput) : state_(std::make_unique<State>()) {
    state_->maxOutput = maxOutput;
    if (inflateInit(&state_->stream) != Z_OK) throw std::runtime_error("inflateInit failed");
}

XMPPInflater::~XMPPInflater() { inflateEnd(&state_->stream); }

std::optional<std::string> XMPPInflater::decompress(std::string_view data) {
    auto& state = *state_;
    if (state.broken) return std::nullopt;
    auto& stream = state.stream;
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    char buffer[16384];
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        int result = inflate(&stream, Z_SYNC_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Also reached for empty input, which gives an empty string and not a failure.
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // all input used
        // Z_STREAM_END counts as broken too: the compressed stream lasts as long as the session.
        if (result != Z_OK || out.size() > state.maxOutput) {
            // Output gathered so far is dropped; exactly maxOutput bytes would still pass.
            state.broken = true;
            return std::nullopt;
        }
    } while (stream.avail_in > 0 || stream.avail_out == 0);
    return out;
}
