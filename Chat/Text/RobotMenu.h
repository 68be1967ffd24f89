#pragma once

#include <optional>
#include <string>

#include "Platform/Core/JsonFwd.h"

namespace chatui {

// Readers of a robot's menu message, from the message's extension dictionary: it holds
// "qk_robot_message" (any value) and "msgtype" → "choice" → "title" (the heading) and "list"
// (the entries). They keep no state; any thread may call them.

bool isRobotMenuMessage(const platform::Json& ext);
// The menu's title; empty for a menu without one; "" for any other message.
std::optional<std::string> getRobotMenuMessageDigest(const platform::Json& ext);
// The title, then each entry on a line of its own; empty for a menu without a title, the title
// alone for a menu without a list, "" for any other message.
std::optional<std::string> getRobotMenuMessageContent(const platform::Json& ext);

}  // namespace chatui
