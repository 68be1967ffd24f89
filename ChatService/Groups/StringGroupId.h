#pragma once

#include <string_view>

// Whether a text may be a group (or chatroom) id: not empty, and none of space, "@", "#", "_",
// tab, nor "/" (which would make a resource of the room's address and a path of REST requests).
bool isValidGroupId(std::string_view text);
