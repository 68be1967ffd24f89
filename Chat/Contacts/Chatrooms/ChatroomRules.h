#pragma once
// The decisions of the chatroom lists and the chatroom detail, kept pure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Core/JsonFwd.h"

namespace chatroomrules {

// A list row's text: the name, else the id (search results show the name alone).
std::string rowTitle(const std::string& name, const std::string& id);

// The reasons of a kick out of a chatroom.
inline constexpr std::int64_t kRemoved = 1;
inline constexpr std::int64_t kDestroyed = 2;
// The server's chatroom list drops a chatroom only when it was destroyed; the once-joined list
// forgets it for every reason.
bool serverListDropsKicked(std::int64_t reason);

// A chatroom the user joined once on this device.
struct MyChatroom {
    std::string chatroomId;
    std::string chatroomName;
    bool operator==(const MyChatroom&) const = default;
};
// The records of a stored dictionary (chatroom id to subject), by name without regard to case
// (then by id). Anything but a dictionary gives none; a name that is not a text reads as empty.
std::vector<MyChatroom> onceJoinedFromDictionary(const platform::Json& dictionary);

// The count row: "<occupants> / <maximum>".
std::string occupantCountText(std::size_t occupants, std::int64_t maximum);

}  // namespace chatroomrules
