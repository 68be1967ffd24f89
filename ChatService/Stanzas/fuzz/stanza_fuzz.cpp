// Stanzas from the server as outside bytes: the stream reader's elements go through the
// classification of incoming messages, the receipt answer and the send-error reading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ChatService/Stanzas/QKMessageStanzas.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    XMPPIncomingMessageFilter filter;
    XMPPParser parser({.streamStart = {},
                       .element =
                           [&](XMPPElement::Ptr element) {
                               (void)filter.classify(*element, "chat.test");
                               (void)XMPPMessageStanzas::receiptAnswer(*element);
                               (void)XMPPMessageStanzas::receiptFromStanza(*element);
                               (void)QKSendErrorParser::parse(*element);
                               (void)XMPPIncomingMessageFilter::stanzaTimestamp(*element);
                               (void)XMPPMessageTests::remoteChatState(*element);
                           },
                       .streamEnd = {},
                       .error = {}},
                      XMPPParserLimits{});
    // The stream header the server opens with, then the input as its stanzas.
    if (!parser.feed("<stream:stream xmlns='jabber:client' "
                     "xmlns:stream='http://etherx.jabber.org/streams'>"))
        return 0;
    (void)parser.feed(input);
    return 0;
}
