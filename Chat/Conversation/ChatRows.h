#pragma once
// The conversation table's rows: time rows and message rows, as immutable values. Lists are
// built from snapshots (the message models off the main thread) and swapped in whole on the
// main thread, so the table never sees a list change under it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Chat/Cells/MessageRow.h"
#include "Chat/Kit/ChatSnapshots.h"

namespace conversation {

struct ChatRow {
    // A time row's text; empty on a message row.
    std::string time;
    // A message row: what its cell draws, and the message it was made from.
    chatui::MessageRow model;
    ChatMessageSnapshot message;
    // The row's height once the table asked for it (laying a text out is dear, and a table
    // asks for every row at each reload); a changed row is a new row, measured again.
    mutable std::optional<double> height;
    bool isTime() const { return !time.empty(); }
};
using ChatRows = std::vector<ChatRow>;

// The time row text of a time stamp (ms).
using TimeText = std::function<std::string(std::int64_t milliseconds)>;

// The message rows with time rows put in by the 60-second rule; `lastTimeRowMs` follows the
// newest time row made.
ChatRows withTimeRows(const ChatRows& messageRows, std::optional<std::int64_t>& lastTimeRowMs,
                      const TimeText& timeText);

// An older block in front of the current rows. When the current rows begin with a time row
// whose text the older block also shows, that time row goes (the older block's takes its place).
ChatRows mergedOlder(ChatRows older, const ChatRows& current);

// The index of the first message row of that message.
std::optional<std::size_t> rowOfMessage(const ChatRows& rows, const std::string& messageId);

// The rows that go when the message row at `index` is deleted, in ascending order: that row,
// and the time row above it when no message row stays below that time row.
std::vector<std::size_t> rowsDeletedWith(const ChatRows& rows, std::size_t index);

}  // namespace conversation
