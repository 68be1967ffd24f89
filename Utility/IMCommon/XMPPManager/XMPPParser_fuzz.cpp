// Outside bytes into the stream reader: plain, or through the inflater first (first byte picks).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Utility/IMCommon/XMPPManager/XMPPCompression.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

// An empty input has no first byte to pick the route, so it is left at once. Parsed elements are
// also serialised, which puts the writer under test with the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool compressed = (data[0] & 1) != 0;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t elements = 0;
    XMPPParser parser({.streamStart = {},
                       .element = [&](XMPPElement::Ptr element) {
                           ++elements;
                           (void)element->toXml();
                       },
                       .streamEnd = {},
                       .error = {}},
                      {.maxStanzaBytes = 1 << 16, .maxDepth = 32});
    // Feed in uneven pieces, as a socket would.
    std::size_t piece = 1 + (size % 7);
    // Caps the inflated output, so a small input cannot expand without bound.
    XMPPInflater inflater(1 << 20);
    while (!input.empty()) {
        auto part = input.substr(0, piece);
        input.remove_prefix(part.size());
        if (compressed) {
            auto plain = inflater.decompress(part);
            // Both routes stop at the first failure, since neither the inflater nor the parser
            // recovers from one.
            if (!plain) break;
            if (!parser.feed(*plain)) break;
        } else if (!parser.feed(part)) {
            break;
        }
        // The pieces grow quickly, for example 1, 3, 7, 15, so both tiny splits and large blocks
        // occur.
        piece = piece * 2 + 1;
    }
    return 0;
}
