/*
 * Builds FLV bytes in the caller's buffer, either from one media payload or from an aggregate body
 * whose inner tags get shifted times. No state is kept between calls, so the caller must put
 * header() ahead of the first tag of a stream. aggregate() checks each inner tag against the
 * remaining bytes and writes it through tag().
 */
#include "LiveVideo/media/FlvWriter.h"

#include "LiveVideo/media/ByteOrder.h"

namespace live {

void FlvWriter::header(std::vector<std::uint8_t>& out) {
    const std::uint8_t bytes[13] = {'F', 'L', 'V', 1, 0x05, 0, 0, 0, 9, 0, 0, 0, 0};
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

void FlvWriter::tag(std::vector<std::uint8_t>& out, std::uint8_t type, std::uint32_t timestamp,
                    const std::uint8_t* data, std::size_t size) {
    const auto length = static_cast<std::uint32_t>(size & 0xFFFFFF);
    out.push_back(type);
    putBe24(out, length);
    // The low 24 bits go first and the top byte follows them: 0x01020304 is written as 02 03 04
    // 01.
    putBe24(out, timestamp & 0xFFFFFF);
    out.push_back(static_cast<std::uint8_t>(timestamp >> 24));
    putBe24(out, 0);
    out.insert(out.end(), data, data + length);
    putBe32(out, length + 11);
}

bool FlvWriter::aggregate(std::vector<std::uint8_t>& out, std::uint32_t timestamp,
                          const std::uint8_t* data, std::size_t size) {
    const std::size_t start = out.size();
    std::size_t offset = 0;
    bool first = true;
    std::uint32_t base = 0;
    while (offset < size) {
        if (size - offset < 11) break;
        const std::uint8_t* h = data + offset;
        const std::uint32_t length = readBe24(h + 1);
        const std::uint32_t time = (std::uint32_t{h[7]} << 24) | readBe24(h + 4);
        if (size - offset - 11 < length) break;
        if (first) {
            base = time;
            first = false;
        }
        tag(out, h[0] & 0x1F, timestamp + (time - base), h + 11, length);
        offset += 11 + length;
        // The last inner tag is accepted even when its back pointer is missing or short.
        if (size - offset < 4) {
            offset = size;
            break;
        }
        offset += 4;  // the back pointer of the inner tag
    }
    // An empty body leaves `first` set and is refused too; resize() takes back the tags already
    // written.
    if (offset != size || first) {
        out.resize(start);
        return false;
    }
    return true;
}

}  // namespace live
