#pragma once

#include <string>

#include "Chat/Cells/MessageRow.h"

// Row heights and reuse identifiers of a conversation's table, computed before any cell exists.
namespace chatui::rows {

inline constexpr double kTimeRowHeight = 40;
inline constexpr const char* kTimeCellIdentifier = "MessageCellTime";

// The least height of a message row: a received group or chatroom message has room for the
// sender's name above its bubble.
double minimumRowHeight(const MessageRow& row);
// In whole points: max(trunc(bubble height) + 25, minimum) + 8.
double rowHeight(const MessageRow& row, bool robotConversation);

// "MessageCell", the side ("Sender" or "Receiver"), then the body kind ("Text", "Image",
// "Video", "Location", "Audio"; nothing for files and commands). A cell made under an
// identifier only ever shows rows of that side and kind.
std::string cellIdentifier(const MessageRow& row);

}  // namespace chatui::rows
