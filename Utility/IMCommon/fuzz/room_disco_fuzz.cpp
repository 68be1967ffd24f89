// Outside stanzas into the room directory readers: a room summary (disco#info) and a room list
// (disco#items).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Utility/IMCommon/XMPPManager/XMPPMUC.h"
#include "Utility/IMCommon/XMPPManager/XMPPParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stanza = XMPPParser::parseStanza(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!stanza) return 0;
    if (auto summary = XMPPMUC::generateRoughInfoFromIQ(stanza)) (void)summary->groupStyle();
    if (auto rooms = XMPPMUC::roomListFromItems(stanza)) (void)rooms->size();
    return 0;
}
