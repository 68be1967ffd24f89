/*
 * Turns chatroom data into what the lists and the detail show, with no state: texts, the choice of
 * kicks that drop a row, and the sorted reading of a stored dictionary.
 */
#include "Chat/Contacts/Chatrooms/ChatroomRules.h"

#include <algorithm>

#include "Platform/Core/Json.h"
#include "Platform/Core/Text.h"

namespace chatroomrules {

std::string rowTitle(const std::string& name, const std::string& id) {
    return name.empty() ? id : name;
}

bool serverListDropsKicked(std::int64_t reason) { return reason == kDestroyed; }

std::vector<MyChatroom> onceJoinedFromDictionary(const platform::Json& dictionary) {
    std::vector<MyChatroom> records;
    if (!dictionary.is_object()) return records;
    for (const auto& [id, name] : dictionary.items())
        records.push_back({id, name.is_string() ? name.get<std::string>() : std::string()});
    // Dictionary keys are unique, so the id settles a tie between equal names and the order is the
    // same on every read: two nameless records r4 and r5 come out in that order.
    std::sort(records.begin(), records.end(), [](const MyChatroom& a, const MyChatroom& b) {
        const auto left = platform::lowercased(a.chatroomName);
        const auto right = platform::lowercased(b.chatroomName);
        return left != right ? left < right : a.chatroomId < b.chatroomId;
    });
    return records;
}

std::string occupantCountText(std::size_t occupants, std::int64_t maximum) {
    return std::to_string(occupants) + " / " + std::to_string(maximum);
}

}  // namespace chatroomrules
