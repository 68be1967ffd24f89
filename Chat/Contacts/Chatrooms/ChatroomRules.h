#pragma once
// The decisions of the chatroom lists and the chatroom detail, kept pure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Core/JsonFwd.h"
#include "Platform/Graphics/Geometry.h"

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

// The occupants grid: 5 tiles of 60 points a row, rows = ceil((n + 1) / 5), so a full last row
// is followed by an empty one.
inline constexpr std::size_t kTilesPerRow = 5;
inline constexpr double kTileSide = 60;
std::size_t gridRows(std::size_t occupants);
platform::Rect tileFrame(std::size_t index);
// Row 0 of the detail: the grid and 40 points around it.
double gridRowHeight(std::size_t occupants);

// The count row: "<occupants> / <maximum>".
std::string occupantCountText(std::size_t occupants, std::int64_t maximum);

}  // namespace chatroomrules
