// Feeds outside bytes to the chunk parser twice, whole and in pieces whose sizes come from the
// input, and checks that the split across reads never changes the messages.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LiveVideo/media/Amf0.h"
#include "LiveVideo/media/RtmpChunk.h"

namespace {

std::vector<live::RtmpMessage> drain(live::RtmpChunkParser& parser, bool& failed) {
    std::vector<live::RtmpMessage> out;
    live::RtmpMessage message;
    for (;;) {
        const auto result = parser.next(message);
        if (result == live::RtmpChunkParser::Result::message) {
            out.push_back(message);
            continue;
        }
        failed = result == live::RtmpChunkParser::Result::error;
        return out;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t splitSeed = data[0];
    data += 1;
    size -= 1;

    live::RtmpChunkParser whole;
    whole.feed(data, size);
    bool wholeFailed = false;
    const auto expected = drain(whole, wholeFailed);

    live::RtmpChunkParser pieces;
    std::vector<live::RtmpMessage> got;
    bool piecesFailed = false;
    std::size_t offset = 0;
    unsigned step = splitSeed;
    while (offset < size && !piecesFailed) {
        step = step * 1103515245u + 12345u;
        const std::size_t take = std::min<std::size_t>(size - offset, 1 + (step >> 16) % 97);
        pieces.feed(data + offset, take);
        offset += take;
        auto more = drain(pieces, piecesFailed);
        got.insert(got.end(), more.begin(), more.end());
    }
    if (got.size() != expected.size() || piecesFailed != wholeFailed) std::abort();
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].payload != expected[i].payload || got[i].timestamp != expected[i].timestamp ||
            got[i].type != expected[i].type) {
            std::abort();
        }
        // Commands and data are AMF0: decode them as the reader would.
        live::Amf0Reader reader(got[i].payload.data(), got[i].payload.size());
        for (const auto& value : reader.readAll()) (void)live::amf0Describe(value);
    }
    return 0;
}
