// Addresses from the server and from peers: parsing any text gives a JID whose parts build the
// same JID again, or nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Utility/IMCommon/XMPPManager/XMPPJID.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto jid = XMPPJID::parse(text);
    if (!jid) return 0;
    const auto again = XMPPJID::parse(jid->full());
    if (!again || !(*again == *jid)) __builtin_trap();  // the written form reads back the same
    const auto made = XMPPJID::make(jid->user(), jid->domain(), jid->resource());
    if (!made || !(*made == *jid)) __builtin_trap();
    (void)jid->bare();
    (void)jid->withResource(text.substr(0, text.size() / 2));
    return 0;
}
