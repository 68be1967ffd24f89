// Outside JSON into the group readers: the first byte picks the reader (REST group lists, the
// group information, the member list by affiliation, the stored occupant map), the rest is the
// document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ChatService/Groups/QKGroupOccupant.h"
#include "ChatService/Groups/XMPPGroupRecords.h"
#include "Platform/Core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 4 == 3) {
        auto map = QKGroupOccupantMap::occupantMapWithJSONString(std::string(text));
        (void)map.occupantMap().size();
        return 0;
    }
    auto document = platform::json::parse(text);
    if (!document) return 0;
    switch (data[0] % 4) {
        case 0:
            for (const auto& entry : groupRoughInfoListFromDictionaries(*document)) (void)entry.groupJid.size();
            break;
        case 1:
            if (auto summary = roomRoughInfoFromDictionary(*document)) (void)summary->groupStyle();
            break;
        default:
            for (const auto& [affiliation, occupants] : roomOccupantMapFromDictionaries(*document)) (void)occupants.size();
            break;
    }
    return 0;
}
