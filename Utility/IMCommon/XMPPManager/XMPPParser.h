#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

struct XMPPParserLimits {
    // Character data and attribute bytes per stanza, the whitespace before it included.
    std::size_t maxStanzaBytes = 1 << 20;
    int maxDepth = 48;
    int maxAttributes = 64;  // per element; stanzas carry a handful
};

// Push parser of an XML stream: bytes go in as they arrive, whole top-level children of the
// stream element (stanzas, features, stream errors) come out as element trees. Outside bytes
// never crash it: the first malformed byte, a forbidden construct (DTD, comment, processing
// instruction), a depth, size or attribute count beyond the limits makes it report one error
// and stop. Whitespace between stanzas counts against the next stanza's size, so a peer cannot
// send it without end.
// Not thread-safe; the stream's queue owns it.
class XMPPParser {
public:
    using Limits = XMPPParserLimits;
    struct Callbacks {
        // The stream header: its attributes (xmlns of the stream included as "xmlns").
        std::function<void(const std::vector<std::pair<std::string, std::string>>&)> streamStart;
        std::function<void(XMPPElement::Ptr)> element;
        std::function<void()> streamEnd;
        std::function<void(const std::string&)> error;
    };

    explicit XMPPParser(Callbacks callbacks, Limits limits = {});
    ~XMPPParser();
    XMPPParser(const XMPPParser&) = delete;
    XMPPParser& operator=(const XMPPParser&) = delete;

    // Feeds bytes; callbacks run inside. Returns false once the parser has failed.
    bool feed(std::string_view bytes);
    // Starts over for a new stream header (after STARTTLS, authentication or compression).
    void reset();
    bool failed() const;

    // The first element of a stanza text in the client namespace, as a stream would deliver it;
    // null for text that is not one.
    static XMPPElement::Ptr parseStanza(std::string_view xml);

    struct State;  // the libxml2 callbacks reach it

private:
    std::unique_ptr<State> state_;
};
